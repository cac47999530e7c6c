#pragma once

#include <cstdint>

#include "engine/base/Color.h"
#include "engine/render/Shader.h"

// The rasteriser's per-row kernels: sample a texture along a row, tint, blend into the target.
// Everything works on bytes with integer arithmetic; SSE2 where present, plain loops otherwise.
namespace Engine::detail {

// The blend states with an integer form giving the bytes of Rasterizer::Blend for byte sources.
enum class BlendKind { Alpha, Premultiplied, Additive, Multiply, Opaque, Other };
BlendKind KindOf(const BlendState& blend);

// A texture as the kernels read it; null texels sample white.
struct TexelSource {
    const Color32* texels = nullptr;
    int width = 0;
    int height = 0;
    bool bilinear = true;
    bool repeat = false;
};

// value(x, y) = at + dx * (x - originX) + dy * (y - originY), over target pixel coordinates.
struct Plane {
    double at = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

enum class TintMode { White, Flat, Varying };

// What one triangle's rows share.
struct SpanShader {
    TexelSource texture;
    // Texture coordinates in texels, minus half a texel when bilinear (texel centres at integers).
    Plane u;
    Plane v;
    double originX = 0.0;
    double originY = 0.0;
    TintMode tint = TintMode::White;
    Color32 flat{255, 255, 255, 255};
    // Varying tint in 0..255 units per channel.
    Plane color[4];
    BlendKind blend = BlendKind::Alpha;
    BlendState state = BlendState::Alpha();
    // Tint black with `flat` as the light colour and this dark colour, in place of the tint.
    TintBlackTexels tintBlack = TintBlackTexels::None;
    Color32 dark{0, 0, 0, 0};
};

// Shades pixels [x0, x1) of target row `row` (row y of the target).
void ShadeSpan(const SpanShader& shader, Color32* row, int y, int x0, int x1);

// Blends `count` texels read `step` apart (1 or -1), tinted by `flat`, into dst.
void BlendTexels(Color32* dst, const Color32* src, int count, int step, Color32 flat, BlendKind kind,
                 const BlendState& state);

// Bilinear filtering of four texels with weights in 1/256 steps (wx, wy in 0..256).
inline Color32 Bilinear(Color32 c00, Color32 c10, Color32 c01, Color32 c11, int wx, int wy) {
    auto mix = [&](int a, int b, int c, int d) {
        const int top = a * (256 - wx) + b * wx;
        const int bottom = c * (256 - wx) + d * wx;
        return static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

}  // namespace Engine::detail
