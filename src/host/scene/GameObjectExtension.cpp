/*
 * Moves a scene object, looks up objects below it and changes the sprite its renderer shows.
 * Lookups are passed to TransformExtension, and sprites named by path come from a replaceable
 * function shared by all calls, which SetSpriteSource should install before the path form is used.
 * Changes take effect on the object directly, and returning it lets calls be chained.
 */
#include "host/scene/GameObjectExtension.h"

#include "engine/base/Exception.h"
#include "engine/base/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"

using ::Engine::GameObject;
using ::Engine::SpriteRenderer;
using ::Engine::Vector2;

namespace {

// Held inside a function so it is built on first use, whatever the order in which other statics
// start.
GameObjectExtension::SpriteSource& Source() {
    static GameObjectExtension::SpriteSource source;
    return source;
}

}  // namespace

void GameObjectExtension::SetSpriteSource(SpriteSource source) { Source() = std::move(source); }

GameObject* GameObjectExtension::FindGameObject(const GameObject& object, std::string_view path) {
    return TransformExtension::FindGameObject(*object.transform(), path);
}

GameObject* GameObjectExtension::Move(GameObject& object, float x, float y) {
    // z is set to 0, not kept, unlike the 2D forms in ComponentExtensions.
    object.transform()->SetPosition({x, y, 0.0f});
    return &object;
}

GameObject* GameObjectExtension::Move(GameObject& object, Vector2 position) { return Move(object, position.x, position.y); }

GameObject* GameObjectExtension::LocalMove(GameObject& object, float x, float y) {
    object.transform()->SetLocalPosition({x, y, 0.0f});
    return &object;
}

GameObject* GameObjectExtension::LocalMove(GameObject& object, Vector2 position) {
    return LocalMove(object, position.x, position.y);
}

GameObject* GameObjectExtension::ReplaceSprite(GameObject& object, const std::string& spritePath) {
    auto* renderer = object.GetComponent<SpriteRenderer>();
    if (renderer == nullptr) {
        return nullptr;
    }
    // Without an installed source the current sprite is cleared, and the object is still returned.
    renderer->sprite = Source() ? Source()(spritePath) : nullptr;
    return &object;
}

GameObject* GameObjectExtension::ReplaceSprite(GameObject& object, std::shared_ptr<::Engine::Sprite> sprite) {
    auto* renderer = object.GetComponent<SpriteRenderer>();
    if (renderer == nullptr) {
        // A missing renderer throws here, while the path form returns null.
        throw ::Engine::Exception("GameObjectExtension.ReplaceSprite: \"" + object.name + "\" has no SpriteRenderer");
    }
    renderer->sprite = std::move(sprite);
    return &object;
}

GameObject* GameObjectExtension::ReplaceTexture2D(GameObject& object, std::shared_ptr<::Engine::Texture2D> texture) {
    auto* renderer = object.GetComponent<SpriteRenderer>();
    if (renderer == nullptr) {
        return nullptr;
    }
    // A null texture clears the sprite and counts as success.
    if (texture == nullptr) {
        renderer->sprite = nullptr;
        return &object;
    }
    // Measured before the texture is moved into Create, since the pointer is empty afterwards. A
    // 64 x 32 texture gives the rectangle (0, 0, 64, 32).
    const ::Engine::Rect whole{0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    renderer->sprite = ::Engine::Sprite::Create(std::move(texture), whole, {0.5f, 0.5f});
    return &object;
}

void GameObjectExtension::SetHideFlagsRecursively(GameObject* object, ::Engine::HideFlags flags) {
    if (object == nullptr) {
        return;
    }
    // Set on the parent before its children; the null test above also ends the recursion for a
    // child without an object.
    object->hideFlags = flags;
    const ::Engine::Transform* transform = object->transform();
    for (std::size_t i = 0; i < transform->childCount(); ++i) {
        SetHideFlagsRecursively(transform->GetChild(i)->gameObject(), flags);
    }
}
