#pragma once

#include <cstdint>
#include <span>

#include "engine/base/Color.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/render/Shader.h"

namespace Engine {

class RenderTexture;
class ShaderInputs;
class Texture;

// A vertex in target pixels (origin bottom left, pixel centres at +0.5).
struct RasterVertex {
    Vector2 position;
    Vector2 uv;
    Color color = Color::white();
    // Read only by fragment programs.
    Color secondary{0, 0, 0, 0};
};

struct RasterState {
    // Sampled with its own filter and wrap; null samples white.
    const Texture* texture = nullptr;
    Color tint = Color::white();
    BlendState blend = BlendState::Alpha();
    // When set, replaces texture * vertex colour * tint.
    const FragmentProgram* fragment = nullptr;
    // What `fragment` computes, when it is tint black (see ShaderPass).
    TintBlackTexels tintBlack = TintBlackTexels::None;
    const ShaderInputs* inputs = nullptr;
    // Pixels outside stay untouched; it is clipped to the target.
    RectInt clip{0, 0, 1 << 30, 1 << 30};
};

// Draws textured, vertex-coloured triangles into a render texture: either winding (no culling),
// top-left fill rule on vertices snapped to 1/256 pixel so shared edges are drawn once, affine
// interpolation (orthographic views). Each triangle row is one run shaded on bytes (tints rounded
// to 8 bits), two triangles of one quad share their runs; screen-aligned quads that map texels
// 1:1 take a row path with the same results. Fragment programs run per pixel in floats.
class Rasterizer {
public:
    // Indices past the vertex list are skipped, as are degenerate and non-finite triangles.
    static void DrawTriangles(RenderTexture& target, std::span<const RasterVertex> vertices,
                              std::span<const std::uint32_t> indices, const RasterState& state);

    static Color32 Blend(Color source, Color32 destination, const BlendState& blend);

    // For tests and benchmarks that compare the general path with the 1:1 row path.
    static void SetFastPathsEnabled(bool enabled);
    static bool fastPathsEnabled();
    // Draws that took the row path so far, so tests can tell which path ran.
    static std::uint64_t fastPathDraws();
};

}  // namespace Engine
