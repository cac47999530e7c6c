/*
 * Fills a render target from a texture, either as a plain copy or by drawing one quad per shader
 * pass over it. Both overloads resolve the destination first and call Create on it before touching
 * its size or pixels. The material overload leans on the plain one twice: when there is no
 * material, and to duplicate a source that is also the target.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"

namespace Engine {

namespace {

RenderTexture* Resolve(RenderTexture* destination) {
    return destination != nullptr ? destination : &RenderPipeline::screen();
}

}  // namespace

void Graphics::Blit(const Texture* source, RenderTexture* destination) {
    RenderTexture* target = Resolve(destination);
    target->Create();
    if (source == nullptr || !source->HasPixels()) {
        Log::Error("Graphics::Blit: the source texture is null or released");
        return;
    }
    // Copying an image onto itself changes nothing, and std::copy_n must not be given a
    // destination that starts inside its source range.
    if (source == target) {
        return;
    }
    const int w = target->width(), h = target->height();
    if (source->width() == w && source->height() == h) {
        std::copy_n(source->data(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), target->data());
        return;
    }
    for (int y = 0; y < h; ++y) {
        Color32* row = target->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        // The half texel offset samples at pixel centres: a target 4 rows high reads v = 0.125,
        // 0.375, 0.625 and 0.875.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        for (int x = 0; x < w; ++x) {
            row[x] = source->Sample({(static_cast<float>(x) + 0.5f) / static_cast<float>(w), v});
        }
    }
}

void Graphics::Blit(const Texture* source, RenderTexture* destination, const Material* material, int pass) {
    if (material == nullptr) {
        Blit(source, destination);
        return;
    }
    RenderTexture* target = Resolve(destination);
    target->Create();
    const Shader& shader = *material->shader();
    // Refused before a temporary is taken, so this return has nothing to release.
    if (pass >= shader.passCount()) {
        Log::Error("Graphics::Blit: shader \"" + shader.name + "\" has no pass " + std::to_string(pass));
        return;
    }
    const float w = static_cast<float>(target->width()), h = static_cast<float>(target->height());
    const RasterVertex quad[4] = {{{0, 0}, {0, 0}}, {{w, 0}, {1, 0}}, {{w, h}, {1, 1}}, {{0, h}, {0, 1}}};
    static constexpr std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Reading the target while writing it would smear; a copy keeps the source stable.
    std::shared_ptr<RenderTexture> copy;
    const Texture* input = source;
    if (source == target) {
        copy = RenderTexture::GetTemporary(target->width(), target->height(), target->depth());
        Blit(source, copy.get());
        input = copy.get();
    }
    const ShaderInputs inputs(material, nullptr, input);
    // The range is half open: pass 2 gives 2..3, while a negative pass gives 0..passCount. Each
    // pass reads the same input, not the result of the pass before it.
    const int first = pass < 0 ? 0 : pass;
    const int last = pass < 0 ? shader.passCount() : pass + 1;
    for (int index = first; index < last; ++index) {
        const ShaderPass& shaderPass = shader.pass(index);
        if (shaderPass.blit) {
            shaderPass.blit(inputs, *target);
            continue;
        }
        RasterState state;
        state.texture = input;
        state.tint = inputs.GetColor(Shader::PropertyToID("_Color"));
        state.blend = shaderPass.blend;
        state.fragment = shaderPass.fragment ? &shaderPass.fragment : nullptr;
        state.inputs = &inputs;
        Rasterizer::DrawTriangles(*target, quad, indices, state);
    }
    if (copy != nullptr) {
        // Released only after the last pass, because input and the shader inputs point into the
        // copy until then.
        RenderTexture::ReleaseTemporary(copy);
    }
}

}  // namespace Engine
