/*
 * Turns world geometry into rasterizer calls. DrawGeometry moves the positions into target pixels,
 * fills one vertex list, narrows the clip area and then issues one Rasterizer draw per shader pass
 * over that same list. The list is a member that each call overwrites, so its capacity is reused
 * and two draws must not run on one context at once.
 */
#include "engine/render/RenderContext.h"

#include <algorithm>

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
                                 const MaterialPropertyBlock* block, const Texture* mainTexture,
                                 const RectInt* clip, std::span<const Color> secondaryColors) {
    static const int mainTexId = Shader::PropertyToID("_MainTex");
    static const int colorId = Shader::PropertyToID("_Color");
    const Matrix4x4 toPixel = worldToPixel * localToWorld;
    scratch.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // z is dropped here, so the rasterizer gets no depth to test or sort by.
        const Vector3 p = toPixel.MultiplyPoint3x4(positions[i]);
        scratch[i].position = {p.x, p.y};
        scratch[i].uv = i < uvs.size() ? uvs[i] : Vector2{};
        scratch[i].color = i < colors.size() ? colors[i] : color;
        scratch[i].secondary = i < secondaryColors.size() ? secondaryColors[i] : Color(0, 0, 0, 0);
    }
    RectInt area = viewport;
    if (clip != nullptr) {
        const int x0 = std::max(area.x, clip->x), y0 = std::max(area.y, clip->y);
        const int x1 = std::min(area.xMax(), clip->xMax()), y1 = std::min(area.yMax(), clip->yMax());
        // Rectangles that only touch count as empty: a viewport spanning x 0 to 100 and a clip
        // starting at 100 give x0 = x1 = 100. Returning here also keeps negative sizes out of the
        // area.
        if (x1 <= x0 || y1 <= y0) {
            return;
        }
        area = {x0, y0, x1 - x0, y1 - y0};
    }
    // Each pass's state points at this local, so it has to outlive the loop.
    const ShaderInputs inputs(&material, block, mainTexture);
    const Shader& shader = *material.shader();
    for (int index = 0; index < shader.passCount(); ++index) {
        const ShaderPass& pass = shader.pass(index);
        RasterState state;
        state.texture = inputs.GetTexture(mainTexId);
        state.tint = inputs.GetColor(colorId);
        state.blend = pass.blend;
        // An empty program becomes null, which selects the plain texture * vertex colour * tint
        // path.
        state.fragment = pass.fragment ? &pass.fragment : nullptr;
        state.tintBlack = pass.tintBlack;
        state.inputs = &inputs;
        state.clip = area;
        Rasterizer::DrawTriangles(target, scratch, indices, state);
    }
}

}  // namespace Engine
