#include <gtest/gtest.h>

#include "../skeleton/SkeletonFixtures.h"
#include "BundleFixture.h"
#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Player.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class SkeletonBundleTest : public BundleFixture {
protected:
    // A page texture, the atlas naming it, and the export drawing from the atlas.
    BundleWriter HeroBundle(const std::string& json = SkeletonFixtures::SkeletonJson()) {
        BundleWriter writer("hero");
        const auto png = SkeletonFixtures::PageTexture()->EncodeToPNG();
        writer.AddTexture("skel", "skel.png", std::string(png.begin(), png.end()));
        AssetDescription atlas;
        atlas.name = "hero";
        atlas.type = AssetType::SkeletonAtlas;
        atlas.file = "hero.atlas";
        atlas.skeletonAtlas.textures = {{"skel.png", AssetReference{"", "skel", AssetType::Texture2D}}};
        writer.AddAsset(atlas);
        writer.AddEntry("hero.atlas", SkeletonFixtures::atlasText);
        AssetDescription data;
        data.name = "hero";
        data.type = AssetType::SkeletonData;
        data.file = "hero.json";
        data.skeletonData.atlases = {AssetReference{"", "hero", AssetType::SkeletonAtlas}};
        data.skeletonData.scale = 0.5f;
        writer.AddAsset(data);
        writer.AddEntry("hero.json", json);
        return writer;
    }
};

// An atlas and a skeleton load from a bundle: the atlas's page draws with the bundle's texture,
// the skeleton's attachments hold the atlas's regions, scaled as the manifest says.
TEST_F(SkeletonBundleTest, LoadsAtlasAndSkeleton) {
    auto bundle = AssetBundle::LoadFromFile(Write(HeroBundle(), "hero.bundle"));
    ASSERT_NE(bundle, nullptr);
    auto data = bundle->LoadAsset<SkeletonDataAsset>("hero");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->atlasAssets.size(), 1u);
    EXPECT_EQ(data->atlasAssets[0]->materials[0]->mainTexture(), bundle->LoadAsset<Texture2D>("skel"));
    auto skeleton = data->GetSkeletonData(false);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_FLOAT_EQ(skeleton->bones[2].x, 8.0f);
    auto* arm = dynamic_cast<RegionAttachment*>(skeleton->defaultSkin->GetAttachment(1, "arm"));
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->region, data->atlasAssets[0]->atlas->FindRegion("arm"));
    EXPECT_EQ(bundle->LoadAsset<AtlasAsset>("hero"), data->atlasAssets[0]);
}

// Read on the workers, built in a later frame; a refused export fails its request with lines
// naming the reader's reason and the asset.
TEST_F(SkeletonBundleTest, AsyncLoadsAndRefusals) {
    auto bundle = AssetBundle::LoadFromFile(Write(HeroBundle(), "hero.bundle"));
    ASSERT_NE(bundle, nullptr);
    Player player;
    ScopedConnection operations = AsyncOperation::Attach(player);
    auto request = bundle->LoadAssetAsync("hero", AssetType::SkeletonData);
    EXPECT_FALSE(request->isDone());
    for (int i = 0; i < 100 && !request->isDone(); ++i) {
        player.Frame();
    }
    ASSERT_TRUE(request->isDone());
    EXPECT_NE(std::dynamic_pointer_cast<SkeletonDataAsset>(request->asset()), nullptr);

    auto old = AssetBundle::LoadFromFile(Write(HeroBundle(SkeletonFixtures::SkeletonJson("4.2.1")), "old.bundle"));
    // Two bundles of one name are never open at once.
    ASSERT_EQ(old, nullptr);
    bundle->Unload(true);
    old = AssetBundle::LoadFromFile(Write(HeroBundle(SkeletonFixtures::SkeletonJson("4.2.1")), "old.bundle"));
    ASSERT_NE(old, nullptr);
    LogCapture log;
    EXPECT_EQ(old->LoadAsset<SkeletonDataAsset>("hero"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "SkeletonJson: hero: skeleton version \"4.2.1\" is not supported: only 3.8 exports are read"));
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "AssetBundle::LoadAsset: \"hero\": SkeletonData \"hero\": the skeleton in \"hero.json\" cannot be read"));
}

}  // namespace
