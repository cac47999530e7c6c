#pragma once

#include "engine/postfx/PostProcessingContext.h"
#include "engine/postfx/PostProcessingModels.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
}

namespace Engine::PostFx {

// The blur image effect: put on a camera's object, it shows the camera's picture blurred at
// 1 / 2^downsample of its size, through the passes the gaussian blur effect uses. It owns the
// camera's image-effect hook while enabled (a post-processing behaviour on the same camera would
// replace it). Main thread only.
class BlurEffect : public Cloneable<BlurEffect, Behaviour> {
public:
    BlurEffect() = default;
    BlurEffect(const BlurEffect& other);

    int downsample = 1;
    float blurSize = 3.0f;
    int blurIterations = 2;
    BlurType blurType = BlurType::StandardGauss;

    void OnRenderImage(RenderTexture& source, RenderTexture& destination);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    PostProcessingContext context;
    Camera* hooked = nullptr;
};

}  // namespace Engine::PostFx
