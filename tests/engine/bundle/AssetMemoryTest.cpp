#include "engine/bundle/AssetMemory.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/bundle/TextAsset.h"
#include "engine/render/Material.h"
#include "engine/scene/Player.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class AssetMemoryTest : public BundleFixture {};

}  // namespace

// Loaded assets stay in memory after their users let go until unused assets are unloaded; what
// is still referenced (directly or through another asset in use) stays.
TEST_F(AssetMemoryTest, UnloadsOnlyWhatNothingReferences) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    ASSERT_NE(bundle, nullptr);
    std::weak_ptr<Object> text = bundle->LoadAsset("notes");
    std::weak_ptr<Object> texture = bundle->LoadAsset("atlas", AssetType::Texture2D);
    std::shared_ptr<Sprite> sprite = bundle->LoadAsset<Sprite>("star");
    std::weak_ptr<Object> material = bundle->LoadAsset("glow");
    ASSERT_FALSE(text.expired());
    EXPECT_EQ(AssetMemory::trackedCount(), 4u);

    Player player({PlayerMode::Headless, 30, 0});
    ScopedConnection hook = AsyncOperation::Attach(player);
    auto operation = AssetMemory::UnloadUnusedAssets();
    EXPECT_FALSE(operation->isDone());
    EXPECT_FALSE(text.expired());
    player.Frame();
    EXPECT_TRUE(operation->isDone());
    EXPECT_TRUE(text.expired());
    // The material held the texture too, and went first.
    EXPECT_TRUE(material.expired());
    EXPECT_FALSE(texture.expired());
    EXPECT_EQ(sprite->texture(), texture.lock());
    EXPECT_EQ(AssetMemory::trackedCount(), 2u);
    // The shader the material named belongs to the registry and stays.
    EXPECT_EQ(bundle->loadedAssetCount(), 3u);

    // Freed assets load again from the bundle; once the sprite goes, its texture follows.
    EXPECT_NE(bundle->LoadAsset<TextAsset>("notes"), nullptr);
    sprite.reset();
    EXPECT_EQ(AssetMemory::UnloadUnusedAssetsImmediate(), 3u);
    EXPECT_TRUE(texture.expired());
    EXPECT_EQ(AssetMemory::trackedCount(), 0u);
}

// Assets of a bundle unloaded without its objects stay until unused, then go.
TEST_F(AssetMemoryTest, OutlivesBundleUntilUnused) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    std::weak_ptr<Object> text = bundle->LoadAsset("notes");
    bundle->Unload(false);
    EXPECT_FALSE(text.expired());
    EXPECT_EQ(AssetMemory::UnloadUnusedAssetsImmediate(), 1u);
    EXPECT_TRUE(text.expired());
}
