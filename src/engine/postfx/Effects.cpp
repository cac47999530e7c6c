/*
 * Turns effect settings into inputs of the uber material: each Prepare enables a keyword and sets
 * the textures, vectors or colours that the uber pass reads under it. Effects that need a smaller
 * or blurred picture run their own material's passes first, through BlurDown, which itself starts
 * from Reduce. Both look in the context's texture factory before drawing, under a key of source,
 * size and a list of floats, so that work is shared within a frame. Sizes derive from the
 * context's width and height, which have to be set before a Prepare runs.
 */
#include "engine/postfx/Effects.h"

#include <algorithm>
#include <cmath>

#include "engine/postfx/PostFxShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace Engine::PostFx {

namespace {

// The factor 2^-downsample that turns a distance in full-size texels into texels of the reduced
// picture: downsample 2 gives 0.25. The clamp matches the one in ReducedSize, so size and spread
// shrink together.
float WidthMod(int downsample) {
    return std::ldexp(1.0f, -std::clamp(downsample, 0, 30));
}

}  // namespace

// The clamp keeps the shift defined for a 32-bit int. 1920 at downsample 2 gives 480; 5 at
// downsample 3 would give 0 and is raised to 1.
int ReducedSize(int size, int downsample) {
    return std::max(1, size >> std::clamp(downsample, 0, 30));
}

std::shared_ptr<RenderTexture> Reduce(PostProcessingContext& context, RenderTexture& source, Material& material,
                                      int downsample) {
    RenderTextureFactory& factory = context.renderTextureFactory;
    const int w = ReducedSize(context.width, downsample), h = ReducedSize(context.height, downsample);
    // The empty key stands for the plain reduction. BlurDown's keys hold at least the pass offset,
    // so the two kinds of picture cannot be mistaken for each other.
    std::shared_ptr<RenderTexture> reduced = factory.Find(source, w, h, {});
    if (reduced == nullptr) {
        reduced = factory.Get(w, h);
        if (reduced == nullptr) {
            return nullptr;
        }
        Graphics::Blit(&source, reduced.get(), &material, 0);
        factory.Keep(source, {}, reduced);
    }
    return reduced;
}

std::shared_ptr<RenderTexture> BlurDown(PostProcessingContext& context, RenderTexture& source, Material& material,
                                        int downsample, int iterations, int passOffset, int spreadProperty,
                                        const std::function<float(int iteration)>& spreadAt) {
    RenderTextureFactory& factory = context.renderTextureFactory;
    const int w = ReducedSize(context.width, downsample), h = ReducedSize(context.height, downsample);
    iterations = std::max(iterations, 0);
    // Passes 1 and 2 (3 and 4) of every blurring shader of the stack are the same blur by the
    // spread they are given, so what they make depends only on the source, the size, the kernel
    // and the spreads: effects asking alike get one picture.
    std::vector<float> steps{static_cast<float>(passOffset)};
    // Element 0 is the pass offset and element i + 1 the spread of iteration i. A standard blur of
    // spread 1.5 growing by 1 over two iterations has the key {0, 1.5, 2.5}; the Sgx kernel has
    // {2, 1.5, 2.5}.
    for (int i = 0; i < iterations; ++i) {
        steps.push_back(spreadAt(i));
    }
    if (std::shared_ptr<RenderTexture> found = factory.Find(source, w, h, steps)) {
        if (iterations > 0) {
            // The skipped passes would have left the last spread in the material, so a hit leaves
            // the same value there.
            material.SetVector(spreadProperty, {steps.back(), -steps.back(), 0, 0});
        }
        return found;
    }
    std::shared_ptr<RenderTexture> reduced = Reduce(context, source, material, downsample);
    if (reduced == nullptr) {
        return nullptr;
    }
    std::shared_ptr<RenderTexture> rt = reduced;
    for (int i = 0; i < iterations; ++i) {
        // One iteration is a vertical pass into a second texture and a horizontal pass into a
        // third, which becomes the input of the next iteration. The index is shifted by one
        // because element 0 holds the pass offset.
        const float spread = steps[static_cast<std::size_t>(i) + 1];
        material.SetVector(spreadProperty, {spread, -spread, 0, 0});
        std::shared_ptr<RenderTexture> vertical = factory.Get(w, h);
        Graphics::Blit(rt.get(), vertical.get(), &material, 1 + passOffset);
        factory.Release(rt);
        rt = factory.Get(w, h);
        Graphics::Blit(vertical.get(), rt.get(), &material, 2 + passOffset);
        factory.Release(vertical);
    }
    // With no iterations rt is still the reduced picture, which Reduce has already kept under the
    // empty key.
    if (rt != reduced) {
        factory.Keep(source, std::move(steps), rt);
    }
    return rt;
}

