/*
 * Turns UTF-8 text into positioned quads: it decodes and changes case, resolves a glyph per code
 * point, breaks the items into lines, settles the size, aligns, then emits vertices. Glyph
 * measures and pen positions stay in raster pixels until the factor size / rasterSize brings them
 * to label units, so trying another size needs a new line break but no new glyphs. Code points,
 * items and pen positions share one index. Each break overwrites the pen positions, so the break
 * at the final size must be the last before quads are emitted.
 */
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Utf8.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"

namespace Engine {

namespace {

// One per decoded code point, at the same index. Hard breaks and skipped characters keep empty
// glyphs and zero kern.
struct Item {
    char32_t codePoint = 0;
    GlyphAtlas::Glyph glyph;
    GlyphAtlas::Glyph outline;
    float kern = 0;  // against the item before it, when on the same line
    bool space = false;
    bool hardBreak = false;
    bool skipped = false;
};

// Half-open range of items on one line, with its width in raster pixels. The newline that ends a
// line belongs to no span.
struct Span {
    std::size_t begin = 0, end = 0;
    float width = 0;
};

// Goes by block ranges, so CJK punctuation and fullwidth forms count as well; the two no-break
// lists hold back those that must stay attached to a neighbour.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Closing punctuation and small kana that must not start a line.
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view list =
        U"，。！？、；：）」』】〉》〕〗〙〛’”…‥・ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ％，．：；！？）］｝｠｣､,.!?;:)]}%";
    return list.find(c) != std::u32string_view::npos;
}

// Opening brackets that must not end a line.
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view list = U"（「『【〈《〔〖〘〚‘“（［｛｟｢([{$¥￥＄";
    return list.find(c) != std::u32string_view::npos;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Newline and tab are left out of the control range because Resolve turns them into a hard break
// and a space.
bool IsSkipped(char32_t c) {
    return (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c < 0xA0) || c == 0xFEFF || c == 0x200B ||
           c == 0x200C || c == 0x200D || c == 0x2028 || c == 0x2029;
}

// Maps one code point to one, so the text keeps its length. Most ranges lie 0x20 apart, but U+0450
// to U+045F lie 0x50 from their capitals: U+0451 becomes U+0401. The division sign U+00F7 sits
// among the Latin-1 letters and has no case.
char32_t ToUpper(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return c - 0x20;
    }
    if (c == 0x3C2) {
        return 0x3A3;  // final sigma
    }
    return c >= 0x450 && c <= 0x45F ? c - 0x50 : c;
}

// Mirror of ToUpper, leaving out the multiplication sign U+00D7 and the unassigned U+03A2. Capital
// sigma becomes U+03C3 even at the end of a word.
char32_t ToLower(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    return c >= 0x400 && c <= 0x40F ? c + 0x50 : c;
}

// The order of the tests matters: a space before permits a break even ahead of closing
// punctuation, and the no-break lists overrule the CJK rule. Two Latin letters give false, which
// leaves a long word to the forced break in Break.
bool CanBreakBetween(char32_t before, char32_t after) {
    if (IsSpace(after)) {
        return false;  // spaces hang at the end of the line they follow
    }
    if (IsSpace(before) || before == 0x200B) {
        return true;
    }
    if (NoBreakBefore(after) || NoBreakAfter(before)) {
        return false;
    }
    return IsCjk(before) || IsCjk(after);
}

// Measures to the right edge of the furthest printing glyph, so trailing spaces and the letter
// spacing after the last glyph add nothing. The maximum also covers negative spacing, where a
// later glyph may end further left.
float LineWidth(const std::vector<Item>& items, const std::vector<float>& xs, std::size_t begin, std::size_t end) {
    float width = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!items[i].space && !items[i].skipped && !items[i].hardBreak) {
            width = std::max(width, xs[i] + items[i].glyph.advance);
        }
    }
    return width;
}

