#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "host/scene/TransformExtension.h"

namespace Engine {
class Sprite;
class Texture2D;
}  // namespace Engine

// Placement, lookup and sprite changes on a scene object; each returns the object itself unless
// its comment says otherwise. Main thread only.
class GameObjectExtension {
public:
    using SpriteSource = std::function<std::shared_ptr<::Engine::Sprite>(const std::string& path)>;
    // Where ReplaceSprite(path) gets sprites: the engine installs its asset manager's GetSprite.
    static void SetSpriteSource(SpriteSource source);

    static ::Engine::GameObject* FindGameObject(const ::Engine::GameObject& object, std::string_view path);
    template <class T>
    static T* FindComponentInChildren(const ::Engine::GameObject& object, std::string_view path) {
        return TransformExtension::FindComponentInChildren<T>(*object.transform(), path);
    }
    // World position := (x, y, 0).
    static ::Engine::GameObject* Move(::Engine::GameObject& object, float x, float y);
    static ::Engine::GameObject* Move(::Engine::GameObject& object, ::Engine::Vector2 position);
    static ::Engine::GameObject* LocalMove(::Engine::GameObject& object, float x, float y);
    static ::Engine::GameObject* LocalMove(::Engine::GameObject& object, ::Engine::Vector2 position);
    // Null, changing nothing, when the object has no sprite renderer.
    static ::Engine::GameObject* ReplaceSprite(::Engine::GameObject& object, const std::string& spritePath);
    static ::Engine::GameObject* ReplaceSprite(::Engine::GameObject& object, std::shared_ptr<::Engine::Sprite> sprite);
    // A sprite over the whole texture, pivot at its centre; null without a sprite renderer.
    static ::Engine::GameObject* ReplaceTexture2D(::Engine::GameObject& object,
                                                  std::shared_ptr<::Engine::Texture2D> texture);
    // On the object and every descendant; a null object does nothing.
    static void SetHideFlagsRecursively(::Engine::GameObject* object, ::Engine::HideFlags flags);
};
