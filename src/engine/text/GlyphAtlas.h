#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Rect.h"

namespace Engine {

class Font;
class Texture2D;

// The glyphs every label draws, rasterised once into one shared texture (white, coverage in
// alpha) so labels of any font batch into one draw call. Keyed by (font, pixel size, code point,
// outline); a code point the font lacks is taken from its fallback chain, and a box stands for
// one that no font has. A skyline packer places glyphs; a full texture doubles up to maxSize,
// keeping every glyph's pixels (UVs change: see growCount), and a full texture at maxSize starts
// over empty (see resetCount). With a frame budget, rasterising stops for the frame once the
// budget is spent: later glyphs come back pending (measured, not drawn) and are made in the
// frames after, so a screen full of new text never holds one frame for long. Main thread only.
class GlyphAtlas {
public:
    // Where a glyph sits, in pixels of the raster size it was made at.
    struct Glyph {
        float advance = 0;
        std::int16_t left = 0, top = 0;          // pen to bitmap, baseline to top row
        std::uint16_t width = 0, height = 0;     // 0 for a glyph that draws nothing
        std::uint16_t x = 0, y = 0;              // bitmap in the texture (rows from the bottom)
        std::uint32_t fontId = 0;                // instance id of the font it came from, for kerning
        unsigned index = 0;                      // glyph index in that font, 0 for the box
        bool pending = false;                    // measured, not rasterised yet (frame budget)
    };

    // 2048 square (16 MB of RGBA) holds about 6,000 ideographs at 24 px.
    explicit GlyphAtlas(int initialSize = 256, int maxSize = 2048);

    // Glyph pixels (pixel size squared per glyph) rasterised per frame, frames told apart by
    // Time::frameCount; 0, the default, means no limit. The first glyph of a frame is always made.
    void SetFrameBudget(std::int64_t pixels) { budget = pixels; }
    std::int64_t frameBudget() const { return budget; }
    // What the shared atlas allows: 128 glyphs of 24 pixels, about 1 to 2 ms of ideographs.
    static constexpr std::int64_t sharedFrameBudget = 128 * 24 * 24;
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph for a code point at a pixel size (1..Font::maxPixelSize) with an outline (0..
    // Font::maxOutline). The reference lasts until the next Clear or reset.
    const Glyph& Get(const Font& font, int pixelSize, char32_t codePoint, int outline = 0);

    const std::shared_ptr<Texture2D>& texture() const { return atlasTexture; }
    std::size_t glyphCount() const { return glyphs.size(); }
    // Bumped whenever the texture's size changed, so laid-out UVs are stale.
    std::uint64_t growCount() const { return grows; }
    // Bumped whenever the atlas started over, so laid-out glyph positions are stale too.
    std::uint64_t resetCount() const { return resets; }
    void Clear();

    // The atlas labels use. ResetShared empties it and its frame budget (the process reset).
    static GlyphAtlas& Shared();
    static void ResetShared();

private:
    struct Key {
        std::uint32_t font;
        std::uint32_t chain;
        std::uint32_t codePoint;
        std::uint16_t size;
        std::uint16_t outline;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Segment {
        int x, y, width;
    };

    bool TakeBudget(int pixelSize);
    bool Place(int width, int height, RectInt& out);
    bool Grow();
    void Store(Glyph& glyph, int width, int height, const std::vector<std::uint8_t>& coverage);

    std::shared_ptr<Texture2D> atlasTexture;
    int maxSize;
    std::unordered_map<Key, Glyph, KeyHash> glyphs;
    // The skyline: the top of the used area, left to right, covering the texture's width.
    std::vector<Segment> skyline;
    std::uint64_t grows = 0;
    std::uint64_t resets = 0;
    std::int64_t budget = 0;
    std::int64_t spent = 0;
    int budgetFrame = -1;
};

}  // namespace Engine
