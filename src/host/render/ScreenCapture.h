#pragma once

#include <memory>

#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
class GameObject;
class RenderTexture;
}  // namespace Engine

// Renders its camera once at screen size and shows the picture on a full-screen quad ("canvas")
// below its object, so the picture stays while the scene changes. Texture and quad are kept
// between captures until Stop. Main thread only.
class ScreenCapture : public ::Engine::Cloneable<ScreenCapture, ::Engine::Behaviour> {
public:
    ScreenCapture() = default;
    ScreenCapture(const ScreenCapture& other) : Cloneable(other) {}

    ::Engine::Handle<::Engine::Camera> mCamera;
    std::shared_ptr<::Engine::RenderTexture> renderTexture;
    ::Engine::Handle<::Engine::GameObject> canvas;

    ::Engine::GameObject* Capture();
    void Stop();

protected:
    void Start() override;
    void OnDestroy() override { Stop(); }
};
