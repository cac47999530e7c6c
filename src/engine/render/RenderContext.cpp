#include "engine/render/RenderContext.h"

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"

namespace Engine {

RenderContext::RenderContext(RenderTexture& target, RectInt viewport, const Matrix4x4& worldToPixel,
                             const Camera* camera)
    : target(target), viewport(viewport), worldToPixel(worldToPixel), camera(camera) {}

void RenderContext::DrawGeometry(const Matrix4x4& localToWorld, std::span<const Vector3> positions,
                                 std::span<const Vector2> uvs, std::span<const Color> colors, Color color,
                                 std::span<const std::uint32_t> indices, const Material& material,
                                 const MaterialPropertyBlock* block, const Texture* mainTexture) {
    static const int mainTexId = Shader::PropertyToID("_MainTex");
    static const int colorId = Shader::PropertyToID("_Color");
    const Matrix4x4 toPixel = worldToPixel * localToWorld;
    scratch.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3 p = toPixel.MultiplyPoint3x4(positions[i]);
        scratch[i].position = {p.x, p.y};
        scratch[i].uv = i < uvs.size() ? uvs[i] : Vector2{};
        scratch[i].color = i < colors.size() ? colors[i] : color;
    }
    const ShaderInputs inputs(&material, block, mainTexture);
    const Shader& shader = *material.shader();
    for (int index = 0; index < shader.passCount(); ++index) {
        const ShaderPass& pass = shader.pass(index);
        RasterState state;
        state.texture = inputs.GetTexture(mainTexId);
        state.tint = inputs.GetColor(colorId);
        state.blend = pass.blend;
        state.fragment = pass.fragment ? &pass.fragment : nullptr;
        state.inputs = &inputs;
        state.clip = viewport;
        Rasterizer::DrawTriangles(target, scratch, indices, state);
    }
}

}  // namespace Engine
