/*
 * Checks the skeleton JSON reader and the atlas parser, both on text that should load and on text
 * that should be refused. Good input is judged by the fields of the data that comes back, bad
 * input by a null result together with the logged error. The refusals are mostly table-driven: a
 * row supplies a fragment of text and the expected message, and a shared test body wraps the
 * fragment, reads it and compares. Each log capture is created before the read whose messages it
 * examines.
 */
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include "SkeletonFixtures.h"
#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

// Adds nothing to ProcessTest; the parameterised suites below derive from it too, so they share
// the same set-up.
class SkeletonJsonTest : public PlomTest::ProcessTest {};

// A 3.8 export reads whole: bones with parents and modes, slots in setup order with colours
// and blend modes, skins, attachments bound to their regions, events and animations.
TEST_F(SkeletonJsonTest, ReadsAnExportWithItsAtlas) {
    auto asset = SkeletonFixtures::DataAsset(0.5f);
    auto data = asset->GetSkeletonData(false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->version, "3.8.99");
    ASSERT_EQ(data->bones.size(), 4u);
    // Parents are stored as indices into the bone list: bone 2 is "arm" and its parent, 1, is
    // "body".
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(data->bones[2].x, 8.0f);  // scaled by 0.5
    ASSERT_EQ(data->slots.size(), 4u);
    EXPECT_EQ(data->slots[2].blendMode, BlendMode::Additive);
    // The slot colour ends in hex 80, which is 128 of 255.
    EXPECT_NEAR(data->slots[2].color.a, 128 / 255.0f, 1e-6);
    // The dark colour in the fixture is black, so the flag has to come from the key being present,
    // not from a non-zero colour.
    EXPECT_TRUE(data->slots[3].hasDarkColor);
    ASSERT_NE(data->defaultSkin, nullptr);
    // Attachments are looked up by slot index and name. The cast gives null both for a missing
    // attachment and for one of the wrong type, so the assertion below covers both.
    auto* arm = dynamic_cast<RegionAttachment*>(data->defaultSkin->GetAttachment(1, "arm"));
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(arm->region, nullptr);
    // The turn is stated only in the atlas text, so seeing it here shows that the attachment was
    // bound to its atlas region.
    EXPECT_TRUE(arm->region->rotate);
    auto* shield = dynamic_cast<MeshAttachment*>(data->defaultSkin->GetAttachment(3, "shield"));
    ASSERT_NE(shield, nullptr);
    // The length counts floats, not vertices: four corners of x and y make 8.
    EXPECT_EQ(shield->worldVerticesLength, 8);
    EXPECT_EQ(shield->triangles.size(), 6u);
    ASSERT_NE(data->FindEvent("step"), nullptr);
    // 7 is the event's own default; the key in "walk" carries 3, which must not overwrite it.
    EXPECT_EQ(data->FindEvent("step")->intValue, 7);
    ASSERT_NE(data->FindAnimation("idle"), nullptr);
    EXPECT_FLOAT_EQ(data->FindAnimation("idle")->duration, 1.0f);
    EXPECT_NE(data->FindSkin("alt"), nullptr);
}

