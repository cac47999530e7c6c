#pragma once

#include <memory>

#include "engine/base/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
class GameObject;
class RenderTexture;
class Texture2D;
}  // namespace Engine

// Shows one scene object through its own camera (the first on this object or below) in a
// render texture of `size` pixels: one world unit is 100 pixels. Every Render hands out a copy
// and starts a fresh target. Main thread only.
class DynamicTexture : public ::Engine::Cloneable<DynamicTexture, ::Engine::Behaviour> {
public:
    // The layer shown objects are put on and the camera culls to.
    static constexpr int dynamicLayer = 9;

    DynamicTexture() = default;
    // The target and the shown object belong to the original.
    DynamicTexture(const DynamicTexture& other) : Cloneable(other), size(other.size) {}

    ::Engine::Vector2 size{1024, 1024};
    ::Engine::Handle<::Engine::Camera> rtCamera;
    std::shared_ptr<::Engine::RenderTexture> curRt;
    ::Engine::Handle<::Engine::GameObject> rootObject;

    // The current target, made first when there is none.
    const std::shared_ptr<::Engine::RenderTexture>& targetRt();

    void SetSize(int w, int h);
    void SetObject(::Engine::GameObject* object);
    void RemoveCurrentObject();
    void SetOffset(float x, float y);
    // A copy of one rendering; the caller owns it.
    std::shared_ptr<::Engine::RenderTexture> Render();
    std::shared_ptr<::Engine::Texture2D> RenderToTexture2D();
    void ResetRenderTexture();
    void Dispose();

    static void SetLayerRecursively(::Engine::GameObject* object, int layer);

protected:
    void Start() override { ResetProperties(); }
    void OnDestroy() override;

private:
    void ResetProperties();
    void ReleaseTarget();
    // Renders into the current target; false without a camera.
    bool RenderOnce();
};
