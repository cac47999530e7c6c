#pragma once

#include <memory>

#include "engine/base/Color.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class BoxCollider;
class Camera;
class RenderTexture;
class UITexture;
}  // namespace Engine

// A dim layer for guided steps. Mode 1 tints the plain white texture with `defaultColor`; mode 2
// shows the picture of `maskCamera`, which follows the main camera. Fades keep an alpha of 0.004
// at the faded-out end. Main thread only.
class TutorialMask : public ::Engine::Cloneable<TutorialMask, ::Engine::Behaviour> {
public:
    static constexpr float fadedAlpha = 0.004f;

    TutorialMask() = default;
    // The texture of mode 2 belongs to the original.
    TutorialMask(const TutorialMask& other);

    ::Engine::Handle<::Engine::UITexture> maskTexture;
    ::Engine::Handle<::Engine::Camera> maskCamera;
    int maskMode = 1;
    ::Engine::Handle<::Engine::BoxCollider> maskCollider;
    std::shared_ptr<::Engine::RenderTexture> currentTex;
    int width = 720;
    int height = 1280;
    ::Engine::Color defaultColor{0.0f, 0.0f, 0.0f, 0.8f};

    void SetMaskMode(int mode);
    void SetSize(int w, int h);
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    float Opacity() const;
    void SetOpacity(float value);
    bool SwallowTouches() const;
    void SetSwallowTouches(bool value);

    // The render texture of mode 2 while the mask shows it.
    const std::shared_ptr<::Engine::RenderTexture>& cameraTexture() const { return modeTexture; }

    void RemapReferences(const ::Engine::InstantiateMap& map) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void ReleaseModeTexture();

    std::shared_ptr<::Engine::RenderTexture> modeTexture;
};
