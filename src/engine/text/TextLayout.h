#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"

namespace Engine {

class Font;
class GlyphAtlas;

// What a label does with text that does not fit its rectangle: shrink the font until it fits,
// cut the lines that fall below it, take the text's own size, or keep the width and take the
// text's height.
enum class TextOverflow { ShrinkContent = 0, ClampContent = 1, ResizeFreely = 2, ResizeHeight = 3 };
enum class TextAlignment { Automatic = 0, Left = 1, Center = 2, Right = 3 };
// Case changes cover Latin (ASCII and Latin-1), Greek and Cyrillic letters; others print as they are.
enum class TextModifier { None = 0, ToUppercase = 1, ToLowercase = 2 };
// Outline and Outline8 both draw one stroked copy beneath the text.
enum class TextEffect { None = 0, Shadow = 1, Outline = 2, Outline8 = 3 };

struct TextStyle {
    std::shared_ptr<Font> font;
    // Line height in label units; glyphs are rasterised at most at Font::maxPixelSize and scaled.
    int fontSize = 16;
    Color color = Color::white();
    TextEffect effect = TextEffect::None;
    Color effectColor = Color::black();
    // Shadow offset (right, down); an outline strokes by the larger of the two, rounded.
    Vector2 effectDistance{1, 1};
    int spacingX = 0;
    int spacingY = 0;
    // 0: any number of lines.
    int maxLineCount = 0;
    // Automatic takes the region's horizontal pivot (0 left, 0.5 centre, 1 right).
    TextAlignment alignment = TextAlignment::Left;
    float pivotX = 0.0f;
    TextModifier modifier = TextModifier::None;
};

// One printed line: its code points in the decoded text and its extent in label units, y from
// the region's top edge downwards.
struct TextLine {
    std::size_t first = 0;
    std::size_t count = 0;
    float x = 0;
    float width = 0;
    float top = 0;
    float baseline = 0;
};

// Quads, four vertices each (bottom left, top left, top right, bottom right), x right and y up
// from the region's top left corner, so all y are 0 or below. Effect quads come first.
struct TextMesh {
    std::vector<Vector3> verts;
    std::vector<Vector2> uvs;
    std::vector<Color> cols;
    std::vector<TextLine> lines;
    // The first effectVertices vertices are the effect's, drawn beneath the text.
    std::size_t effectVertices = 0;
    // Size of the printed text (widest line, lines and spacing) in label units.
    Vector2 printedSize;
    // The line height used after shrinking.
    int finalFontSize = 0;
    // Code points of the text that were printed (a clamp or line limit drops the rest).
    std::size_t printedCount = 0;
    std::size_t codePointCount = 0;
    // Glyphs measured but not drawn yet: the atlas's frame budget was spent. Lay out again in a
    // later frame to draw them; positions and sizes do not change.
    std::size_t pendingGlyphs = 0;
};

// Lays text out for a label: UTF-8 decoded code point by code point (invalid bytes print as
// U+FFFD), kerning within a font, breaks at spaces for Latin text and between any two CJK
// characters (keeping closing punctuation off a line's start and opening punctuation off its
// end), a word wider than the line broken between characters, "\n" as a hard break, other
// control characters skipped. `region` is the label's size; its width only matters when the
// overflow wraps, its height only for ShrinkContent and ClampContent.
class TextLayout {
public:
    static TextMesh Layout(std::string_view text, const TextStyle& style, Vector2 region, TextOverflow overflow,
                           GlyphAtlas& atlas);
};

}  // namespace Engine