// Weighted meshes keep bone counts apart from the weights; a linked mesh takes its parent's
// geometry and deform keys.
TEST_F(SkeletonJsonTest, ReadsWeightedAndLinkedMeshes) {
    // Six uv numbers mean three vertices, yet "vertices" holds 19 numbers instead of 6, which
    // marks the mesh as weighted. Each vertex is a bone count followed by bone index, x, y and
    // weight for each bone. The middle one reads 2, then (0, 20, 0, 0.5) and (1, 5, 5, 0.5).
    const std::string json = R"({"skeleton": {"spine": "3.8.75"},
      "bones": [{"name": "root"}, {"name": "a", "parent": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {
        "m": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
              "vertices": [1, 0, 10, 0, 1, 2, 0, 20, 0, 0.5, 1, 5, 5, 0.5, 1, 1, 0, 30, 1]},
        "l": {"type": "linkedmesh", "parent": "m"}}}}],
      "animations": {"d": {"deform": {"default": {"s": {"m": [{"time": 0, "vertices": [1, 1]}, {"time": 1}]}}}}}})";
    // No atlas is given here, and the meshes still read without one.
    auto data = SkeletonJson().Read(json, "weighted");
    ASSERT_NE(data, nullptr);
    auto* mesh = dynamic_cast<MeshAttachment*>(data->defaultSkin->GetAttachment(0, "m"));
    ASSERT_NE(mesh, nullptr);
    // Counts and bone indices stay in file order: one bone (0), two bones (0 and 1), one bone (1).
    EXPECT_EQ(mesh->bones, (std::vector<int>{1, 0, 2, 0, 1, 1, 1}));
    // Four bone influences in total, each with x, y and weight, make 12 floats.
    EXPECT_EQ(mesh->vertices.size(), 12u);
    auto* linked = dynamic_cast<MeshAttachment*>(data->defaultSkin->GetAttachment(0, "l"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->parentMesh.get(), mesh);
    // Deform keys are matched by this pointer, so keys written for "m" also move the linked mesh.
    EXPECT_EQ(linked->deformAttachment, mesh);
    EXPECT_EQ(linked->triangles, mesh->triangles);
}

// The header is the JSON value put after the "skeleton" key, and the error is the complete log
// line.
struct VersionCase {
    const char* name;
    const char* header;
    const char* error;  // nullptr: read
};

// The base is already a gtest fixture, so the parameter comes in through WithParamInterface rather
// than TestWithParam, which would bring in a second Test base.
class SkeletonJsonVersion : public SkeletonJsonTest, public ::testing::WithParamInterface<VersionCase> {};

// Only 3.8 exports are read; every other version is refused with a line naming it.
TEST_P(SkeletonJsonVersion, RefusesOtherVersionsByName) {
    const VersionCase& c = GetParam();
    LogCapture log;
    // The single root bone completes the document, leaving the version as the thing under test.
    auto data = SkeletonJson().Read(std::string(R"({"skeleton": )") + c.header + R"(, "bones": [{"name": "root"}]})", "v");
    if (c.error == nullptr) {
        EXPECT_NE(data, nullptr);
        EXPECT_TRUE(log.Texts(LogType::Error).empty());
    } else {
        EXPECT_EQ(data, nullptr);
        // Comparing the whole list checks the count as well as the text: a second error line would
        // fail the test.
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.error});
    }
}

// "LooksAlike" catches a plain prefix check, since "3.80" begins with "3.8" but has minor version
// 80. A version written as a JSON number is reported as "none", just like a missing one.
const VersionCase versionCases[] = {
    {"Patch", R"({"spine": "3.8.99"})", nullptr},
    {"Bare", R"({"spine": "3.8"})", nullptr},
    {"Newer", R"({"spine": "4.1.17"})",
     "SkeletonJson: v: skeleton version \"4.1.17\" is not supported: only 3.8 exports are read"},
    {"Older", R"({"spine": "3.7.94"})",
     "SkeletonJson: v: skeleton version \"3.7.94\" is not supported: only 3.8 exports are read"},
    {"LooksAlike", R"({"spine": "3.80"})",
     "SkeletonJson: v: skeleton version \"3.80\" is not supported: only 3.8 exports are read"},
    {"Missing", R"({"hash": "x"})",
     "SkeletonJson: v: skeleton version \"none\" is not supported: only 3.8 exports are read"},
    {"NumberVersion", R"({"spine": 3.8})",
     "SkeletonJson: v: skeleton version \"none\" is not supported: only 3.8 exports are read"},
};
// The row name becomes part of the test name, so gtest needs it to be unique within the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Versions, SkeletonJsonVersion, ::testing::ValuesIn(versionCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The body holds further top-level members without the closing brace, which the test adds; the
// error leaves out the prefix that names the reader and the file.
struct HostileCase {
    const char* name;
    const char* body;  // after the header
    const char* error;
};

class SkeletonJsonHostile : public SkeletonJsonTest, public ::testing::WithParamInterface<HostileCase> {};