void BloomComponent::Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) {
    // Without an exposure texture the prefilter pass takes the exposure as 1.
    Prepare(source, nullptr, *uber);
}

void BloomComponent::Prepare(RenderTexture& source, const std::shared_ptr<Texture>& exposure, Material& uber) {
    const BloomSettings& settings = model->settings;
    std::shared_ptr<Material> prefilter = context->materialFactory.Get(ShaderNames::bloom);
    std::shared_ptr<Material> blur = context->materialFactory.Get(ShaderNames::fastBlur);
    // Leaving before the keyword is enabled means this call adds no bloom to the uber pass.
    if (prefilter == nullptr || blur == nullptr) {
        return;
    }
    prefilter->SetVector("_Threshold", {settings.threshold, settings.softKnee, 0, 0});
    prefilter->SetTexture("_AutoExposure", exposure);
    RenderTextureFactory& factory = context->renderTextureFactory;
    // The threshold on the half-size picture the blurs use too, not on a reduced copy of its own.
    std::shared_ptr<RenderTexture> half = Reduce(*context, source, *blur, 1);
    std::shared_ptr<RenderTexture> bright = factory.Get(ReducedSize(context->width, 1), ReducedSize(context->height, 1));
    if (half == nullptr || bright == nullptr) {
        return;
    }
    Graphics::Blit(half.get(), bright.get(), prefilter.get(), 0);
    static const int parameter = Shader::PropertyToID("_Parameter");
    // The downsample of 1 counts from the context's full size, and bright already has that half
    // size, so the picture is not halved twice. A single iteration blurs it by the radius.
    std::shared_ptr<RenderTexture> rt =
        BlurDown(*context, *bright, *blur, 1, 1, 0, parameter, [&](int) { return settings.radius; });
    factory.Release(bright);
    uber.EnableKeyword(Keywords::bloom);
    uber.SetTexture("_BloomTex", rt);
    uber.SetVector("_Bloom_Settings", {settings.intensity, 0, 0, 0});
}

void GaussianBlurComponent::Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) {
    static const int parameter = Shader::PropertyToID("_Parameter");
    static const int gaussianTex = Shader::PropertyToID("_Gaussian_Tex");
    const GaussianBlurSettings& settings = model->settings;
    uber->EnableKeyword(Keywords::gaussianBlur);
    std::shared_ptr<Material> blur = context->materialFactory.Get(ShaderNames::fastBlur);
    if (blur == nullptr) {
        return;
    }
    const float widthMod = WidthMod(settings.downsample);
    const float spread = settings.blurSize * widthMod;
    blur->SetVector(parameter, {spread, -spread, 0, 0});
    const int passOffset = settings.blurType == BlurType::SgxGauss ? 2 : 0;
    // Iteration i spreads by i texels more than the first. Should this yield null, the uber pass
    // finds no texture under the keyword and starts from the unblurred source.
    std::shared_ptr<RenderTexture> rt =
        BlurDown(*context, source, *blur, settings.downsample, settings.blurIterations, passOffset, parameter,
                 [&](int i) { return spread + static_cast<float>(i); });
    uber->SetTexture(gaussianTex, rt);
}

