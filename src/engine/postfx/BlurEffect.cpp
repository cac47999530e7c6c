/*
 * Blurs a camera's picture inside the image-effect callback that OnEnable installs and OnDisable
 * removes. The callback sizes the shared context from the source, lets BlurDown make the blurred
 * picture and stretches it onto the destination, then gives the frame's textures back to the
 * factory.
 */
#include "engine/postfx/BlurEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/postfx/Effects.h"
#include "engine/postfx/PostFxShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace Engine::PostFx {

// The context and the hooked camera are left out: the copy starts with its own context and hooks a
// camera in its own OnEnable.
BlurEffect::BlurEffect(const BlurEffect& other)
    : Cloneable(other),
      downsample(other.downsample),
      blurSize(other.blurSize),
      blurIterations(other.blurIterations),
      blurType(other.blurType) {}

void BlurEffect::OnEnable() {
    RegisterShaders();
    hooked = GetComponent<Camera>();
    if (hooked != nullptr) {
        hooked->SetImageEffect([this](RenderTexture& source, RenderTexture& destination) {
            OnRenderImage(source, destination);
        });
    }
}

void BlurEffect::OnDisable() {
    if (hooked != nullptr && !hooked->IsDestroyed()) {
        hooked->SetImageEffect(nullptr);
    }
    hooked = nullptr;
    context.renderTextureFactory.ReleaseAll();
}

void BlurEffect::OnRenderImage(RenderTexture& source, RenderTexture& destination) {
    std::shared_ptr<Material> blur = context.materialFactory.Get(ShaderNames::fastBlur);
    if (blur == nullptr) {
        Graphics::Blit(&source, &destination);
        return;
    }
    // A frame left by an exception must not lend its pictures to this one: the camera's picture
    // may be the same texture with new pixels.
    context.renderTextureFactory.ReleaseAll();
    context.width = source.width();
    context.height = source.height();
    static const int parameter = Shader::PropertyToID("_Parameter");
    // blurSize counts full-size texels, so it shrinks with the picture: blurSize 3 at downsample 1
    // gives 1.5, and two iterations then spread 1.5 and 2.5.
    const float spread = blurSize * std::ldexp(1.0f, -std::clamp(downsample, 0, 30));
    blur->SetVector(parameter, {spread, -spread, 0, 0});
    std::shared_ptr<RenderTexture> rt =
        BlurDown(context, source, *blur, downsample, blurIterations, blurType == BlurType::SgxGauss ? 2 : 0, parameter,
                 [&](int i) { return spread + static_cast<float>(i); });
    // BlurDown returns null when no reduced texture could be had; the picture is then shown
    // unblurred.
    Graphics::Blit(rt != nullptr ? rt.get() : &source, &destination);
    context.renderTextureFactory.ReleaseAll();
}

}  // namespace Engine::PostFx
