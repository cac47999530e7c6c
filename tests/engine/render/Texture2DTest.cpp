/*
 * Checks Texture2D pixel access, ReadPixels and sampling, along with the RenderTexture state
 * around them: the active target, the pool of temporaries and Release followed by Create. Refused
 * calls run from a table, where a row pairs a lambda with the single error line it must log; the
 * other tests share a fixture. The active target and the pool are static and outlive a test, so
 * the fixture resets them afterwards. Error texts are written out in full here, so rewording one
 * in the engine means changing it here too.
 */
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/render/RenderTexture.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace {

using PlomTest::Colors::red;
using PlomTest::Colors::blue;

class Texture2DTest : public ::testing::Test {
protected:
    // The table suite does not use this fixture, yet its ReadPixelsWithoutActive row needs no
    // target to be active, so nothing may leak out of the tests here.
    void TearDown() override {
        RenderTexture::SetActive(nullptr);
        RenderTexture::ReleaseFreeTemporaries();
    }
};

}  // namespace

struct OutOfBounds {
    const char* name;
    // Returns false when the texture refused the call; rows whose call gives a colour or a list
    // turn that result into the same convention.
    std::function<bool(Texture2D&)> call;
    const char* message;
};

class Texture2DOutOfBounds : public ::testing::TestWithParam<OutOfBounds> {};

// Reads and writes outside the texture are refused with one line naming the call and leave it as
// it was.
TEST_P(Texture2DOutOfBounds, IsRefused) {
    // The size is part of the expected messages ("outside 4x3", "a block of 12"), so it cannot
    // change without them.
    auto texture = MakeObject<Texture2D>(4, 3);
    const std::vector<Color32> before = texture->GetPixels32();
    LogCapture log;
    EXPECT_FALSE(GetParam().call(*texture));
    EXPECT_EQ(texture->GetPixels32(), before);
    const auto errors = log.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], GetParam().message);
}

// Valid x is 0 to 3 and y 0 to 2, so (4, 0) and (0, 3) are the first positions past their edges.
// Block (2, 0, 3, 1) ends at 2 + 3 = 5, past the width of 4. With the huge width, 1 + 0x7fffffff
// does not fit in an int, so a bounds check that simply added them would go wrong. A refused
// GetPixel gives a default Color32, and a refused GetPixels32 an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, Texture2DOutOfBounds,
    ::testing::Values(
        OutOfBounds{"SetPixelPastRight", [](Texture2D& texture) { return texture.SetPixel(4, 0, red); },
                    "Texture2D::SetPixel: (4, 0) is outside 4x3"},
        OutOfBounds{"SetPixelNegative", [](Texture2D& texture) { return texture.SetPixel(0, -1, red); },
                    "Texture2D::SetPixel: (0, -1) is outside 4x3"},
        OutOfBounds{"GetPixelPastTop",
                    [](Texture2D& texture) { return texture.GetPixel(0, 3) != Color32{} || false; },
                    "Texture2D::GetPixel: (0, 3) is outside 4x3"},
        OutOfBounds{"GetBlockPastEdge", [](Texture2D& texture) { return !texture.GetPixels32(RectInt{2, 0, 3, 1}).empty(); },
                    "Texture2D::GetPixels32: block (2, 0, 3, 1) is outside 4x3"},
        OutOfBounds{"SetBlockPastEdge",
                    [](Texture2D& texture) { return texture.SetPixels32(RectInt{0, 2, 1, 2}, std::vector<Color32>(2, red)); },
                    "Texture2D::SetPixels32: block (0, 2, 1, 2) is outside 4x3"},
        OutOfBounds{"SetBlockHugeWidth",
                    [](Texture2D& texture) { return texture.SetPixels32(RectInt{1, 0, 0x7fffffff, 1}, std::vector<Color32>(1)); },
                    "Texture2D::SetPixels32: block (1, 0, 2147483647, 1) is outside 4x3"},
        OutOfBounds{"SetWrongCount", [](Texture2D& texture) { return texture.SetPixels32(std::vector<Color32>(5, red)); },
                    "Texture2D::SetPixels32: 5 colours for a block of 12"},
        OutOfBounds{"ReadPixelsWithoutActive", [](Texture2D& texture) { return texture.ReadPixels(RectInt{0, 0, 1, 1}, 0, 0); },
                    "Texture2D::ReadPixels: no active render texture"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Texture2DTest, ReadPixelsCopiesFromActiveRenderTextureWithinBounds) {
    auto target = MakeObject<RenderTexture>(4, 4);
    target->Clear(blue);
    // Pixels lie row by row, so index 1 * 4 + 2 = 6 is column 2 of row 1.
    target->data()[1 * 4 + 2] = red;  // (2, 1)
    RenderTexture::SetActive(target.get());
    auto texture = MakeObject<Texture2D>(2, 2);
    // The 2x1 source block covers (1, 1), which is blue, and (2, 1), which is red; they land at
    // (0, 1) and (1, 1). Row 0 of the texture must stay untouched.
    ASSERT_TRUE(texture->ReadPixels(RectInt{1, 1, 2, 1}, 0, 1));
    EXPECT_EQ(texture->GetPixel(0, 1), blue);
    EXPECT_EQ(texture->GetPixel(1, 1), red);
    EXPECT_EQ(texture->GetPixel(0, 0), Color32{});

    LogCapture log;
    // The first source block ends at x = 3 + 2 = 5 in a target 4 wide. The second fits the source,
    // but placed at x = 1 it needs three columns of a texture that has two.
    EXPECT_FALSE(texture->ReadPixels(RectInt{3, 3, 2, 1}, 0, 0));
    EXPECT_FALSE(texture->ReadPixels(RectInt{0, 0, 2, 2}, 1, 0));
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "Texture2D::ReadPixels: source (3, 3, 2, 1) is outside the render texture 4x4"));
    EXPECT_TRUE(log.Contains(LogType::Error, "Texture2D::ReadPixels: destination (1, 0, 2, 2) is outside 2x2"));
}