void ColorEnhanceComponent::Prepare(RenderTexture&, const std::shared_ptr<Material>& uber) {
    static const int pureColor = Shader::PropertyToID("_PureColor_Color");
    static const int backgroundColor = Shader::PropertyToID("_Background_Color");
    static const int activePureColor = Shader::PropertyToID("_Active_PureColor");
    static const int brightnessColor = Shader::PropertyToID("_Brightness_Color");
    const ColorEnhanceSettings& settings = model->settings;
    uber->EnableKeyword(Keywords::colorEnhance);
    uber->SetFloat(activePureColor, settings.activePureColor ? 1.0f : 0.0f);
    uber->SetColor(pureColor, settings.pureColor);
    const Color background = context->camera != nullptr ? context->camera->backgroundColor : Color{0, 0, 0, 0};
    // Without a camera the background is black. The uber pass blends towards these three channels
    // by the picture's own alpha and does not read the fourth.
    uber->SetColor(backgroundColor, {background.r, background.g, background.b, 0.0f});
    // The multiplier travels in the alpha channel: the uber pass computes colour * a + rgb.
    uber->SetColor(brightnessColor, {settings.brightnessColor.r, settings.brightnessColor.g,
                                     settings.brightnessColor.b, settings.brightnessMultiply});
}

std::string GlowComponent::typeName() const {
    switch (kind) {
        case GlowKind::FirstOuter: return "FirstOuterGlowComponent";
        case GlowKind::SecondOuter: return "SecondOuterGlowComponent";
        case GlowKind::Inner: return "InnerGlowComponent";
    }
    // Reached for a value outside the enumerators.
    return {};
}

// Blurs the shapes, then lets pass 3 of the glow material combine the blurred alpha with the sharp
// one into a full-size glow layer for the uber pass. The keyword is enabled first; on an early
// return no new layer is set.
void GlowComponent::Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) {
    const GlowSettings& settings = model->settings;
    const bool inner = kind == GlowKind::Inner;
    uber->EnableKeyword(kind == GlowKind::FirstOuter    ? Keywords::firstOuterGlow
                        : kind == GlowKind::SecondOuter ? Keywords::secondOuterGlow
                                                        : Keywords::innerGlow);
    std::shared_ptr<Material> glow = context->materialFactory.Get(inner ? ShaderNames::innerGlow : ShaderNames::outerGlow);
    if (glow == nullptr) {
        return;
    }
    static const int glowParameters = Shader::PropertyToID("_GlowParameters");
    glow->SetColor(inner ? "_InnerColor" : "_OuterColor", settings.glowColor);
    const float spread = settings.blurSize * WidthMod(settings.downsample);
    source.filterMode = FilterMode::Bilinear;
    // The spread is the same in each iteration here, unlike the gaussian blur, where it grows.
    std::shared_ptr<RenderTexture> rt = BlurDown(*context, source, *glow, settings.downsample, settings.blurIterations,
                                                 0, glowParameters, [&](int) { return spread; });
    // This has to follow BlurDown and precede pass 3: the blur passes use the same vector and
    // BlurDown writes -spread into y, where pass 3 expects the enhance factor.
    glow->SetVector(glowParameters, {spread, settings.enhance, 0, 0});
    if (rt == nullptr) {
        return;
    }
    // Not held past the frame: the source is the camera's temporary picture.
    glow->SetTexture("_Origin", std::shared_ptr<Texture>(std::shared_ptr<Texture>{}, &source));
    std::shared_ptr<RenderTexture> full = context->renderTextureFactory.Get(context->width, context->height);
    Graphics::Blit(rt.get(), full.get(), glow.get(), 3);
    // Cleared straight after the draw, so the material does not keep a pointer that does not hold
    // the source alive.
    glow->SetTexture("_Origin", nullptr);
    context->renderTextureFactory.Release(rt);
    uber->SetTexture(kind == GlowKind::FirstOuter    ? "_FirstGlowTex"
                     : kind == GlowKind::SecondOuter ? "_SecondGlowTex"
                                                     : "_InnerGlowTex",
                     full);
}

}  // namespace Engine::PostFx
