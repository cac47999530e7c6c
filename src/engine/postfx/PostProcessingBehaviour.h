#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/postfx/Effects.h"
#include "engine/postfx/GrayEffectComponent.h"
#include "engine/postfx/PostProcessingContext.h"
#include "engine/postfx/PostProcessingProfile.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
}

namespace Engine::PostFx {

// Put on a camera's object: while enabled it owns the camera's image-effect hook and renders the
// picture once more through the uber material that the profile's enabled effects prepare. Main
// thread only (it runs inside the camera's render).
class PostProcessingBehaviour : public Cloneable<PostProcessingBehaviour, Behaviour> {
public:
    PostProcessingBehaviour() = default;
    PostProcessingBehaviour(const PostProcessingBehaviour& other);

    std::shared_ptr<PostProcessingProfile> profile;

    // The effect whose class name (without namespace) is `name`, or nullptr. Known while enabled.
    PostProcessingComponentBase* GetComponentByType(std::string_view name);
    template <class T>
    T* GetEffect() const {
        for (const auto& component : components) {
            if (auto* typed = dynamic_cast<T*>(component.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    void ResetTemporalEffects();

    PostProcessingContext& context() { return contextValue; }
    // The image effect itself, callable directly (tests, benchmarks).
    void OnRenderImage(RenderTexture& source, RenderTexture& destination);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    PostProcessingContext contextValue;
    // Points each effect at its entry of the current profile.
    void BindProfile();

    std::vector<std::shared_ptr<PostProcessingComponentBase>> components;
    std::map<std::string, PostProcessingComponentBase*, std::less<>> byType;
    std::shared_ptr<Texture> whiteTexture;
    Camera* hooked = nullptr;
};

}  // namespace Engine::PostFx
