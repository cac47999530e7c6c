#include "engine/text/GlyphAtlas.h"

#include <gtest/gtest.h>

#include "TextFixtures.h"
#include <algorithm>

#include "engine/render/Texture2D.h"
#include "engine/scene/Time.h"
#include "engine/text/Font.h"

using namespace Engine;
using namespace TextFixtures;

namespace {

// The sum of a glyph's alpha in the texture: it moves or vanishes when pixels are lost.
int Coverage(const GlyphAtlas& atlas, const GlyphAtlas::Glyph& glyph) {
    int sum = 0;
    for (int y = glyph.y; y < glyph.y + glyph.height; ++y) {
        for (int x = glyph.x; x < glyph.x + glyph.width; ++x) {
            sum += atlas.texture()->GetPixel(x, y).a;
        }
    }
    return sum;
}

bool Overlap(const GlyphAtlas::Glyph& a, const GlyphAtlas::Glyph& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// A glyph is rasterised once per key; size and outline make different keys.
TEST(GlyphAtlas, RasterisesEachKeyOnce) {
    GlyphAtlas atlas;
    const GlyphAtlas::Glyph first = atlas.Get(*Latin(), 20, U'g');
    const GlyphAtlas::Glyph again = atlas.Get(*Latin(), 20, U'g');
    EXPECT_EQ(atlas.glyphCount(), 1u);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);
    atlas.Get(*Latin(), 21, U'g');
    atlas.Get(*Latin(), 20, U'g', 2);
    EXPECT_EQ(atlas.glyphCount(), 3u);
    EXPECT_GT(Coverage(atlas, first), 0);
}

// A full atlas doubles and keeps every glyph's pixels where they were; packed glyphs never overlap.
TEST(GlyphAtlas, GrowsKeepingGlyphs) {
    GlyphAtlas atlas(32, 1024);
    const GlyphAtlas::Glyph first = atlas.Get(*Latin(), 24, U'W');
    const int before = Coverage(atlas, first);
    std::vector<GlyphAtlas::Glyph> placed{first};
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        placed.push_back(atlas.Get(*Latin(), 24, c));
    }
    EXPECT_GT(atlas.growCount(), 0u);
    EXPECT_EQ(atlas.resetCount(), 0u);
    EXPECT_EQ(Coverage(atlas, first), before);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (placed[i].width > 0 && placed[j].width > 0) {
                EXPECT_FALSE(Overlap(placed[i], placed[j])) << i << " " << j;
            }
        }
    }
}

// At its largest size a full atlas starts over rather than failing or growing without end.
TEST(GlyphAtlas, StartsOverWhenFullAtMaximumSize) {
    GlyphAtlas atlas(64, 128);
    for (char32_t c = 0x4E00; c < 0x4E00 + 200; ++c) {
        const GlyphAtlas::Glyph& glyph = atlas.Get(*Cjk(), 40, c);
        EXPECT_LE(glyph.x + glyph.width, atlas.texture()->width());
    }
    EXPECT_GT(atlas.resetCount(), 0u);
    EXPECT_EQ(atlas.texture()->width(), 128);
    // A glyph larger than the whole atlas is kept as metrics only.
    const GlyphAtlas::Glyph& huge = atlas.Get(*Cjk(), 256, U'国');
    EXPECT_EQ(huge.width, 0);
    EXPECT_GT(huge.advance, 200.0f);
}

// A code point the font lacks comes from its fallback; one that no font has becomes a box.
TEST(GlyphAtlas, FallsBackThenDrawsABox) {
    GlyphAtlas atlas;
    const GlyphAtlas::Glyph latin = atlas.Get(*Latin(), 20, U'A');
    const GlyphAtlas::Glyph cjk = atlas.Get(*Latin(), 20, U'中');
    const GlyphAtlas::Glyph box = atlas.Get(*Latin(), 20, U'\U0001F9FF');
    EXPECT_EQ(latin.fontId, static_cast<std::uint32_t>(Latin()->GetInstanceID()));
    EXPECT_EQ(cjk.fontId, static_cast<std::uint32_t>(Cjk()->GetInstanceID()));
    EXPECT_EQ(box.index, 0u);
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.advance, 0.0f);
    EXPECT_GT(Coverage(atlas, box), 0);
}

// Glyphs cached before a font's fallback changed are not taken for the new chain, and the old
// fallback may be freed meanwhile.
TEST(GlyphAtlas, AFallbackChangeTakesEffect) {
    GlyphAtlas atlas;
    auto own = Font::FromMemory("own", ReadFile(latinPath));
    auto first = Font::FromMemory("first", ReadFile(latinPath));
    own->SetFallback(first);
    EXPECT_EQ(atlas.Get(*own, 20, U'中').index, 0u);
    first.reset();
    own->SetFallback(Cjk());
    EXPECT_EQ(atlas.Get(*own, 20, U'中').fontId, static_cast<std::uint32_t>(Cjk()->GetInstanceID()));
    EXPECT_EQ(atlas.Get(*own, 20, U'A').fontId, static_cast<std::uint32_t>(own->GetInstanceID()));
}

// With a frame budget, glyphs past it come back measured but pending and are made in the next
// frames; the advance never changes, so text laid out early keeps its shape.
TEST(GlyphAtlas, FrameBudgetDefersGlyphsToLaterFrames) {
    GlyphAtlas atlas;
    atlas.SetFrameBudget(24 * 24 * 10);
    Time::BeginFrame(1.0 / 60);
    std::vector<GlyphAtlas::Glyph> first;
    for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) {
        first.push_back(atlas.Get(*Cjk(), 24, c));
    }
    const auto pending = std::count_if(first.begin(), first.end(), [](const auto& g) { return g.pending; });
    EXPECT_EQ(pending, 15);
    EXPECT_FALSE(first[9].pending);
    EXPECT_EQ(first[10].width, 0);
    for (int frame = 0; frame < 2; ++frame) {
        Time::BeginFrame(1.0 / 60);
        for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) {
            atlas.Get(*Cjk(), 24, c);
        }
    }
    for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) {
        const GlyphAtlas::Glyph& done = atlas.Get(*Cjk(), 24, c);
        EXPECT_FALSE(done.pending);
        EXPECT_GT(done.width, 0);
        EXPECT_EQ(done.advance, first[c - 0x4E00].advance);
    }
    // One glyph larger than the whole budget is still made, alone in its frame.
    Time::BeginFrame(1.0 / 60);
    EXPECT_FALSE(atlas.Get(*Cjk(), 200, U'大').pending);
    EXPECT_TRUE(atlas.Get(*Cjk(), 200, U'小').pending);
    Time::Reset();
}
