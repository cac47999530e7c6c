/*
 * Lays out short strings with TextLayout::Layout and checks the mesh that comes back: line breaks,
 * overflow, letter case, kerning, alignment, effect quads and odd input. A small helper builds the
 * style from the shared Latin font, and the atlas passed in supplies the glyphs. Two table-driven
 * suites cover line breaking and odd input, and the other tests compare one layout with another or
 * with a glyph's own advance. This keeps most expectations free of the font's exact metrics. Lines
 * are read back through their code point ranges in the source text.
 */
#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TextFixtures.h"
#include "engine/base/Utf8.h"
#include "engine/text/Font.h"
#include "engine/render/Texture2D.h"
#include "engine/text/GlyphAtlas.h"

using namespace Engine;
using namespace TextFixtures;

namespace {

// Each printed line's text without its trailing spaces.
std::vector<std::string> Lines(std::string_view text, const TextMesh& mesh) {
    // A line's first and count index code points, not bytes, so the text is decoded before it is
    // cut. "中文" is six bytes but two code points.
    const std::vector<char32_t> codePoints = Utf8::Decode(text);
    std::vector<std::string> lines;
    for (const TextLine& line : mesh.lines) {
        std::u32string part(codePoints.begin() + static_cast<std::ptrdiff_t>(line.first),
                            codePoints.begin() + static_cast<std::ptrdiff_t>(line.first + line.count));
        // Only spaces are dropped. A "\n" left inside a line's range would stay in the string and
        // fail the HardBreaks row.
        while (!part.empty() && part.back() == U' ') {
            part.pop_back();
        }
        lines.push_back(Utf8::Encode(part));
    }
    return lines;
}

// The size goes through unchanged, zero and negative included, so Layout itself has to cope with
// them. Tests that need more set further fields on the returned copy.
TextStyle Style(int size) {
    TextStyle style;
    style.font = Latin();
    style.fontSize = size;
    return style;
}

// The advance of the glyph alone, without kerning or spacing. The static atlas is kept between
// calls and is separate from the one a test lays out with.
float Advance(char32_t c, int size) {
    static GlyphAtlas atlas;
    return atlas.Get(*Latin(), size, c).advance;
}

// The name becomes part of the test's name, so it must be unique in its suite and hold only
// letters and digits.
struct BreakCase {
    const char* name;
    std::string text;
    float width;  // in ems of the 20 px font
    std::vector<std::string> lines;
};

// GoogleTest builds a new fixture object for each row, so no row starts with glyphs left by
// another.
class TextLayoutBreaks : public ::testing::TestWithParam<BreakCase> {
protected:
    GlyphAtlas atlas;
};

}  // namespace

// Where lines break: Latin at spaces, a word wider than the line between characters, CJK between
// any two characters but never before closing or after opening punctuation, "\n" always.
TEST_P(TextLayoutBreaks, BreaksLinesWhereTheScriptAllows) {
    const BreakCase& row = GetParam();
    const TextMesh mesh = TextLayout::Layout(row.text, Style(20), {row.width * 20, 1000}, TextOverflow::ResizeHeight, atlas);
    EXPECT_EQ(Lines(row.text, mesh), row.lines);
    // A line of two or more printing characters fits the width.
    const std::vector<char32_t> codePoints = Utf8::Decode(row.text);
    for (const TextLine& line : mesh.lines) {
        // Control characters are left out of the count but spaces are in it. A line with one
        // printing character is exempt from the width check, because at width 0 each line must
        // still take one character or the layout would never get on.
        const auto printing = std::count_if(codePoints.begin() + static_cast<std::ptrdiff_t>(line.first),
                                            codePoints.begin() + static_cast<std::ptrdiff_t>(line.first + line.count),
                                            [](char32_t c) { return c >= 0x20; });
        if (printing > 1) {
            // The small margin absorbs float rounding in the summed advances.
            EXPECT_LE(line.width, row.width * 20 + 0.01f);
        }
    }
}

