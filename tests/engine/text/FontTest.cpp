#include "engine/text/Font.h"

#include <gtest/gtest.h>

#include "TextFixtures.h"
#include "engine/base/Log.h"

using namespace Engine;
using namespace TextFixtures;

namespace {

struct RefusedCase {
    const char* name;
    std::string bytes;
    int faceIndex;
};

class FontRefused : public ::testing::TestWithParam<RefusedCase> {};

std::string Truncated() { return ReadFile(latinPath).substr(0, 600); }

}  // namespace

// Bytes FreeType cannot read give no font and one error line naming the font and the face.
TEST_P(FontRefused, GivesNullAndAnErrorLine) {
    LogCapture log;
    EXPECT_EQ(Font::FromMemory("bad", GetParam().bytes, GetParam().faceIndex), nullptr);
    const auto errors = log.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Font::FromMemory: \"bad\"", 0), 0u) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Font, FontRefused,
                         ::testing::Values(RefusedCase{"Empty", "", 0}, RefusedCase{"Text", "not a font at all", 0},
                                           RefusedCase{"Truncated", Truncated(), 0},
                                           RefusedCase{"FaceIndexPastTheEnd", ReadFile(latinPath), 5},
                                           RefusedCase{"NegativeFaceIndex", ReadFile(latinPath), -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Font, ReadsTrueTypeAndCollectionFaces) {
    ASSERT_NE(Latin(), nullptr);
    ASSERT_NE(Cjk(), nullptr);
    EXPECT_EQ(Latin()->familyName(), "DejaVu Sans");
    EXPECT_GE(Cjk()->faceCount(), 1);
    EXPECT_NE(Latin()->GlyphIndex(U'A'), 0u);
    EXPECT_EQ(Latin()->GlyphIndex(U'中'), 0u);
    EXPECT_NE(Cjk()->GlyphIndex(U'中'), 0u);
    EXPECT_GT(Latin()->Ascender(20), 0.0f);
    EXPECT_LT(Latin()->Descender(20), 0.0f);
}

// A glyph renders at any size in range and refuses sizes outside it instead of allocating them.
TEST(Font, RasterisesWithinItsSizeRange) {
    GlyphBitmap bitmap;
    const unsigned a = Latin()->GlyphIndex(U'A');
    ASSERT_TRUE(Latin()->Rasterize(a, 24, 0, bitmap));
    EXPECT_GT(bitmap.width, 0);
    EXPECT_EQ(bitmap.coverage.size(), static_cast<std::size_t>(bitmap.width * bitmap.height));
    GlyphBitmap outlined;
    ASSERT_TRUE(Latin()->Rasterize(a, 24, 2, outlined));
    EXPECT_GE(outlined.width, bitmap.width + 4);
    EXPECT_FALSE(Latin()->Rasterize(a, 0, 0, bitmap));
    EXPECT_FALSE(Latin()->Rasterize(a, 10000, 0, bitmap));
    EXPECT_TRUE(bitmap.coverage.empty());
}

// A fallback chain that leads back to a font would send lookups round for ever: refused.
TEST(Font, RefusesAFallbackCycle) {
    auto first = Font::FromMemory("first", ReadFile(latinPath));
    auto second = Font::FromMemory("second", ReadFile(latinPath));
    ASSERT_TRUE(first->SetFallback(second));
    LogCapture log;
    EXPECT_FALSE(second->SetFallback(first));
    EXPECT_FALSE(first->SetFallback(first));
    EXPECT_EQ(second->fallback(), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Font::SetFallback: \"first\" would lead back to \"second\""));
}

// Kerning comes from the face's table: "AV" sits closer than the two advances.
TEST(Font, KernsPairsFromTheFace) {
    const float kern = Latin()->Kerning(Latin()->GlyphIndex(U'A'), Latin()->GlyphIndex(U'V'), 40);
    EXPECT_LT(kern, 0.0f);
    EXPECT_EQ(Latin()->Kerning(Latin()->GlyphIndex(U'A'), 0, 40), 0.0f);
}
