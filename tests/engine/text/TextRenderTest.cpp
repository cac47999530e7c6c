/*
 * Draws three labels into one small render target and compares the result with a stored PNG, pixel
 * by pixel. Layout turns each string into a mesh, and Draw turns the mesh into triangles that
 * sample the shared atlas. The finished target is also encoded as a PNG, which is written out
 * instead of compared when an environment variable asks for it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TextFixtures.h"
#include "support/SourceDir.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"

using namespace Engine;
using namespace TextFixtures;

namespace {

// Draw, the target and the comparison all use this size. The golden must have it too, so a change
// here needs a new golden.
constexpr int width = 300, height = 112;

// Draws a mesh with its top left corner at (x, y) pixels from the target's top left.
void Draw(RenderTexture& target, const TextMesh& mesh, const GlyphAtlas& atlas, float x, float y) {
    std::vector<RasterVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        // The target's y grows upwards, so the distance from the top is taken from the height.
        // With y = 4 the mesh's top lands at 112 - 4 = 108.
        vertices.push_back({{x + mesh.verts[i].x, static_cast<float>(height) - y + mesh.verts[i].y}, mesh.uvs[i], mesh.cols[i]});
    }
    for (std::uint32_t q = 0; q + 3 < vertices.size(); q += 4) {
        // Each quad becomes two triangles that share a diagonal: the second quad gives 4, 5, 6 and
        // 6, 7, 4.
        indices.insert(indices.end(), {q, q + 1, q + 2, q + 2, q + 3, q});
    }
    RasterState state;
    state.texture = atlas.texture().get();
    Rasterizer::DrawTriangles(target, vertices, indices, state);
}

std::string GoldenPath() {
    return (PlomTest::SourceDir() / "tests/engine/text/golden/labels.png").string();
}

}  // namespace

// Latin and CJK text, kerned, with outline and shadow, drawn by the rasteriser from the shared
// atlas, against a golden image. Tolerance: every channel within 2 of the golden, except up to 1%
// of the pixels within 64 (anti-aliased edges that another FreeType release may round
// differently). PLOM_UPDATE_GOLDEN=1 rewrites the golden.
TEST(TextRender, MatchesTheGoldenImage) {
    GlyphAtlas atlas;
    RenderTexture target(width, height);
    target.Clear(Color32{40, 44, 60, 255});

    TextStyle style;
    style.font = Latin();
    style.fontSize = 24;
    // The labels start at 4, 40 and 78 pixels from the top, so rows 24, 24 and 18 high do not
    // overlap and end above 112.
    Draw(target, TextLayout::Layout("AVATAR Wavy 中文，字符", style, {}, TextOverflow::ResizeFreely, atlas), atlas, 6, 4);

    style.effect = TextEffect::Outline;
    style.effectColor = Color(0.1f, 0.3f, 0.9f, 1);
    style.effectDistance = {2, 2};
    style.color = Color(1, 0.9f, 0.2f, 1);
    Draw(target, TextLayout::Layout("Outline 描边", style, {}, TextOverflow::ResizeFreely, atlas), atlas, 6, 40);

    style.effect = TextEffect::Shadow;
    // The style is reused, so the effect distance of {2, 2} set for the outline also applies to
    // the shadow.
    style.effectColor = Color(0, 0, 0, 0.8f);
    style.color = Color::white();
    style.fontSize = 18;
    // The stray byte puts the replacement glyph into the golden as well.
    Draw(target, TextLayout::Layout("Shadow 阴影 \xff", style, {}, TextOverflow::ResizeFreely, atlas), atlas, 6, 78);

    const std::vector<std::uint8_t> png = [&] {
        Texture2D copy(width, height);
        (void)copy.SetPixels32(std::vector<Color32>(target.data(), target.data() + width * height));
        return copy.EncodeToPNG();
    }();
    const char* update = std::getenv("PLOM_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file. The run is then reported as skipped, not passed,
    // because nothing was compared.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(GoldenPath(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                            static_cast<std::streamsize>(png.size()));
        GTEST_SKIP() << "golden written to " << GoldenPath();
    }
    // The size of 1 by 1 is a placeholder that loading the PNG replaces.
    Texture2D golden(1, 1);
    const std::string bytes = ReadFile(GoldenPath());
    ASSERT_TRUE(golden.LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    ASSERT_EQ(golden.width(), width);
    ASSERT_EQ(golden.height(), height);
    int loose = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color32 a = target.data()[y * width + x], b = golden.GetPixel(x, y);
            // The worst channel decides for the pixel, alpha included.
            const int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            ASSERT_LE(diff, 64) << "at " << x << ", " << y;
            loose += diff > 2 ? 1 : 0;
        }
    }
    // 300 * 112 / 100 allows 336 pixels with a difference from 3 to 64. A single pixel beyond 64
    // has already ended the test.
    EXPECT_LE(loose, width * height / 100);
}