// Splits items into lines no wider than `limit` (raster units); xs gets each item's pen position
// within its line.
std::vector<Span> Break(const std::vector<Item>& items, float limit, float spacing, std::vector<float>& xs) {
    std::vector<Span> spans;
    xs.assign(items.size(), 0.0f);
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    // last: the line's latest item that prints or spaces; skipped control characters hold no line.
    std::size_t lineStart = 0, breakAt = none, last = none;
    float pen = 0;
    auto close = [&](std::size_t end) {
        spans.push_back({lineStart, end, LineWidth(items, xs, lineStart, end)});
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // The newline itself is left out of both lines. Text ending in a newline therefore gets a
        // final empty line: "a\n" gives the ranges [0, 1) and [2, 2).
        if (item.hardBreak) {
            close(i);
            lineStart = i + 1;
            breakAt = last = none;
            pen = 0;
            continue;
        }
        if (item.skipped) {
            xs[i] = pen;
            continue;
        }
        // Keeps only the latest place to break, so the items moved down on overflow hold no
        // further break among them.
        if (last != none && CanBreakBetween(items[last].codePoint, item.codePoint)) {
            breakAt = i;
        }
        float x = pen + (last != none ? item.kern : 0.0f);
        // Spaces may overhang the limit. Without a break opportunity the line is cut before this
        // item, and an item alone on its line stays there however wide it is, which ends the loop.
        // It can run twice, when the moved items still leave no room for this one.
        while (!item.space && last != none && x + item.glyph.advance > limit) {
            const std::size_t next = breakAt != none ? breakAt : i;
            close(next);
            lineStart = next;
            breakAt = last = none;
            pen = 0;
            // Items from the break up to this one were placed on the old line and are placed again
            // from 0, the first without kern. With advances of 3, no spacing and a limit of 10, "a
            // bc" puts c at 9; 12 exceeds 10, so b moves to 0 and c to 3.
            for (std::size_t j = next; j < i; ++j) {
                if (items[j].skipped) {
                    xs[j] = pen;
                    continue;
                }
                xs[j] = pen + (last != none ? items[j].kern : 0.0f);
                pen = xs[j] + items[j].glyph.advance + spacing;
                last = j;
            }
            x = pen + (last != none ? item.kern : 0.0f);
        }
        xs[i] = x;
        pen = x + item.glyph.advance + spacing;
        last = i;
    }
    close(items.size());
    return spans;
}

// The font of a glyph's fontId along the chain that resolved it.
const Font* InChain(const Font& font, std::uint32_t id) {
    int depth = 0;
    for (const Font* link = &font; link != nullptr && depth < Font::maxFallbackDepth; link = link->fallback().get(), ++depth) {
        if (static_cast<std::uint32_t>(link->GetInstanceID()) == id) {
            return link;
        }
    }
    return nullptr;
}

std::vector<Item> Resolve(const std::vector<char32_t>& codePoints, const Font& font, int rasterSize, int outline,
                          GlyphAtlas& atlas, std::size_t& pending) {
    pending = 0;
    // Sized once and never grown, because previous points into its elements.
    std::vector<Item> items(codePoints.size());
    const GlyphAtlas::Glyph* previous = nullptr;
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        Item& item = items[i];
        const char32_t c = codePoints[i];
        item.codePoint = c;
        if (c == U'\n') {
            item.hardBreak = true;
            previous = nullptr;
            continue;
        }
        // previous is kept, so kerning reaches across a skipped character, just as Break ignores
        // it when placing the next item.
        if (IsSkipped(c)) {
            item.skipped = true;
            continue;
        }
        item.space = IsSpace(c);
        // A tab is measured as a single space; there are no tab stops.
        item.glyph = atlas.Get(font, rasterSize, c == U'\t' ? U' ' : c, 0);
        if (outline > 0 && !item.space) {
            item.outline = atlas.Get(font, rasterSize, c, outline);
        }
        // Counts occurrences rather than distinct glyphs, with fill and outline apart.
        pending += (item.glyph.pending ? 1 : 0) + (item.outline.pending ? 1 : 0);
        // Glyph indices mean something only within their own font, so a pair drawn from two fonts
        // gets no kern.
        if (previous != nullptr && previous->fontId == item.glyph.fontId && item.glyph.index != 0) {
            if (const Font* source = InChain(font, item.glyph.fontId)) {
                item.kern = source->Kerning(previous->index, item.glyph.index, rasterSize);
            }
        }
        previous = &item.glyph;
    }
    return items;
}

