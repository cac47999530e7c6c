#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

class RenderTexture;
class Renderer;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

// An orthographic camera looking along its forward axis. Enabled cameras render each frame in
// depth order into their target texture, or the screen image without one. Screen points are
// pixels from the bottom left of the camera's viewport; viewport points run 0..1; z is the
// distance along the camera's forward axis. Main thread only.
class Camera : public Cloneable<Camera, Behaviour> {
public:
    using ImageEffect = std::function<void(RenderTexture& source, RenderTexture& destination)>;

    Camera() = default;
    // Settings only; see SetImageEffect.
    Camera(const Camera& other);

    bool orthographic = true;
    float orthographicSize = 5.0f;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 0.0f};
    // Skybox clears like SolidColor: there is no sky here.
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    // Bit n draws objects on layer n.
    int cullingMask = -1;
    float depth = 0.0f;
    // Normalised viewport within the target.
    Rect rect{0, 0, 1, 1};
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    std::shared_ptr<RenderTexture> targetTexture;

    // The image-effect hook: the camera renders into a temporary texture and the hook writes the
    // target from it. Not copied by Instantiate: it belongs to whoever set it (a post-processing
    // component sets its own again).
    void SetImageEffect(ImageEffect effect) { imageEffect = std::move(effect); }
    bool HasImageEffect() const { return static_cast<bool>(imageEffect); }

    // The first enabled camera tagged "MainCamera", else nullptr.
    static Camera* main();
    // Enabled cameras in depth order (ties in the order they were enabled).
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    RenderTexture& ActiveTarget() const;
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    // World to target pixels.
    Matrix4x4 worldToPixelMatrix() const;

    Vector3 WorldToViewportPoint(Vector3 position) const;
    Vector3 ViewportToWorldPoint(Vector3 position) const;
    Vector3 WorldToScreenPoint(Vector3 position) const;
    Vector3 ScreenToWorldPoint(Vector3 position) const;
    Vector3 ScreenToViewportPoint(Vector3 position) const;
    Vector3 ViewportToScreenPoint(Vector3 position) const;

    // Clears, collects, sorts and draws now, then runs the image effect.
    void Render();
    // The renderers this camera would draw, in draw order (after their will-render hooks).
    std::vector<Renderer*> CollectRenderers();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Draw(RenderTexture& target, const std::vector<Renderer*>& renderers);

    ImageEffect imageEffect;
};

}  // namespace Engine