// NoCommaAtLineStart has 2.5 * 20 = 50 pixels, room for two full-width characters. Breaking after
// "中文" would start the next line with the comma, so "文" moves down with it.
// NoOpeningBracketAtLineEnd has 64 pixels, room for three, but the third is an opening bracket and
// goes to the next line. In the last row "\x01" does not use up the one character a line of width
// 0 may take, so "m" joins it.
INSTANTIATE_TEST_SUITE_P(
    TextLayout, TextLayoutBreaks,
    ::testing::Values(
        BreakCase{"FitsOnOneLine", "hello world", 20, {"hello world"}},
        BreakCase{"LatinAtSpaces", "hello big world", 4, {"hello", "big", "world"}},
        BreakCase{"SpacesHangAtTheEnd", "ab     cd", 1.5f, {"ab", "cd"}},
        BreakCase{"LongWordBetweenCharacters", "mmmmmmmm", 2.5f, {"mm", "mm", "mm", "mm"}},
        BreakCase{"CjkBetweenCharacters", "中文字符测试", 3.2f, {"中文字", "符测试"}},
        BreakCase{"NoCommaAtLineStart", "中文，字符", 2.5f, {"中", "文，", "字符"}},
        BreakCase{"NoOpeningBracketAtLineEnd", "中文「字」", 3.2f, {"中文", "「字」"}},
        BreakCase{"MixedKeepsLatinWords", "我们play游戏", 3.5f, {"我们", "play游", "戏"}},
        BreakCase{"HardBreaks", "a\nb\n\nc", 20, {"a", "b", "", "c"}},
        BreakCase{"ZeroWidthStillOneCharacterPerLine", "abc", 0, {"a", "b", "c"}},
        BreakCase{"ControlCharacterHoldsNoLine", "\x01mm", 0, {"\x01m", "m"}}),
    [](const auto& row) { return std::string(row.param.name); });

// What each overflow does with text larger than the region.
TEST(TextLayout, OverflowShrinksClampsOrResizes) {
    GlyphAtlas atlas;
    const std::string text = "one two three four five six";
    // The region is ignored here: the text stays on one line, wider than 60, and one line is
    // exactly as high as the font size.
    const TextMesh freely = TextLayout::Layout(text, Style(20), {60, 30}, TextOverflow::ResizeFreely, atlas);
    EXPECT_EQ(freely.lines.size(), 1u);
    EXPECT_GT(freely.printedSize.x, 60.0f);
    EXPECT_EQ(freely.printedSize.y, 20.0f);

    TextStyle spaced = Style(20);
    spaced.spacingY = 4;
    const TextMesh height = TextLayout::Layout(text, spaced, {60, 30}, TextOverflow::ResizeHeight, atlas);
    ASSERT_GT(height.lines.size(), 2u);
    EXPECT_LE(height.printedSize.x, 60.0f);
    // Spacing lies between lines and not after the last. Three lines of 20 with spacing 4 give 3 *
    // 24 - 4 = 68.
    EXPECT_EQ(height.printedSize.y, static_cast<float>(height.lines.size()) * 24 - 4);

    // Two lines take 2 * 24 - 4 = 44 and fit in 45, while a third would need 68. The text left
    // over is not printed, which is why printedCount falls short.
    const TextMesh clamped = TextLayout::Layout(text, spaced, {60, 45}, TextOverflow::ClampContent, atlas);
    EXPECT_EQ(clamped.lines.size(), 2u);
    EXPECT_LT(clamped.printedCount, clamped.codePointCount);
    EXPECT_LE(clamped.printedSize.y, 45.0f);

    const TextMesh shrunk = TextLayout::Layout(text, Style(20), {60, 30}, TextOverflow::ShrinkContent, atlas);
    EXPECT_LT(shrunk.finalFontSize, 20);
    EXPECT_GT(shrunk.finalFontSize, 3);
    EXPECT_LE(shrunk.printedSize.x, 60.0f);
    EXPECT_LE(shrunk.printedSize.y, 30.0f);
    // Shrinking must keep the whole text, unlike clamping.
    EXPECT_EQ(shrunk.printedCount, shrunk.codePointCount);
    // One size larger would not have fitted.
    const TextMesh larger =
        TextLayout::Layout(text, Style(shrunk.finalFontSize + 1), {60, 1000}, TextOverflow::ResizeHeight, atlas);
    // The larger layout gets the same width but a height of 1000, so its printed size shows what
    // the text needs at that size. This proves the shrunk size is the largest that fits, not just
    // one that does.
    EXPECT_TRUE(larger.printedSize.y > 30.0f || larger.printedSize.x > 60.0f);

    // Text that already fits keeps its size.
    const TextMesh fits = TextLayout::Layout("ok", Style(20), {60, 30}, TextOverflow::ShrinkContent, atlas);
    EXPECT_EQ(fits.finalFontSize, 20);

    // A height of 500 has room for more lines, so the single line can only come from maxLineCount.
    TextStyle limited = Style(20);
    limited.maxLineCount = 1;
    EXPECT_EQ(TextLayout::Layout(text, limited, {60, 500}, TextOverflow::ResizeHeight, atlas).lines.size(), 1u);
}