// Takes top measured downwards in label units and negates it for the mesh's upward y. A glyph 12
// high at scale 0.5 with top 4 spans y from -10 to -4. The atlas edge at glyph.y lands on the
// quad's bottom.
void AddQuad(TextMesh& mesh, const GlyphAtlas::Glyph& glyph, float x, float top, float scale, Vector2 texel,
             Color color) {
    const float x0 = x, x1 = x + static_cast<float>(glyph.width) * scale;
    const float y1 = -top, y0 = -top - static_cast<float>(glyph.height) * scale;
    const float u0 = static_cast<float>(glyph.x) * texel.x, u1 = static_cast<float>(glyph.x + glyph.width) * texel.x;
    const float v0 = static_cast<float>(glyph.y) * texel.y, v1 = static_cast<float>(glyph.y + glyph.height) * texel.y;
    mesh.verts.insert(mesh.verts.end(), {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
    mesh.uvs.insert(mesh.uvs.end(), {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    mesh.cols.insert(mesh.cols.end(), {color, color, color, color});
}

}  // namespace

TextMesh TextLayout::Layout(std::string_view text, const TextStyle& style, Vector2 region, TextOverflow overflow,
                            GlyphAtlas& atlas) {
    TextMesh mesh;
    std::vector<char32_t> codePoints = Utf8::Decode(text);
    if (style.modifier != TextModifier::None) {
        for (char32_t& c : codePoints) {
            c = style.modifier == TextModifier::ToUppercase ? ToUpper(c) : ToLower(c);
        }
    }
    mesh.codePointCount = codePoints.size();
    // Returns with only the code point count filled in. A positive font size also keeps the
    // divisions by rasterSize valid.
    if (style.font == nullptr || style.fontSize <= 0 || codePoints.empty()) {
        return mesh;
    }
    const int rasterSize = std::min(style.fontSize, Font::maxPixelSize);
    const bool outlined = style.effect == TextEffect::Outline || style.effect == TextEffect::Outline8;
    // An offset of (1.5, -2.4) strokes by 2, and one that rounds to 0 still strokes by 1. So
    // outline > 0 holds exactly for the outline effects, which the emit step relies on.
    const int outline =
        outlined ? std::clamp(static_cast<int>(std::lround(std::max(std::fabs(style.effectDistance.x),
                                                                      std::fabs(style.effectDistance.y)))),
                              1, Font::maxOutline)
                 : 0;

    // A glyph that fills the atlas starts it over and drops glyphs resolved before it; one more
    // pass resolves them again into the fresh atlas.
    const std::uint64_t resetsBefore = atlas.resetCount();
    std::vector<Item> items = Resolve(codePoints, *style.font, rasterSize, outline, atlas, mesh.pendingGlyphs);
    if (atlas.resetCount() != resetsBefore) {
        items = Resolve(codePoints, *style.font, rasterSize, outline, atlas, mesh.pendingGlyphs);
    }

    // A negative size counts as 0. When wrapping at width 0, each glyph with a positive advance
    // gets its own line.
    const float regionWidth = std::max(0.0f, region.x), regionHeight = std::max(0.0f, region.y);
    const bool wraps = overflow != TextOverflow::ResizeFreely;
    const float spacingY = static_cast<float>(style.spacingY);
    // Spacing goes between lines only: 3 lines of 20 with spacing 4 take 68.
    auto blockHeight = [&](std::size_t lines, float lineHeight) {
        return lines == 0 ? 0.0f : static_cast<float>(lines) * lineHeight + static_cast<float>(lines - 1) * spacingY;
    };

    std::vector<float> xs;
    // Limit and letter spacing are divided by the scale so that they come out in label units once
    // scaled back. At size 20 from a raster of 40, a region 100 wide allows 200 raster pixels.
    auto breakAt = [&](int size) {
        const float scale = static_cast<float>(size) / static_cast<float>(rasterSize);
        const float limit = wraps ? regionWidth / scale : std::numeric_limits<float>::infinity();
        return Break(items, limit, static_cast<float>(style.spacingX) / scale, xs);
    };

    int size = style.fontSize;
    std::vector<Span> spans = breakAt(size);
    if (overflow == TextOverflow::ShrinkContent) {
        // Width is tested even though lines wrap, since a single glyph can be wider than the
        // region.
        auto fits = [&](int candidate, const std::vector<Span>& lines) {
            const float scale = static_cast<float>(candidate) / static_cast<float>(rasterSize);
            float widest = 0;
            for (const Span& span : lines) {
                widest = std::max(widest, span.width * scale);
            }
            return (style.maxLineCount <= 0 || lines.size() <= static_cast<std::size_t>(style.maxLineCount)) &&
                   blockHeight(lines.size(), static_cast<float>(candidate)) <= regionHeight && widest <= regionWidth;
        };
        if (!fits(size, spans)) {
            // Fewer lines and narrower lines as the size falls, so the largest size that fits is
            // found by halving.
            int low = 1, high = size - 1, best = 1;
            while (low <= high) {
                const int middle = low + (high - low) / 2;
                if (fits(middle, breakAt(middle))) {
                    best = middle;
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            size = best;
            // The last size tried may not be the best one, so lines and pen positions are computed
            // again.
            spans = breakAt(size);
        }
    }
    const std::size_t lineCount = spans.size();
    std::size_t keep = lineCount;
    if (style.maxLineCount > 0) {
        keep = std::min(keep, static_cast<std::size_t>(style.maxLineCount));
    }
    if (overflow == TextOverflow::ClampContent) {
        // Drops whole lines, down to none if the region is lower than one. At size 20 with spacing
        // 4, a height of 50 keeps 2 lines (44) and not 3 (68).
        while (keep > 0 && blockHeight(keep, static_cast<float>(size)) > regionHeight) {
            --keep;
        }
    }
    spans.resize(keep);

    const float scale = static_cast<float>(size) / static_cast<float>(rasterSize);
    float widest = 0;
    for (const Span& span : spans) {
        widest = std::max(widest, span.width * scale);
    }
    mesh.finalFontSize = size;
    mesh.printedSize = {widest, blockHeight(spans.size(), static_cast<float>(size))};

    float factor = 0;
    switch (style.alignment) {
        case TextAlignment::Automatic: factor = std::clamp(style.pivotX, 0.0f, 1.0f); break;
        case TextAlignment::Left: factor = 0; break;
        case TextAlignment::Center: factor = 0.5f; break;
        case TextAlignment::Right: factor = 1; break;
    }
    // Without wrapping, lines align against the widest of them rather than the region.
    const float alignWidth = wraps ? regionWidth : widest;
    const float ascender = style.font->Ascender(rasterSize), descender = style.font->Descender(rasterSize);
    // Ascent and descent centred on the line, on a whole pixel.
    const float baseline = std::round((static_cast<float>(rasterSize) + ascender + descender) * 0.5f);
    const Vector2 texel{1.0f / static_cast<float>(atlas.texture()->width()),
                        1.0f / static_cast<float>(atlas.texture()->height())};
    Color effectColor = style.effectColor;
    // The effect fades along with the text.
    effectColor.a *= style.color.a;

    mesh.lines.reserve(spans.size());
    for (std::size_t l = 0; l < spans.size(); ++l) {
        const Span& span = spans[l];
        TextLine line;
        line.first = span.begin;
        line.count = span.end - span.begin;
        line.width = span.width * scale;
        line.x = std::round((alignWidth - line.width) * factor);
        line.top = static_cast<float>(l) * (static_cast<float>(size) + spacingY);
        line.baseline = line.top + baseline * scale;
        mesh.lines.push_back(line);
    }
    // With lines dropped, the count stops at the end of the last kept one, before its newline:
    // "ab\ncd" gives 2 with one line kept and 5 with both.
    mesh.printedCount = keep == lineCount ? items.size() : (spans.empty() ? 0 : spans.back().end);

    const std::size_t quadsPerGlyph = style.effect == TextEffect::None ? 1 : 2;
    mesh.verts.reserve(items.size() * 4 * quadsPerGlyph);
    mesh.uvs.reserve(items.size() * 4 * quadsPerGlyph);
    mesh.cols.reserve(items.size() * 4 * quadsPerGlyph);
    // Walks the kept lines once per pass. Spaces and glyphs of zero width add no quad, so vertex
    // counts cannot be derived from printedCount.
    auto emit = [&](bool effectPass) {
        for (const TextLine& line : mesh.lines) {
            for (std::size_t i = line.first; i < line.first + line.count; ++i) {
                const Item& item = items[i];
                if (item.space || item.skipped || item.hardBreak) {
                    continue;
                }
                const float pen = line.x + xs[i] * scale;
                if (!effectPass) {
                    if (item.glyph.width > 0) {
                        AddQuad(mesh, item.glyph, pen + static_cast<float>(item.glyph.left) * scale,
                                line.baseline - static_cast<float>(item.glyph.top) * scale, scale, texel, style.color);
                    }
                } else if (outline > 0) {
                    if (item.outline.width > 0) {
                        AddQuad(mesh, item.outline, pen + static_cast<float>(item.outline.left) * scale,
                                line.baseline - static_cast<float>(item.outline.top) * scale, scale, texel, effectColor);
                    }
                } else if (item.glyph.width > 0) {
                    // The shadow reuses the fill glyph. Its y offset is added before AddQuad
                    // negates, so a positive one moves it down.
                    AddQuad(mesh, item.glyph, pen + static_cast<float>(item.glyph.left) * scale + style.effectDistance.x,
                            line.baseline - static_cast<float>(item.glyph.top) * scale + style.effectDistance.y, scale,
                            texel, effectColor);
                }
            }
        }
    };
    if (style.effect != TextEffect::None) {
        emit(true);
        // Must be read between the two passes, when only effect quads are in the mesh.
        mesh.effectVertices = mesh.verts.size();
    }
    emit(false);
    return mesh;
}

}  // namespace Engine
