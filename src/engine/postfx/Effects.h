#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/postfx/PostProcessingComponent.h"
#include "engine/postfx/PostProcessingModels.h"

namespace Engine {
class Texture;
}

namespace Engine::PostFx {

class BloomComponent : public PostProcessingComponent<BloomModel> {
public:
    std::string typeName() const override { return "BloomComponent"; }
    // The exposure input scales the picture before the threshold (a plain white texture: none).
    void Prepare(RenderTexture& source, const std::shared_ptr<Texture>& exposure, Material& uber);
    void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) override;
};

// Blurs the picture at 1 / 2^downsample of its size into "_Gaussian_Tex".
class GaussianBlurComponent : public PostProcessingComponent<GaussianBlurModel> {
public:
    std::string typeName() const override { return "GaussianBlurComponent"; }
    void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) override;
};

class ColorEnhanceComponent : public PostProcessingComponent<ColorEnhanceModel> {
public:
    std::string typeName() const override { return "ColorEnhanceComponent"; }
    void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) override;
};

enum class GlowKind { FirstOuter, SecondOuter, Inner };

class GlowComponent : public PostProcessingComponent<GlowModel> {
public:
    explicit GlowComponent(GlowKind kind) : kind(kind) {}
    std::string typeName() const override;
    void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) override;

private:
    GlowKind kind;
};

// The source reduced by 2^downsample (pass 0 of every shader of the stack is the same box
// down-sample), made once a frame per source and size and shared: read it, never write it.
std::shared_ptr<RenderTexture> Reduce(PostProcessingContext& context, RenderTexture& source, Material& material,
                                      int downsample);

// The blur the gaussian blur and the glows share: source down-sampled by 2^downsample, then
// `iterations` vertical and horizontal passes of the material (passes 1 + passOffset and
// 2 + passOffset), iteration i spreading spreadAt(i) texels, written to the material's
// `spreadProperty` as (s, -s, 0, 0). The result is a factory texture of the frame, shared with any
// effect of the frame that asks for the same blur of the same source: read it, never write it.
// A negative downsample counts as 0.
std::shared_ptr<RenderTexture> BlurDown(PostProcessingContext& context, RenderTexture& source, Material& material,
                                        int downsample, int iterations, int passOffset, int spreadProperty,
                                        const std::function<float(int iteration)>& spreadAt);

// The frame size reduced by 2^downsample, held to 1 texel at least; negative shifts count as 0.
int ReducedSize(int size, int downsample);

}  // namespace Engine::PostFx