// The modifier changes the case of what prints, letter by letter, in the scripts it knows; a
// letter without a one-letter counterpart (ß) and CJK print as they are.
TEST(TextLayout, ModifierChangesCase) {
    GlyphAtlas atlas;
    // Two texts count as equal when their quads have the same corners, so the case change is seen
    // through the geometry of what prints. Both sides use the same atlas and style.
    auto quads = [&](const std::string& text, TextModifier modifier) {
        TextStyle style = Style(20);
        style.modifier = modifier;
        return TextLayout::Layout(text, style, {}, TextOverflow::ResizeFreely, atlas).verts;
    };
    // The accented "έ" stays small on the right-hand side as "ß" does, while the final "ς" becomes
    // "Σ".
    EXPECT_EQ(quads("Grüße Ωμέγας Привет ёж 中", TextModifier::ToUppercase),
              quads("GRÜßE ΩΜέΓΑΣ ПРИВЕТ ЁЖ 中", TextModifier::None));
    // The sign "×" lies among the Latin-1 capitals but has no case. Adding 0x20 to that whole
    // range would turn it into "÷".
    EXPECT_EQ(quads("ÀZ×ΩЖЁ", TextModifier::ToLowercase), quads("àz×ωжё", TextModifier::None));
}

// Kerning pulls "AV" together; spacing pushes every glyph apart after the first.
TEST(TextLayout, KernsAndSpaces) {
    GlyphAtlas atlas;
    const TextMesh av = TextLayout::Layout("AV", Style(40), {}, TextOverflow::ResizeFreely, atlas);
    const TextMesh ax = TextLayout::Layout("AX", Style(40), {}, TextOverflow::ResizeFreely, atlas);
    EXPECT_LT(av.printedSize.x, Advance(U'A', 40) + Advance(U'V', 40));
    // "AX" matches the plain sum of advances exactly, so it serves as the pair without kerning.
    EXPECT_EQ(ax.printedSize.x, Advance(U'A', 40) + Advance(U'X', 40));
    TextStyle spaced = Style(40);
    spaced.spacingX = 5;
    // Two glyphs have one gap, so the width grows by 5 and not by 10.
    EXPECT_EQ(TextLayout::Layout("AX", spaced, {}, TextOverflow::ResizeFreely, atlas).printedSize.x, ax.printedSize.x + 5);
}

// Lines sit left, centred or right in the region; automatic follows the pivot.
TEST(TextLayout, AlignsLinesInTheRegion) {
    GlyphAtlas atlas;
    TextStyle style = Style(20);
    const TextMesh left = TextLayout::Layout("abc", style, {200, 20}, TextOverflow::ClampContent, atlas);
    const float width = left.lines[0].width;
    EXPECT_EQ(left.lines[0].x, 0.0f);
    style.alignment = TextAlignment::Center;
    // The centred position is rounded to a whole pixel, while the right-aligned one is compared
    // unrounded.
    EXPECT_EQ(TextLayout::Layout("abc", style, {200, 20}, TextOverflow::ClampContent, atlas).lines[0].x,
              std::round((200 - width) / 2));
    style.alignment = TextAlignment::Right;
    EXPECT_EQ(TextLayout::Layout("abc", style, {200, 20}, TextOverflow::ClampContent, atlas).lines[0].x, 200 - width);
    style.alignment = TextAlignment::Automatic;
    // A pivot at the right edge makes automatic alignment act like Right.
    style.pivotX = 1;
    EXPECT_EQ(TextLayout::Layout("abc", style, {200, 20}, TextOverflow::ClampContent, atlas).lines[0].x, 200 - width);
}

