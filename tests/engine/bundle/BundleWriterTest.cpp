/*
 * Checks both ways into the bundle format: building a bundle from a JSON description with its
 * source files, and turning a manifest into JSON and back. The first test writes a small source
 * tree, builds it and loads the assets again through AssetBundle. The refusal test feeds in
 * descriptions that must fail and compares the logged reason. The manifest test works in memory
 * and needs no fixture, while the others use the fixture's temporary folder, log capture and
 * registered Spinner type.
 */
#include "engine/bundle/BundleWriter.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class BundleWriterTest : public BundleFixture {};

// The texture and the sprite share the name "logo", so only the type tells them apart when
// loading. The sprite has no file of its own and points to its texture by name; the file paths are
// relative to the folder holding the description.
const char* description = R"({
    "format": 1,
    "name": "ui/main",
    "dependencies": [],
    "assets": [
        {"name": "logo", "type": "Texture2D", "file": "images/logo.png"},
        {"name": "logo", "type": "Sprite", "texture": "logo", "pivot": [0, 0]},
        {"name": "readme", "type": "TextAsset", "file": "readme.txt"},
        {"name": "panel", "type": "Prefab", "file": "prefabs/panel.json"}
    ]
})";

}  // namespace

// A description in a source tree becomes a bundle whose assets load as described.
TEST_F(BundleWriterTest, WritesFromDescription) {
    // These paths must match the "file" entries of the description, which is itself written into
    // src below.
    temp.Write("src/images/logo.png", PngBytes());
    temp.Write("src/readme.txt", "read me");
    temp.Write(
        "src/prefabs/panel.json",
        R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"sprite": {"asset": "logo", "type": "Sprite"}}}]}})");
    const std::string source = temp.Write("src/bundle.json", description);
    const std::string out = temp / "out/ui_main.bundle";
    ASSERT_TRUE(BundleWriter::WriteFromDescription(source, out));

    auto bundle = AssetBundle::LoadFromFile(out);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name, "ui/main");
    auto sprite = bundle->LoadAsset<Sprite>("logo");
    ASSERT_NE(sprite, nullptr);
    // Compares object identity, not pixels: the sprite must hold the very texture that the bundle
    // hands out under the same name.
    EXPECT_EQ(sprite->texture(), bundle->LoadAsset<Texture2D>("logo"));
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme")->text(), "read me");
    EXPECT_NE(bundle->LoadAsset<Prefab>("panel"), nullptr);
}

// Descriptions that cannot be built fail with a line naming the description and the reason.
TEST_F(BundleWriterTest, RefusesBadDescriptions) {
    // Lies one level above src and really exists, so the "../outside.txt" case must fail because
    // the path leaves the folder and not because the file is absent.
    temp.Write("outside.txt", "secret");
    const struct {
        const char* name;
        std::string json;
        std::string reason;
    } cases[] = {
        {"NotAManifest", "{}", "missing \"format\""},
        {"MissingFile",
         R"({"format": 1, "name": "b", "assets": [{"name": "t", "type": "TextAsset", "file": "gone.txt"}]})",
         "cannot read \"gone.txt\" of \"t\""},
        {"EscapingFile",
         R"({"format": 1, "name": "b", "assets": [{"name": "t", "type": "TextAsset", "file": "../outside.txt"}]})",
         "the file \"../outside.txt\" of \"t\" leaves the description's folder"},
        {"AbsoluteFile",
         R"({"format": 1, "name": "b", "assets": [{"name": "t", "type": "TextAsset", "file": "/etc/hostname"}]})",
         "the file \"/etc/hostname\" of \"t\" leaves the description's folder"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The log is emptied for each case so that an error left by the previous one cannot
        // satisfy the check. The description file is overwritten each time as well.
        log.Clear();
        const std::string source = temp.Write("src/bundle.json", test.json);
        EXPECT_FALSE(BundleWriter::WriteFromDescription(source, temp / "out.bundle"));
        EXPECT_TRUE(log.Contains(LogType::Error,
                                 "BundleWriter::WriteFromDescription: \"" + source + "\": " + test.reason))
            << testing::PrintToString(log.Texts(LogType::Error));
    }
    log.Clear();
    EXPECT_FALSE(BundleWriter::WriteFromDescription(temp / "none.json", temp / "out.bundle"));
    EXPECT_TRUE(log.Contains("cannot read the description"));
}

// The manifest the writer produces parses back to the same description.
TEST(BundleManifest, RoundTrips) {
    BundleManifest manifest;
    manifest.name = "round";
    manifest.dependencies = {"common"};
    AssetDescription sprite;
    sprite.name = "s";
    sprite.type = AssetType::Sprite;
    // Filled by position: texture, rectangle, pivot, pixels per unit, border. This texture lives
    // in "common", which the manifest lists as a dependency, while the material's texture has an
    // empty bundle name.
    sprite.sprite = {AssetReference{"common", "atlas", AssetType::Texture2D},
                     Rect(1, 2, 3, 4),
                     {0.1f, 0.2f},
                     32.0f,
                     Vector4(1, 2, 3, 4)};
    AssetDescription material;
    material.name = "m";
    material.type = AssetType::Material;
    material.material.shaderName = "Sprites/Default";
    material.material.renderQueue = 2000;
    material.material.colors = {{"_Color", Color(0.5f, 0.25f, 1, 1)}};
    material.material.textures = {{"_MainTex", AssetReference{"", "t", AssetType::Texture2D}}};
    material.material.keywords = {"A"};
    manifest.assets = {sprite, material};

    BundleManifest parsed;
    std::string error;
    ASSERT_TRUE(BundleManifest::Parse(manifest.ToJson(), parsed, error)) << error;
    // Comparing the two JSON texts covers whatever ToJson writes, but a value dropped by ToJson
    // would be absent from both. The direct checks below catch that for some of the values.
    EXPECT_EQ(parsed.ToJson(), manifest.ToJson());
    EXPECT_EQ(parsed.assets[0].sprite.texture.bundle, "common");
    EXPECT_EQ(parsed.assets[0].sprite.rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(parsed.assets[1].material.textures[0].second.asset, "t");
    EXPECT_EQ(*parsed.assets[1].material.renderQueue, 2000);

    // Reuses the manifest that still holds two assets, so the final check shows that a failed
    // parse leaves none of the earlier ones behind. The index in the error counts from zero.
    EXPECT_FALSE(
        BundleManifest::Parse(R"({"format": 1, "name": "x", "assets": [{"name": "s", "type": "Sprite",
        "texture": {"asset": "t", "type": "Mesh"}}]})",
                              parsed, error));
    EXPECT_EQ(error, "assets[0]: unknown type \"Mesh\"");
    EXPECT_TRUE(parsed.assets.empty());
}
