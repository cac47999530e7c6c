#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

// A glyph's coverage bitmap, top row first, and where it sits against the pen (pixels).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;  // pen to the bitmap's left edge
    int top = 0;   // baseline up to the bitmap's top row
    float advance = 0;
    std::vector<std::uint8_t> coverage;
};

// A TrueType or OpenType face (a TTC's face by index) read from bytes it keeps. Glyphs are
// rasterised at whole pixel sizes; a font that lacks a code point hands it to its fallback, so
// labels in one font show text another font covers. An asset, shared through FromMemory. Main
// thread only (each font has its own FreeType library instance).
class Font : public Object {
public:
    static constexpr int maxPixelSize = 256;
    // Outline widths the rasteriser strokes, in pixels.
    static constexpr int maxOutline = 16;
    // Fonts along a fallback chain that are asked; a longer chain ends there.
    static constexpr int maxFallbackDepth = 8;

    ~Font() override;

    // Null and an error line when FreeType refuses the bytes or the face index.
    static std::shared_ptr<Font> FromMemory(std::string name, std::string bytes, int faceIndex = 0);

    const std::string& familyName() const { return family; }
    int faceCount() const { return faces; }

    // 0 when the face has no glyph for the code point.
    unsigned GlyphIndex(char32_t codePoint) const;
    // Ascender and descender (negative) for a pixel size, from the face's metrics.
    float Ascender(int pixelSize) const;
    float Descender(int pixelSize) const;
    // A glyph's advance in whole pixels at a pixel size, from the face's metrics without loading
    // the glyph, so text measures the same before and after its glyphs are rasterised.
    float Advance(unsigned index, int pixelSize) const;
    // Kerning between two glyph indices in pixels at a pixel size (0 without a kerning table).
    float Kerning(unsigned left, unsigned right, int pixelSize) const;
    // Renders glyph `index` at `pixelSize` (1..maxPixelSize), stroked outward by `outline` pixels
    // when above 0, with light hinting when `hinted`. False (out cleared) when FreeType cannot
    // load or render it.
    [[nodiscard]] bool Rasterize(unsigned index, int pixelSize, int outline, GlyphBitmap& out,
                                 bool hinted = true) const;

    // Where code points this font lacks are looked up next; a chain that would loop back to this
    // font is refused with an error line.
    const std::shared_ptr<Font>& fallback() const { return fallbackFont; }
    bool SetFallback(std::shared_ptr<Font> font);
    // Changes whenever a font along this font's fallback chain gets another fallback, so glyphs
    // cached for the old chain are never taken for the new one.
    std::uint32_t chainKey() const;

private:
    struct Impl;
    Font(std::string name, std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl;
    std::string family;
    int faces = 0;
    std::shared_ptr<Font> fallbackFont;
    std::uint32_t fallbackSerial = 0;
};

}  // namespace Engine
