/*
 * Drives authored UI from bundle file to pixels. Each test writes a bundle holding a page image,
 * an atlas document and a prefab document, then loads the assets by name from the written file.
 * The good documents are instantiated under the panel and checked by draw calls and pixels after a
 * frame. The faulty ones must give a null asset and a logged error, while the bundle itself still
 * loads.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/Prefab.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UIToolkit.h"
#include "engine/widgets/WidgetFixture.h"
#include "support/TempDir.h"

using namespace Engine;

namespace WidgetTest {
namespace {

// A bundle carries an atlas (its page and document) and a prefab whose sprites name it; the
// instantiated prefab draws under the fixture's panel like a screen built in code.
class PrefabScreen : public WidgetFixture {
protected:
    // Component types are registered after the base SetUp, because that calls MakeScreen, which
    // begins with the virtual TearDown. The override below then resets the registry, so types
    // registered earlier would be lost.
    void SetUp() override {
        WidgetFixture::SetUp();
        UIToolkit::RegisterComponentTypes();
    }
    // Also runs at the start of each SetUp, so it has to work with no bundle loaded. Bundles and
    // registrations are dropped before the base tears down the player and scene.
    void TearDown() override {
        AssetBundle::UnloadAllAssetBundles(true);
        ComponentFields::Reset();
        ComponentRegistry::Reset();
        WidgetFixture::TearDown();
    }
    // Both documents go in as given, so a test can pass a faulty one and meet the error at load.
    // The page is the fixture's own 16x16 image, encoded as PNG.
    std::string Write(const std::string& atlasJson, const std::string& prefabJson) {
        BundleWriter writer("ui");
        auto page = TestAtlas()->texture();
        const auto png = dynamic_cast<Texture2D&>(*page).EncodeToPNG();
        writer.AddTexture("page", "ui.png", std::string(png.begin(), png.end()));
        AssetDescription atlas;
        atlas.name = "ui";
        atlas.type = AssetType::UIAtlas;
        atlas.file = "ui.json";
        atlas.atlasPage = {"", "page", AssetType::Texture2D};
        writer.AddAsset(atlas);
        writer.AddEntry("ui.json", atlasJson);
        writer.AddPrefab("screen", "screen.json", prefabJson);
        const std::string path = dir / "ui.bundle";
        EXPECT_TRUE(writer.Write(path));
        return path;
    }
    PlomTest::TempDir dir;
};

// Sprite y counts from the top of the page, so "frame" at y 8 covers the lower half, where
// TestAtlas paints the blue border and white middle.
const char* atlasDocument = R"({"page": "ui.png", "sprites": [
    {"name": "red", "x": 0, "y": 0, "width": 8, "height": 8},
    {"name": "frame", "x": 0, "y": 8, "width": 16, "height": 8, "border": [2, 2, 2, 2]}]})";

// Box spans x -25 to 5 and y -10 to 10, Dot 8 to 16 on both axes. They don't overlap, so each can
// be sampled alone.
const char* screenDocument = R"({"format": 1, "root": {"name": "Screen", "children": [
    {"name": "Box", "transform": {"localPosition": [-10, 0, 0]},
     "components": [{"type": "UISprite", "fields": {"atlas": {"asset": "ui", "type": "UIAtlas"},
         "spriteName": "frame", "type": 1, "width": 30, "height": 20, "depth": 1}}]},
    {"name": "Dot", "transform": {"localPosition": [12, 12, 0]},
     "components": [{"type": "UISprite", "fields": {"atlas": {"asset": "ui", "type": "UIAtlas"},
         "spriteName": "red", "width": 8, "height": 8, "depth": 2, "color": [1, 1, 1, 0.5]}},
                    {"type": "BoxCollider"}]}]}})";

TEST_F(PrefabScreen, AtlasAndScreenFromABundle) {
    std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write(atlasDocument, screenDocument));
    ASSERT_NE(bundle, nullptr);
    std::shared_ptr<UIAtlas> atlas = bundle->LoadAsset<UIAtlas>("ui");
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas->GetSprite("frame"), nullptr);
    std::shared_ptr<Prefab> prefab = bundle->LoadAsset<Prefab>("screen");
    ASSERT_NE(prefab, nullptr) << log.Texts(LogType::Error).size();
    GameObject* screen = prefab->Instantiate(panel->transform());
    ASSERT_NE(screen, nullptr);
    Frame();
    ASSERT_EQ(panel->drawCalls().size(), 1u);
    EXPECT_EQ(panel->widgets().size(), 2u);
    // The sliced frame's blue border, its white middle and the half-transparent red dot.
    EXPECT_EQ(Pixel(32 - 25, 32), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(32 - 10, 32), (Color32{255, 255, 255, 255}));
    // Half of 255 is 127.5, which rounds to 128; the background adds no red.
    EXPECT_EQ(Pixel(32 + 12, 32 + 12).r, 128);
}

// The sprite runs from x 12 to 20 on a page 16 wide. The prefab fails as well, since its sprites
// refer to that atlas.
TEST_F(PrefabScreen, ABrokenAtlasDocumentFailsItsLoad) {
    std::shared_ptr<AssetBundle> bundle =
        AssetBundle::LoadFromFile(Write(R"({"sprites": [{"name": "red", "x": 12, "y": 0, "width": 8, "height": 8}]})",
                                        screenDocument));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset<UIAtlas>("ui"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "lies outside the 16x16 page"));
    EXPECT_EQ(bundle->LoadAsset<Prefab>("screen"), nullptr);
}

// An object field given an asset of another class fails the load by name, rather than leaving the
// sprite without an atlas.
TEST_F(PrefabScreen, AnAssetOfTheWrongClassFailsItsLoad) {
    // "page" does exist in the bundle, so the load fails on the asset's class and not on a missing
    // name.
    const char* wrong = R"({"format": 1, "root": {"name": "Screen", "components": [{"type": "UISprite",
        "fields": {"atlas": {"asset": "page", "type": "Texture2D"}, "spriteName": "red"}}]}})";
    std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write(atlasDocument, wrong));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset<Prefab>("screen"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "field \"atlas\" of \"UISprite\" does not take the value given"))
        << testing::PrintToString(log.Texts(LogType::Error));
}

}  // namespace
}  // namespace WidgetTest
