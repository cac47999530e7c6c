/*
 * Caches rasterised glyphs in one texture and hands out their metrics and positions. `Get` finds
 * the font in the fallback chain that has the code point, measures the glyph, asks `TakeBudget`
 * whether it may be rasterised in this frame, and passes the bitmap to `Store`. `Store` looks for
 * room with `Place`, enlarges the texture with `Grow` while that is allowed, and otherwise empties
 * the atlas with `Clear`. The skyline and the texture must change together, since `Place` trusts
 * the skyline to span the texture's whole width.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture2D.h"
#include "engine/scene/Time.h"
#include "engine/text/Font.h"

namespace Engine {

namespace {

// Transparent texels between glyphs, so filtering at a scaled quad's edge never reads a neighbour.
constexpr int padding = 1;

// The box drawn for a code point no font has: a hollow rectangle a little narrower than an em.
void DrawBox(int pixelSize, int outline, GlyphBitmap& out) {
    // At size 32 without outline the box is 16 x 22 with walls of 2. An outline of 2 makes it 20 x
    // 26 with walls of 4, so the hollow stays 12 wide and the box grows outward only.
    const int stroke = std::max(1, pixelSize / 16) + outline;
    const int width = std::max(3, pixelSize / 2) + 2 * outline;
    const int height = std::max(3, pixelSize * 7 / 10) + 2 * outline;
    out = {};
    out.width = width;
    out.height = height;
    out.left = std::max(1, pixelSize / 16) - outline;
    // The box stands on the baseline, with only the outline reaching below it.
    out.top = height - outline;
    // The same 0.6 em as in `Get`, so a pending box takes as much room as a drawn one.
    out.advance = std::round(static_cast<float>(pixelSize) * 0.6f);
    out.coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < stroke || y < stroke || x >= width - stroke || y >= height - stroke) {
                out.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 255;
            }
        }
    }
}

}  // namespace

std::size_t GlyphAtlas::KeyHash::operator()(const Key& key) const noexcept {
    // Multiplying the chain key keeps it from simply cancelling against the font id. Equality
    // compares the whole key, so a collision costs time and not correctness.
    std::uint64_t h = (static_cast<std::uint64_t>(key.font ^ (key.chain * 0x85EBCA6Bu)) << 32) ^ key.codePoint;
    h ^= (static_cast<std::uint64_t>(key.size) << 21) ^ (static_cast<std::uint64_t>(key.outline) << 50);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

GlyphAtlas::GlyphAtlas(int initialSize, int maxSizeValue)
    : atlasTexture(MakeObject<Texture2D>(std::max(16, initialSize), std::max(16, initialSize), "Glyph Atlas")),
      maxSize(std::max(maxSizeValue, std::max(16, initialSize))) {
    atlasTexture->filterMode = FilterMode::Bilinear;
    // One segment at height 0 across the full width is the empty skyline. Segments stay sorted by
    // x and leave no gaps.
    skyline.push_back({0, 0, atlasTexture->width()});
}

GlyphAtlas::~GlyphAtlas() = default;

GlyphAtlas& GlyphAtlas::Shared() {
    static std::unique_ptr<GlyphAtlas> shared;
    if (!shared) {
        shared = std::make_unique<GlyphAtlas>();
        // Only the shared atlas gets a limit here; others rasterise without one until told
        // otherwise.
        shared->SetFrameBudget(sharedFrameBudget);
    }
    return *shared;
}

void GlyphAtlas::ResetShared() {
    Shared().Clear();
}

void GlyphAtlas::Clear() {
    glyphs.clear();
    // The texture keeps the size it has grown to, so the skyline restarts at the present width.
    skyline.assign(1, {0, 0, atlasTexture->width()});
    atlasTexture->Reinitialize(atlasTexture->width(), atlasTexture->height());
    atlasTexture->Apply();
    ++resets;
    spent = 0;
    // No frame is on record after this, so the next budget request starts a fresh count.
    budgetFrame = -1;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(const Font& font, int pixelSize, char32_t codePoint, int outline) {
    // Clamping comes before the key is built, so size 300 shares the entry of 256 and the values
    // fit the key's 16-bit fields.
    pixelSize = std::clamp(pixelSize, 1, Font::maxPixelSize);
    outline = std::clamp(outline, 0, Font::maxOutline);
    const Key key{static_cast<std::uint32_t>(font.GetInstanceID()), font.chainKey(), static_cast<std::uint32_t>(codePoint),
                  static_cast<std::uint16_t>(pixelSize), static_cast<std::uint16_t>(outline)};
    auto found = glyphs.find(key);
    // A pending entry is not a hit: it goes through the whole path again until the budget lets it
    // be made.
    if (found != glyphs.end() && !found->second.pending) {
        return found->second;
    }
    // The font along the chain that has the code point; none: the box.
    const Font* source = &font;
    unsigned index = 0;
    for (int depth = 0; source != nullptr && depth < Font::maxFallbackDepth; ++depth, source = source->fallback().get()) {
        if ((index = source->GlyphIndex(codePoint)) != 0) {
            break;
        }
    }
    // The walk may have ended on null, so the box is credited to the font that was asked for.
    if (index == 0) {
        source = &font;
    }
    Glyph glyph;
    glyph.fontId = static_cast<std::uint32_t>(source->GetInstanceID());
    glyph.index = index;
    // Measured before the budget is asked, so a pending glyph already has an advance to lay text
    // out with.
    glyph.advance = index != 0 ? source->Advance(index, pixelSize) : std::round(static_cast<float>(pixelSize) * 0.6f);
    if (!TakeBudget(pixelSize)) {
        glyph.pending = true;
        // The entry is overwritten under the same key once the glyph is made, so a reference to it
        // sees the finished glyph.
        return glyphs.insert_or_assign(key, glyph).first->second;
    }
    GlyphBitmap bitmap;
    // Hinting sharpens Latin stems at small sizes; ideographs gain little from it and autohinting
    // them doubles what rasterising costs.
    const bool hinted = codePoint < 0x2E80;
    // A glyph that the font has but cannot render gets the box too, with the box's advance and
    // index 0 in place of the font's.
    if (index == 0 || !source->Rasterize(index, pixelSize, outline, bitmap, hinted)) {
        DrawBox(pixelSize, outline, bitmap);
        glyph.index = 0;
        glyph.fontId = key.font;
        glyph.advance = bitmap.advance;
    }
    glyph.left = static_cast<std::int16_t>(bitmap.left);
    glyph.top = static_cast<std::int16_t>(bitmap.top);
    // A glyph without ink, such as a space, takes no room in the texture but is still cached.
    if (bitmap.width > 0 && bitmap.height > 0) {
        Store(glyph, bitmap.width, bitmap.height, bitmap.coverage);
    }
    // Store may have started the atlas over, which is fine: this glyph is entered afterwards.
    return glyphs.insert_or_assign(key, glyph).first->second;
}

bool GlyphAtlas::TakeBudget(int pixelSize) {
    if (budget <= 0) {
        return true;
    }
    const int frame = Time::frameCount();
    // The count starts again when the frame number changes; nothing has to be called at the start
    // of a frame.
    if (frame != budgetFrame) {
        budgetFrame = frame;
        spent = 0;
    }
    const std::int64_t cost = static_cast<std::int64_t>(pixelSize) * pixelSize;
    // The first glyph of a frame passes whatever it costs, or one above the whole budget would
    // stay pending forever. With a budget of 1000, a 64-pixel glyph costs 4096 and is made only
    // when nothing was spent before it.
    if (spent > 0 && spent + cost > budget) {
        return false;
    }
    spent += cost;
    return true;
}

void GlyphAtlas::Store(Glyph& glyph, int width, int height, const std::vector<std::uint8_t>& coverage) {
    // This also makes the loop below end: whatever passes fits an empty texture of the full size.
    if (width + padding > maxSize || height + padding > maxSize) {
        return;  // larger than the whole atlas: drawn as nothing
    }
    RectInt place;
    // Growing comes first because it keeps the cached glyphs; only at full size is everything
    // dropped, after which the next try succeeds.
    while (!Place(width + padding, height + padding, place)) {
        if (!Grow()) {
            Clear();
        }
    }
    // The position excludes the padding, which lies to the right of the glyph and above it.
    glyph.x = static_cast<std::uint16_t>(place.x);
    glyph.y = static_cast<std::uint16_t>(place.y);
    glyph.width = static_cast<std::uint16_t>(width);
    glyph.height = static_cast<std::uint16_t>(height);
    Color32* texels = atlasTexture->data();
    const std::size_t stride = static_cast<std::size_t>(atlasTexture->width());
    for (int row = 0; row < height; ++row) {
        // Coverage starts at the top row and the texture at the bottom: at y 10 and height 20, row
        // 0 goes to texture row 29.
        Color32* line = texels + static_cast<std::size_t>(place.y + height - 1 - row) * stride + static_cast<std::size_t>(place.x);
        const std::uint8_t* source = coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            line[x] = Color32{255, 255, 255, source[x]};
        }
    }
    atlasTexture->Apply();
}

// Bottom-left skyline: the lowest top edge wins, then the leftmost.
bool GlyphAtlas::Place(int width, int height, RectInt& out) {
    const int atlasWidth = atlasTexture->width(), atlasHeight = atlasTexture->height();
    int bestIndex = -1, bestY = atlasHeight + 1, bestX = 0;
    for (std::size_t i = 0; i < skyline.size(); ++i) {
        const int x = skyline[i].x;
        // Segments run left to right, so once one start is too far right the later ones are too.
        if (x + width > atlasWidth) {
            break;
        }
        // The rectangle rests on the highest segment beneath it. Over segments 0..20 at height 10
        // and 20..50 at height 4, a width of 25 rests at 10 from x = 0 but at 4 from x = 20, so
        // the second wins.
        int y = 0;
        for (std::size_t j = i; j < skyline.size() && skyline[j].x < x + width; ++j) {
            y = std::max(y, skyline[j].y);
        }
        if (y + height <= atlasHeight && y < bestY) {
            bestIndex = static_cast<int>(i);
            bestY = y;
            bestX = x;
        }
    }
    if (bestIndex < 0) {
        return false;
    }
    // The new segment replaces what it covers; a partly covered segment keeps its right part.
    const Segment added{bestX, bestY + height, width};
    // In that example the new segment spans 20..45, and the old one shrinks to 45..50 at height 4.
    std::size_t i = static_cast<std::size_t>(bestIndex);
    int right = bestX + width;
    while (i < skyline.size() && skyline[i].x < right) {
        const int end = skyline[i].x + skyline[i].width;
        if (end <= right) {
            skyline.erase(skyline.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            skyline[i].width = end - right;
            skyline[i].x = right;
            break;
        }
    }
    // Only segments from `bestIndex` on were removed, so the index still marks the right place in
    // the order.
    skyline.insert(skyline.begin() + bestIndex, added);
    // Neighbours of equal height become one. `k` stays put after a merge so that a longer run
    // collapses as well.
    for (std::size_t k = 0; k + 1 < skyline.size();) {
        if (skyline[k].y == skyline[k + 1].y) {
            skyline[k].width += skyline[k + 1].width;
            skyline.erase(skyline.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        } else {
            ++k;
        }
    }
    out = {bestX, bestY, width, height};
    return true;
}

bool GlyphAtlas::Grow() {
    const int width = atlasTexture->width(), height = atlasTexture->height();
    if (width >= maxSize && height >= maxSize) {
        return false;
    }
    // The shorter side doubles, width first when equal: 256 x 256 becomes 512 x 256, then 512 x
    // 512.
    const bool taller = height < width || width >= maxSize;
    const int newWidth = taller ? width : std::min(width * 2, maxSize);
    const int newHeight = taller ? std::min(height * 2, maxSize) : height;
    // The pixels are saved before the texture is resized and put back at the same corner, so the
    // glyphs' stored positions stay valid.
    const std::vector<Color32> old = atlasTexture->GetPixels32();
    atlasTexture->Reinitialize(newWidth, newHeight);
    (void)atlasTexture->SetPixels32(RectInt{0, 0, width, height}, old);
    atlasTexture->Apply();
    // New width adds untouched ground at height 0. New height needs no change here, because
    // `Place` reads the texture's height on each call.
    if (newWidth > width) {
        skyline.push_back({width, 0, newWidth - width});
    }
    ++grows;
    return true;
}

}  // namespace Engine
