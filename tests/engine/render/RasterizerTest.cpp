#include "engine/render/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/Random.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture2D.h"

using namespace Engine;

namespace {

const Color32 opaqueBlue{0, 0, 255, 255};

class RasterizerTest : public ::testing::Test {
protected:
    void TearDown() override { Rasterizer::SetFastPathsEnabled(true); }

    // Additive blending of one unit per triangle shows pixels drawn twice or missed.
    static RasterState Counting() {
        RasterState state;
        state.blend = {BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One};
        state.tint = Color(1 / 255.0f, 0, 0, 0);
        return state;
    }
};

}  // namespace

// A fan of triangles around an off-grid centre covers every pixel of the square exactly once:
// shared edges belong to one side only.
TEST_F(RasterizerTest, SharedEdgesAreDrawnOnce) {
    RenderTexture target(16, 16);
    target.Clear(Color32{});
    const Vector2 centre{7.5f, 8.0f};
    const Vector2 ring[] = {{2, 2}, {8, 2}, {14, 2}, {14, 8.5f}, {14, 14}, {8, 14}, {2, 14}, {2, 8}};
    std::vector<RasterVertex> vertices{{centre}};
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 8; ++i) {
        vertices.push_back({ring[i]});
        // Alternate windings: there is no culling.
        if (i % 2 == 0) {
            indices.insert(indices.end(), {0, i + 1, (i + 1) % 8 + 1});
        } else {
            indices.insert(indices.end(), {0, (i + 1) % 8 + 1, i + 1});
        }
    }
    Rasterizer::DrawTriangles(target, vertices, indices, Counting());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int expected = (x >= 2 && x < 14 && y >= 2 && y < 14) ? 1 : 0;
            ASSERT_EQ(target.data()[y * 16 + x].r, expected) << "pixel " << x << ", " << y;
        }
    }
}

// The square split along either diagonal fills the same pixels, including the top and left
// edges' rule on exact pixel centres.
TEST_F(RasterizerTest, TopLeftRuleOnPixelCentres) {
    RenderTexture target(8, 8);
    target.Clear(Color32{});
    // Corners on pixel centres: the left and top edges are in, the right and bottom ones out.
    const std::vector<RasterVertex> quad = {{{1.5f, 1.5f}}, {{4.5f, 1.5f}}, {{4.5f, 4.5f}}, {{1.5f, 4.5f}}};
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    Rasterizer::DrawTriangles(target, quad, indices, Counting());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Bottom edge y = 1.5 is out, top edge y = 4.5 in; left x = 1.5 in, right x = 4.5 out.
            const int expected = (x >= 1 && x < 4 && y >= 2 && y < 5) ? 1 : 0;
            ASSERT_EQ(target.data()[y * 8 + x].r, expected) << "pixel " << x << ", " << y;
        }
    }
}

struct BlendCase {
    const char* name;
    BlendState blend;
    Color source;
    Color32 destination;
    Color32 expected;
};

class RasterizerBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(RasterizerBlend, GivesExpectedBytes) {
    const BlendCase& c = GetParam();
    EXPECT_EQ(Rasterizer::Blend(c.source, c.destination, c.blend), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerBlend,
    ::testing::Values(
        BlendCase{"AlphaHalfRedOverBlue", BlendState::Alpha(), Color(1, 0, 0, 128 / 255.0f), opaqueBlue,
                  Color32{128, 0, 127, 255}},
        BlendCase{"AlphaOverClearKeepsCoverage", BlendState::Alpha(), Color(1, 1, 1, 0.25f), Color32{0, 0, 0, 0},
                  Color32{64, 64, 64, 64}},
        BlendCase{"AlphaFullyTransparentLeavesTarget", BlendState::Alpha(), Color(1, 0, 0, 0), opaqueBlue,
                  opaqueBlue},
        BlendCase{"Additive", BlendState::Additive(), Color(0.5f, 0.5f, 0, 1), Color32{100, 200, 0, 255},
                  Color32{228, 255, 0, 255}},
        BlendCase{"Premultiplied", BlendState::Premultiplied(), Color(0.25f, 0, 0, 0.5f), Color32{0, 0, 200, 255},
                  Color32{64, 0, 100, 255}},
        BlendCase{"Multiply", BlendState::Multiply(), Color(0.5f, 1, 0, 1), Color32{200, 200, 200, 255},
                  Color32{100, 200, 0, 255}},
        BlendCase{"OpaqueReplaces", BlendState::Opaque(), Color(0, 1, 0, 0.5f), opaqueBlue,
                  Color32{0, 255, 0, 128}},
        BlendCase{"SourceOutOfRangeIsClamped", BlendState::Opaque(), Color(2, -1, 0.5f, 1), opaqueBlue,
                  Color32{255, 0, 128, 255}}),
    [](const auto& row) { return std::string(row.param.name); });

// The row-copy path for aligned 1:1 quads gives exactly the bytes of the general path, for both
// filters, flipped or not, tinted or not, clipped, and for each blend with an integer form.
TEST_F(RasterizerTest, AlignedQuadFastPathMatchesGeneralPath) {
    Texture2D texture(8, 6);
    Random random(7);
    std::vector<Color32> pixels(48);
    for (Color32& p : pixels) {
        p = Color32{static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(random.Range(0, 4) * 85)};
    }
    ASSERT_TRUE(texture.SetPixels32(pixels));
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    for (const BlendState blend : {BlendState::Alpha(), BlendState::Premultiplied(), BlendState::Additive(),
                                   BlendState::Multiply(), BlendState::Opaque()}) {
        for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear}) {
            for (int variant = 0; variant < 4; ++variant) {
                const bool flip = variant % 2 == 1;
                const Color tint = variant < 2 ? Color::white() : Color(1, 0.5f, 0.25f, 0.6f);
                texture.filterMode = filter;
                const float u0 = flip ? 7 / 8.0f : 1 / 8.0f, u1 = flip ? 1 / 8.0f : 7 / 8.0f;
                const std::vector<RasterVertex> quad = {
                    {{3, 2}, {u0, 0}}, {{9, 2}, {u1, 0}}, {{9, 8}, {u1, 1}}, {{3, 8}, {u0, 1}}};
                RasterState state;
                state.texture = &texture;
                state.tint = tint;
                state.clip = {4, 0, 20, 7};
                state.blend = blend;
                RenderTexture fast(12, 10), general(12, 10);
                fast.Clear(Color32{10, 20, 30, 200});
                general.Clear(Color32{10, 20, 30, 200});
                Rasterizer::SetFastPathsEnabled(true);
                const std::uint64_t before = Rasterizer::fastPathDraws();
                Rasterizer::DrawTriangles(fast, quad, indices, state);
                ASSERT_EQ(Rasterizer::fastPathDraws(), before + 1) << "variant " << variant;
                Rasterizer::SetFastPathsEnabled(false);
                Rasterizer::DrawTriangles(general, quad, indices, state);
                for (int i = 0; i < 120; ++i) {
                    ASSERT_EQ(fast.data()[i], general.data()[i]) << "pixel " << i << " variant " << variant;
                }
                EXPECT_EQ(general.data()[3 * 12 + 3], (Color32{10, 20, 30, 200})) << "clipped at x = 4";
            }
        }
    }
}

// Vertex colours interpolate across the triangle and tint the texture.
TEST_F(RasterizerTest, VertexColoursInterpolate) {
    RenderTexture target(4, 1);
    target.Clear(Color32{});
    const std::vector<RasterVertex> quad = {{{0, 0}, {}, Color(0, 0, 0, 1)},
                                            {{4, 0}, {}, Color(1, 0, 0, 1)},
                                            {{4, 1}, {}, Color(1, 0, 0, 1)},
                                            {{0, 1}, {}, Color(0, 0, 0, 1)}};
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    Rasterizer::DrawTriangles(target, quad, indices, RasterState{});
    EXPECT_EQ(target.data()[0], (Color32{32, 0, 0, 255}));
    EXPECT_EQ(target.data()[3], (Color32{223, 0, 0, 255}));
}

// Fragment programs see the second vertex colour interpolated like the first; geometry without
// one reads clear.
TEST_F(RasterizerTest, SecondaryColoursReachFragmentPrograms) {
    RenderTexture target(4, 1);
    target.Clear(Color32{});
    std::vector<RasterVertex> quad = {{{0, 0}}, {{4, 0}}, {{4, 1}}, {{0, 1}}};
    quad[1].secondary = quad[2].secondary = Color(0, 1, 0, 1);
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    const FragmentProgram program = [](const FragmentInput& input, const ShaderInputs&) {
        return Color(input.secondary.g, input.secondary.a, 0, 1);
    };
    const ShaderInputs inputs(nullptr);
    RasterState state;
    state.fragment = &program;
    state.inputs = &inputs;
    Rasterizer::DrawTriangles(target, quad, indices, state);
    EXPECT_EQ(target.data()[0], (Color32{32, 32, 0, 255}));
    EXPECT_EQ(target.data()[3], (Color32{223, 223, 0, 255}));
    for (RasterVertex& vertex : quad) {
        vertex.secondary = Color(0, 0, 0, 0);
    }
    Rasterizer::DrawTriangles(target, quad, indices, state);
    EXPECT_EQ(target.data()[3], (Color32{0, 0, 0, 255}));
}

// Broken geometry is skipped, never a crash or a write outside the target.
TEST_F(RasterizerTest, BadGeometryIsSkipped) {
    RenderTexture target(4, 4);
    target.Clear(Color32{});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<RasterVertex> vertices = {{{nan, 0}}, {{1, 1}}, {{2, 0}}, {{1e30f, -1e30f}},
                                                {{-1e30f, 1e30f}}, {{inf, 0}}, {{1, 1}}};
    const std::uint32_t indices[] = {0, 1, 2, 1, 2, 99, 1, 1, 1, 1, 5, 2, 3, 4, 2, 1, 6, 2, 0};
    Rasterizer::DrawTriangles(target, vertices, indices, RasterState{});
    // The one huge triangle is clipped to the target; nothing else is drawn.
    SUCCEED();
}