// Effects add one quad per glyph beneath the text, in the effect colour.
TEST(TextLayout, EffectsDrawBeneathTheText) {
    GlyphAtlas atlas;
    TextStyle style = Style(20);
    style.color = Color(1, 0, 0, 0.5f);
    const TextMesh plain = TextLayout::Layout("Hi", style, {}, TextOverflow::ResizeFreely, atlas);
    // Two glyphs of four vertices each. The later checks index into this layout, so a wrong count
    // has to stop the test here.
    ASSERT_EQ(plain.verts.size(), 8u);
    style.effect = TextEffect::Shadow;
    style.effectDistance = {2, 3};
    const TextMesh shadow = TextLayout::Layout("Hi", style, {}, TextOverflow::ResizeFreely, atlas);
    ASSERT_EQ(shadow.verts.size(), 16u);
    EXPECT_EQ(shadow.verts[0].x, plain.verts[0].x + 2);
    // Mesh y grows upwards, so a positive effect distance moves the shadow down.
    EXPECT_EQ(shadow.verts[0].y, plain.verts[0].y - 3);
    // The effect quads come first so that the text is drawn over them. The shadow takes on the
    // text's alpha of 0.5, and the text's own vertices begin at index 8.
    EXPECT_EQ(shadow.cols[0], Color(0, 0, 0, 0.5f));
    EXPECT_EQ(shadow.cols[8], style.color);
    style.effect = TextEffect::Outline;
    const TextMesh outline = TextLayout::Layout("Hi", style, {}, TextOverflow::ResizeFreely, atlas);
    ASSERT_EQ(outline.verts.size(), 16u);
    // Vertices 0 and 2 are opposite corners, so the outline quad must reach past the plain one on
    // both sides.
    EXPECT_LT(outline.verts[0].x, plain.verts[0].x);
    EXPECT_GT(outline.verts[2].x, plain.verts[2].x);
}

// glyphQuads counts quads, and the test multiplies it by four to get vertices.
struct HostileCase {
    const char* name;
    std::string text;
    int fontSize;
    std::size_t glyphQuads;
};

class TextLayoutHostile : public ::testing::TestWithParam<HostileCase> {};

// Input a script or a download may hand a label: laid out without a crash, drawing what it can.
TEST_P(TextLayoutHostile, LaysOutWhatItCan) {
    GlyphAtlas atlas;
    const HostileCase& row = GetParam();
    const TextMesh mesh = TextLayout::Layout(row.text, Style(row.fontSize), {300, 300}, TextOverflow::ResizeHeight, atlas);
    EXPECT_EQ(mesh.verts.size(), row.glyphQuads * 4);
    EXPECT_EQ(mesh.uvs.size(), mesh.verts.size());
    for (const Vector2& uv : mesh.uvs) {
        EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    }
}

// The control character row passes its length of 7 explicitly, and only "a" and "b" draw. In the
// invalid UTF-8 row "\xff" and the cut-off "\xc3" each become a replacement, which with "a", "("
// and "b" makes five quads.
INSTANTIATE_TEST_SUITE_P(
    TextLayout, TextLayoutHostile,
    ::testing::Values(HostileCase{"Empty", "", 20, 0}, HostileCase{"SizeZero", "abc", 0, 0},
                      HostileCase{"NegativeSize", "abc", -5, 0}, HostileCase{"HugeSizeIsScaled", "ab", 10000, 2},
                      HostileCase{"ControlCharacters", std::string("a\x01\x1b\x7f\r\tb", 7), 20, 2},
                      HostileCase{"InvalidUtf8IsReplaced", "a\xff\xc3(b", 20, 5},
                      HostileCase{"MissingGlyphIsABox", "a\U0001F9FFb", 20, 3},
                      HostileCase{"HundredThousandCharacters", std::string(100000, 'x'), 12, 100000}),
    [](const auto& row) { return std::string(row.param.name); });

// A huge size rasterises at the largest raster size and scales the quads up.
TEST(TextLayout, HugeSizesScaleTheLargestRaster) {
    GlyphAtlas atlas;
    const TextMesh mesh = TextLayout::Layout("H", Style(2560), {}, TextOverflow::ResizeFreely, atlas);
    ASSERT_EQ(mesh.verts.size(), 4u);
    // The printed height is the requested size even though the glyph is drawn from a smaller
    // raster. The atlas width limit below shows that the texture did not grow along with it.
    EXPECT_EQ(mesh.printedSize.y, 2560.0f);
    EXPECT_GT(mesh.verts[2].x - mesh.verts[0].x, 1000.0f);
    EXPECT_LE(atlas.texture()->width(), 2048);
}
