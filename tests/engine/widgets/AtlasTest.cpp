/*
 * Checks that sprites are packed onto a page correctly and that the resulting atlas reads back. A
 * table of inputs goes through AtlasPacker::Pack and is judged by geometry, not by exact
 * positions, and impossible inputs have to be refused. A folder build then takes the whole path:
 * PNG files and atlas.json go in, and the built page and JSON are loaded again through Texture2D
 * and UIAtlas. The last table feeds hand-written JSON to UIAtlas::FromJson and matches the logged
 * reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/widgets/AtlasPacker.h"
#include "engine/widgets/UIAtlas.h"
#include "support/TempDir.h"

using namespace Engine;

namespace {

struct PackCase {
    const char* name;
    std::vector<AtlasPackerInput> inputs;
    AtlasPackerSettings settings;
};

// Sizes come from a linear congruential generator, so a seed gives the same sprites on every run,
// and unsigned arithmetic makes the overflow a defined wrap. Widths fall in 1..60 and heights in
// 1..40, taken from different bits of v. With a 32-bit unsigned, seed 7 gives v = 3429651764
// first, so s0 is 38 by 31.
std::vector<AtlasPackerInput> Many(int count, int seed) {
    std::vector<AtlasPackerInput> inputs;
    unsigned v = static_cast<unsigned>(seed);
    for (int i = 0; i < count; ++i) {
        v = v * 1103515245u + 12345u;
        inputs.push_back({"s" + std::to_string(i), 1 + static_cast<int>((v >> 8) % 60), 1 + static_cast<int>((v >> 20) % 40)});
    }
    return inputs;
}

class AtlasPack : public ::testing::TestWithParam<PackCase> {};

// Every sprite on the page, none overlapping its neighbours' padding, and the same answer twice.
TEST_P(AtlasPack, PlacesWithoutOverlapWithinThePage) {
    const PackCase& c = GetParam();
    const AtlasPackerResult result = AtlasPacker::Pack(c.inputs, c.settings);
    ASSERT_TRUE(result.ok) << result.error;
    // Has to stop the test on a mismatch, because the loops below index placements by input
    // number.
    ASSERT_EQ(result.placements.size(), c.inputs.size());
    const int p = c.settings.padding;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        const RectInt& a = result.placements[i];
        EXPECT_EQ(a.width, c.inputs[i].width);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.xMax(), result.width);
        EXPECT_LE(a.yMax(), result.height);
        for (std::size_t j = i + 1; j < c.inputs.size(); ++j) {
            const RectInt& b = result.placements[j];
            // A gap of at least p along one axis is enough. With p = 2 and a.xMax() = 10, b.x = 12
            // passes, while b.x = 11 needs one of the other three sides to separate them.
            const bool apart = a.xMax() + p <= b.x || b.xMax() + p <= a.x || a.yMax() + p <= b.y || b.yMax() + p <= a.y;
            EXPECT_TRUE(apart) << c.inputs[i].name << " and " << c.inputs[j].name;
        }
    }
    if (c.settings.powerOfTwo) {
        // n & (n - 1) clears the lowest set bit, so only a power of two or zero gives 0: 64 & 63
        // is 0, but 96 & 95 is 64.
        EXPECT_EQ(result.width & (result.width - 1), 0);
        EXPECT_EQ(result.height & (result.height - 1), 0);
    }
    const AtlasPackerResult again = AtlasPacker::Pack(c.inputs, c.settings);
    EXPECT_EQ(again.placements, result.placements);
}

// Squares leaves no slack: four 32x32 sprites have exactly the area of a 64x64 page. Empty expects
// success with no placements, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasPack,
    ::testing::Values(PackCase{"One", {{"a", 10, 10}}, {}},
                      PackCase{"Squares", {{"a", 32, 32}, {"b", 32, 32}, {"c", 32, 32}, {"d", 32, 32}}, {0, 64, true}},
                      PackCase{"Mixed", Many(120, 7), {}},
                      PackCase{"NoPadding", Many(80, 3), {0, 2048, true}},
                      PackCase{"NotPowerOfTwo", Many(50, 11), {1, 1024, false}},
                      PackCase{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<PackCase>& row) { return std::string(row.param.name); });

TEST(AtlasPacker, RefusesWhatNoPageHolds) {
    const AtlasPackerResult tooBig = AtlasPacker::Pack(std::vector<AtlasPackerInput>{{"huge", 300, 10}}, {2, 256, true});
    EXPECT_FALSE(tooBig.ok);
    EXPECT_NE(tooBig.error.find("huge"), std::string::npos);
    // No sprite here exceeds 60 by 40, so the refusal is about the whole set, and no partial
    // placements may come back with it.
    const AtlasPackerResult tooMany = AtlasPacker::Pack(Many(400, 5), {2, 128, true});
    EXPECT_FALSE(tooMany.ok);
    EXPECT_TRUE(tooMany.placements.empty());
    const AtlasPackerResult negative = AtlasPacker::Pack(std::vector<AtlasPackerInput>{{"bad", -4, 10}}, {});
    EXPECT_FALSE(negative.ok);
}

// From a folder: trimmed padding, borders from atlas.json, and a page that reads back.
TEST(AtlasPacker, BuildsFromAFolder) {
    PlomTest::TempDir dir;
    // Writes a transparent PNG with an opaque block from (opaqueFrom, opaqueFrom) to the far
    // corner, so a value of 3 on a 10x10 image leaves 7x7 pixels to keep.
    const auto write = [&](const std::string& name, int w, int h, int opaqueFrom) {
        Image image{w, h, std::vector<Color32>(static_cast<std::size_t>(w) * h, Color32{0, 0, 0, 0})};
        for (int y = opaqueFrom; y < h; ++y) {
            for (int x = opaqueFrom; x < w; ++x) {
                image.pixels[static_cast<std::size_t>(y) * w + x] = {200, 10, 10, 255};
            }
        }
        std::string error;
        const auto png = ImageCodec::EncodePng(image, error);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the folder is read. Binary mode keeps newline translation out of the PNG bytes.
        std::ofstream(dir.Path() / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                 static_cast<std::streamsize>(png.size()));
    };
    write("icon.png", 10, 10, 3);
    write("button.png", 12, 12, 0);
    std::ofstream(dir.Path() / "atlas.json") << R"({"padding": 1, "borders": {"button": [4, 4, 4, 4]}})";
    BuiltAtlas built;
    std::string error;
    ASSERT_TRUE(AtlasPacker::BuildFromFolder(dir.Path().string(), "ui.png", built, error)) << error;
    EXPECT_EQ(built.sprites, 2);
    Image page;
    ASSERT_TRUE(ImageCodec::DecodePng(built.png, page, error));
    // The page has to be loaded before FromJson runs, since that call refuses sprites lying
    // outside the texture it is given.
    auto texture = MakeObject<Texture2D>(1, 1);
    ASSERT_TRUE(texture->LoadImage(built.png));
    std::shared_ptr<UIAtlas> atlas = UIAtlas::FromJson(built.json, texture);
    ASSERT_NE(atlas, nullptr);
    const UISpriteData* icon = atlas->GetSprite("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 7);
    EXPECT_EQ(icon->paddingLeft, 3);
    // The three transparent rows start at y = 0, so pixel row 0 counts as the bottom of the
    // sprite.
    EXPECT_EQ(icon->paddingBottom, 3);
    const UISpriteData* button = atlas->GetSprite("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width, 12);
    EXPECT_EQ(button->borderTop, 4);

    // Opening the stream again replaces the old settings. Borders of 8 and 8 need 16 pixels, but
    // the button has 12.
    std::ofstream(dir.Path() / "atlas.json") << R"({"borders": {"button": [8, 0, 8, 0]}})";
    EXPECT_FALSE(AtlasPacker::BuildFromFolder(dir.Path().string(), "ui.png", built, error));
    EXPECT_NE(error.find("does not fit"), std::string::npos);
    std::ofstream(dir.Path() / "broken.png") << "not a png";
    EXPECT_FALSE(AtlasPacker::BuildFromFolder(dir.Path().string(), "ui.png", built, error));
}

struct DocumentCase {
    const char* name;
    const char* json;
    const char* error;  // empty: accepted
};

class AtlasDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(AtlasDocument, ReadsOrRefusesWithAReason) {
    // Has to exist before FromJson is called so that it can catch the error logged there.
    LogCapture log;
    // The table depends on this size: Plain fills the page exactly, while OutsideThePage reaches x
    // = 30 + 8 = 38, past 32.
    auto page = MakeObject<Texture2D>(32, 16);
    std::shared_ptr<UIAtlas> atlas = UIAtlas::FromJson(GetParam().json, page, "doc");
    if (std::string(GetParam().error).empty()) {
        ASSERT_NE(atlas, nullptr);
        EXPECT_NE(atlas->GetSprite("a"), nullptr);
        EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
        EXPECT_EQ(atlas->texture(), page);
    } else {
        EXPECT_EQ(atlas, nullptr);
        EXPECT_TRUE(log.Contains(LogType::Error, GetParam().error)) << GetParam().name;
    }
}

// Each refused row expects a fragment of its own message. BadPixelSize carries a valid, empty
// sprite list, so only the pixel size can be at fault, and BorderWiderThanSprite asks for 5 + 5 =
// 10 pixels out of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasDocument,
    ::testing::Values(
        DocumentCase{"Plain", R"({"sprites": [{"name": "a", "x": 0, "y": 0, "width": 32, "height": 16}]})", ""},
        DocumentCase{"Sliced", R"({"sprites": [{"name": "a", "x": 2, "y": 2, "width": 8, "height": 8, "border": [2, 2, 2, 2]}]})", ""},
        DocumentCase{"NotJson", "{sprites", "not a JSON object"},
        DocumentCase{"NoSprites", R"({"page": "x.png"})", "no \"sprites\" array"},
        DocumentCase{"OutsideThePage", R"({"sprites": [{"name": "a", "x": 30, "y": 0, "width": 8, "height": 8}]})",
                     "lies outside the 32x16 page"},
        DocumentCase{"NegativeSize", R"({"sprites": [{"name": "a", "x": 0, "y": 0, "width": -8, "height": 8}]})",
                     "lies outside"},
        DocumentCase{"HugeNumber", R"({"sprites": [{"name": "a", "x": 0, "y": 0, "width": 1e30, "height": 8}]})",
                     "not a small whole number"},
        DocumentCase{"TextForNumber", R"({"sprites": [{"name": "a", "x": "0", "y": 0, "width": 8, "height": 8}]})",
                     "not a small whole number"},
        DocumentCase{"BorderWiderThanSprite",
                     R"({"sprites": [{"name": "a", "x": 0, "y": 0, "width": 8, "height": 8, "border": [5, 0, 5, 0]}]})",
                     "border wider than itself"},
        DocumentCase{"NamelessSprite", R"({"sprites": [{"x": 0}]})", "a sprite without a name"},
        DocumentCase{"BadPixelSize", R"({"pixelSize": 0, "sprites": []})", "\"pixelSize\" must be a positive number"}),
    [](const ::testing::TestParamInfo<DocumentCase>& row) { return std::string(row.param.name); });

}  // namespace