// Files that do not hold together are refused with one line, never read half or crash.
TEST_P(SkeletonJsonHostile, RefusesWithOneLine) {
    const HostileCase& c = GetParam();
    LogCapture log;
    // 3.8.1 passes the version check, so a refusal has to come from the row's body.
    auto data = SkeletonJson().Read(std::string(R"({"skeleton": {"spine": "3.8.1"}, )") + c.body + "}", "h");
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{std::string("SkeletonJson: h: ") + c.error});
}

// Most rows break one rule in an otherwise well-formed document. In "TriangleOutside" three
// vertices allow indices 0 to 2 and the triangle names 3; in "WeightOfNoBone" a weight names bone
// 5 where bone 0 is the only one. "DrawOrderPastEnd" moves the sole slot by 4 places. In
// "HugeNumber" 1e300 is a valid double but far beyond a float's largest value, about 3.4e38.
const HostileCase hostileCases[] = {
    {"TextForNumber", R"("bones": [{"name": "root", "x": "12"}])", "\"x\" must be a number"},
    {"ParentAfterChild", R"("bones": [{"name": "root"}, {"name": "a", "parent": "b"}, {"name": "b", "parent": "root"}])",
     "bone \"a\": parent \"b\" is not listed before it"},
    {"SecondRoot", R"("bones": [{"name": "root"}, {"name": "other"}])", "bone \"other\" has no parent: only the first bone is a root"},
    {"SlotOfNoBone", R"("bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}])",
     "slot \"s\": no bone named \"nope\""},
    {"TriangleOutside",
     R"("bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "uvs": [0,0,1,0,1,1], "triangles": [0,1,3], "vertices": [0,0,1,0,1,1]}}}}])",
     "attachment \"m\": a triangle names a vertex that does not exist"},
    {"WeightOfNoBone",
     R"("bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "uvs": [0,0,1,0,1,1], "triangles": [0,1,2], "vertices": [1, 5, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1]}}}}])",
     "attachment \"m\": a weight names a bone that does not exist"},
    {"SkinsAsObject", R"("bones": [{"name": "root"}], "skins": {"default": {}})", "\"skins\" must be an array"},
    {"KeysBackwards",
     R"("bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [{"time": 1}, {"time": 0.5}]}}}})",
     "key times must not go back"},
    {"CurveAsObject",
     R"("bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [{"time": 0, "curve": {}}, {"time": 1}]}}}})",
     "\"curve\" must be \"stepped\" or a number"},
    {"DrawOrderPastEnd",
     R"("bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], "animations": {"a": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 4}]}]}})",
     "draw order offset out of range"},
    {"HugeNumber", R"("bones": [{"name": "root", "rotation": 1e300}])", "\"rotation\" is out of range"},
    {"DeepNesting", R"("x": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
     "nested deeper than 32 levels"},
};
INSTANTIATE_TEST_SUITE_P(Files, SkeletonJsonHostile, ::testing::ValuesIn(hostileCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Text that is no JSON at all, and a region the atlas lacks.
TEST_F(SkeletonJsonTest, RefusesBrokenTextAndMissingRegions) {
    // One capture serves both failures in this test, so the checks look for a line among others
    // instead of comparing the whole list.
    LogCapture log;
    EXPECT_EQ(SkeletonJson().Read("{\"skeleton\": ", "cut"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "SkeletonJson: cut: not valid JSON"));
    auto atlas = Atlas::Parse(SkeletonFixtures::atlasText, "skel");
    ASSERT_NE(atlas, nullptr);
    // The empty "cape" attachment gives no path, so its own name is used to look up the region,
    // and the fixture atlas has just "body", "arm" and "glow".
    SkeletonJson reader(SkeletonJson::FromAtlases({atlas}));
    const std::string json = R"({"skeleton": {"spine": "3.8.1"}, "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root"}], "skins": [{"name": "default", "attachments": {"s": {"cape": {}}}}]})";
    EXPECT_EQ(reader.Read(json, "r"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "SkeletonJson: r: attachment \"cape\": no region \"cape\" in the atlas"));
}

// The text is a whole atlas file and the error a complete log line; line numbers in the messages
// count from 1.
struct AtlasCase {
    const char* name;
    const char* text;
    const char* error;  // nullptr: parses
};

class AtlasParse : public SkeletonJsonTest, public ::testing::WithParamInterface<AtlasCase> {};

TEST_P(AtlasParse, ReadsPagesAndRefusesBadFields) {
    const AtlasCase& c = GetParam();
    LogCapture log;
    auto atlas = Atlas::Parse(c.text, "a");
    if (c.error == nullptr) {
        ASSERT_NE(atlas, nullptr);
        EXPECT_TRUE(log.Texts(LogType::Error).empty());
    } else {
        EXPECT_EQ(atlas, nullptr);
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.error});
    }
}