TEST_F(Texture2DTest, ActiveRenderTextureIsHeldWeakly) {
    auto target = MakeObject<RenderTexture>(2, 2);
    RenderTexture::SetActive(target.get());
    EXPECT_EQ(RenderTexture::active(), target.get());
    // This drops the only owner the test holds. Had SetActive kept a strong reference, active()
    // would still return the texture.
    target.reset();
    EXPECT_EQ(RenderTexture::active(), nullptr);
}

// Point sampling picks the texel under the coordinate; bilinear blends its four neighbours;
// clamp holds the edge, repeat wraps.
TEST_F(Texture2DTest, SamplingHonoursFilterAndWrap) {
    auto texture = MakeObject<Texture2D>(2, 1);
    ASSERT_TRUE(texture->SetPixels32(std::vector<Color32>{Color32{0, 0, 0, 255}, Color32{200, 100, 0, 255}}));
    texture->filterMode = FilterMode::Point;
    // Two texels across put the border at 0.5: 0.49 * 2 = 0.98 falls in texel 0 and 0.51 * 2 =
    // 1.02 in texel 1.
    EXPECT_EQ(texture->Sample({0.49f, 0.5f}), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(texture->Sample({0.51f, 0.5f}), (Color32{200, 100, 0, 255}));
    texture->filterMode = FilterMode::Bilinear;
    // Bilinear measures from texel centres, here 0.25 and 0.75. At 0.5 the position is 0.5 * 2 -
    // 0.5 = 0.5, an even mix; at 0.25 it is 0, so the first texel counts alone. The sample at 1.5
    // relies on clamping being the default wrap mode.
    EXPECT_EQ(texture->Sample({0.5f, 0.5f}), (Color32{100, 50, 0, 255}));
    EXPECT_EQ(texture->Sample({0.25f, 0.5f}), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(texture->Sample({1.5f, 0.5f}), (Color32{200, 100, 0, 255}));
    texture->wrapMode = TextureWrapMode::Repeat;
    // Half way between the last texel and the first one again.
    EXPECT_EQ(texture->Sample({1.0f, 0.5f}), (Color32{100, 50, 0, 255}));
    texture->filterMode = FilterMode::Point;
    EXPECT_EQ(texture->Sample({1.25f, 0.5f}), (Color32{0, 0, 0, 255}));
    // -0.25 * 2 = -0.5 must round down to texel -1, which wraps to texel 1; cutting off the
    // fraction would give texel 0 instead.
    EXPECT_EQ(texture->Sample({-0.25f, 0.5f}), (Color32{200, 100, 0, 255}));
    // Coordinates that are not numbers still land on a texel.
    (void)texture->Sample({std::nanf(""), 1e30f});
    // Bilinear too: NaN counts as far below the texture, 1e30 as far above it.
    texture->filterMode = FilterMode::Bilinear;
    texture->wrapMode = TextureWrapMode::Clamp;
    // With a single row the vertical coordinate cannot change the colour, so the horizontal one
    // alone decides which end is expected.
    EXPECT_EQ(texture->Sample({std::nanf(""), 1e30f}), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(texture->Sample({1e30f, std::nanf("")}), (Color32{200, 100, 0, 255}));
    EXPECT_EQ(texture->Sample({-1e30f, -1e30f}), (Color32{0, 0, 0, 255}));
    // Repeating, the two neighbours differ: the weight between them must be defined too.
    texture->wrapMode = TextureWrapMode::Repeat;
    EXPECT_EQ(texture->Sample({std::nanf(""), 0.5f}), (Color32{0, 0, 0, 255}));
}

TEST_F(Texture2DTest, TemporaryPoolReusesReleasedTexturesOfTheSameShape) {
    auto first = RenderTexture::GetTemporary(8, 4, 24);
    ASSERT_NE(first, nullptr);
    RenderTexture::ReleaseTemporary(first);
    auto again = RenderTexture::GetTemporary(8, 4, 24);
    EXPECT_EQ(again, first);
    // Another depth makes another shape, so the pool may not hand out the 8x4 texture with depth
    // 24.
    auto other = RenderTexture::GetTemporary(8, 4, 0);
    EXPECT_NE(other, first);
    // Two and not three: first and again are the same texture, taken twice but released once by
    // now.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 2u);
    RenderTexture::ReleaseTemporary(again);
    RenderTexture::ReleaseTemporary(other);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
    LogCapture log;
    EXPECT_EQ(RenderTexture::GetTemporary(0, 4), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "RenderTexture::GetTemporary: invalid size 0x4"));
}

TEST_F(Texture2DTest, ReleasedRenderTextureIsRecreatedCleared) {
    auto target = MakeObject<RenderTexture>(2, 2, 16);
    target->Clear(red);
    target->Release();
    EXPECT_FALSE(target->IsCreated());
    EXPECT_EQ(target->width(), 2);
    ASSERT_TRUE(target->Create());
    // The new pixels must be blank rather than the red from before Release, while size and depth
    // carry over.
    EXPECT_EQ(target->data()[0], Color32{});
    EXPECT_EQ(target->depth(), 16);
}

TEST_F(Texture2DTest, InvalidSizesFromCodeThrow) {
    EXPECT_THROW(Texture2D(0, 4), Exception);
    EXPECT_THROW(Texture2D(Texture::maxDimension + 1, 1), Exception);
    EXPECT_EQ(Texture2D::whiteTexture()->GetPixel(0, 0), (Color32{255, 255, 255, 255}));
}