// The first row reads a pointer defined in another source file while this table is initialised.
// That works because the pointer is set from a literal at constant initialisation, before any
// start-up code runs; a std::string there could still be unbuilt. "RotatedOffPage" would fit its 8
// x 4 page unturned, but turned it needs 4 x 8 and runs off the bottom.
const AtlasCase atlasCases[] = {
    {"Fixture", SkeletonFixtures::atlasText, nullptr},
    {"Premultiplied", "p.png\nsize: 4,4\npma: true\nr\n  xy: 0, 0\n  size: 4, 4\n", nullptr},
    {"RegionOffPage", "p.png\nsize: 4,4\nr\n  xy: 2, 0\n  size: 4, 4\n", "Atlas::Parse: a: region \"r\" lies outside page \"p.png\""},
    {"RotatedOffPage", "p.png\nsize: 8,4\nr\n  rotate: true\n  xy: 0, 0\n  size: 8, 4\n",
     "Atlas::Parse: a: region \"r\" lies outside page \"p.png\""},
    {"NoPageSize", "p.png\nr\n  xy: 0, 0\n  size: 1, 1\n", "Atlas::Parse: a: region \"r\" lies outside page \"p.png\""},
    {"TextForSize", "p.png\nsize: wide,4\n", "Atlas::Parse: a line 2: page size must be two whole numbers in 1..16384"},
    {"NegativeXY", "p.png\nsize: 4,4\nr\n  xy: -1, 0\n", "Atlas::Parse: a line 4: \"xy\" must be two whole numbers in 0..16384"},
    {"OddRotation", "p.png\nsize: 4,4\nr\n  rotate: 45\n", "Atlas::Parse: a line 4: rotation \"45\" is not a quarter turn"},
    {"FieldFirst", "size: 4,4\n", "Atlas::Parse: a line 1: a field before any page name"},
};
INSTANTIATE_TEST_SUITE_P(Texts, AtlasParse, ::testing::ValuesIn(atlasCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A rotated region maps its picture's corners onto the packed rectangle turned a quarter.
TEST_F(SkeletonJsonTest, RotatedRegionsMapThroughTheQuarterTurn) {
    auto atlas = Atlas::Parse(SkeletonFixtures::atlasText, "skel");
    ASSERT_NE(atlas, nullptr);
    auto arm = atlas->FindRegion("arm");
    // MapUv takes picture coordinates from 0 to 1 with y running down, and writes texture
    // coordinates with v running up, hence the "1 -" below.
    float u = 0, v = 0;
    arm->MapUv(0, 0, u, v);  // picture top left -> packed bottom left
    EXPECT_FLOAT_EQ(u, 32 / 64.0f);
    EXPECT_FLOAT_EQ(v, 1 - 16 / 32.0f);
    arm->MapUv(1, 0, u, v);  // picture top right -> packed top left
    EXPECT_FLOAT_EQ(u, 32 / 64.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    arm->MapUv(1, 1, u, v);  // picture bottom right -> packed top right
    // The right edge is 32 + 8 = 40 because the picture's height becomes the packed width;
    // ignoring the turn would give 32 + 16 = 48.
    EXPECT_FLOAT_EQ(u, 40 / 64.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

}  // namespace
