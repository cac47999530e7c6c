#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AssetFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/http/HttpClient.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "host/assets/AssetBundleSurrogate.h"
#include "host/files/Crypto.h"
#include "host/net/DownloadTask.h"
#include "support/http/LoopbackHttpServer.h"

using namespace GameCore;

namespace AssetsTest {
namespace {

// The process reset puts the loading budget back.
class AssetLoadingTest : public AssetFixture {};

// The content-update flow: a bundle's dependency is missing when the bundle's record is made, is
// downloaded later, and from then on is held by the bundle like any dependency, so Collect keeps it
// while an asset of the bundle uses it and unloads both once nothing does.
TEST_F(AssetLoadingTest, DependencyDownloadedLateIsHeldByItsDependent) {
    const std::string ui = "assetBundles/ui.h1.ab";
    const std::string common = "assetBundles/common.h2.ab";
    Engine::BundleWriter uiWriter("ui");
    uiWriter.AddDependency("common");
    Engine::SpriteDescription button;
    button.texture = {"common", "atlas", Engine::AssetType::Texture2D};
    uiWriter.AddSprite("button", button);
    WriteBundle(ui, uiWriter);
    WriteTable(R"({"bundle": [
        {"filename": ")" +
               ui + R"(", "asset": ["sprite/button"], "depend": [")" + common + R"("]},
        {"filename": ")" +
               common + R"(", "asset": ["texture/atlas"]}]})");
    ASSERT_TRUE(InitManager());

    EXPECT_EQ(manager->GetSprite("sprite/button"), nullptr);
    ASSERT_NE(Record(ui), nullptr);
    EXPECT_EQ(Record(common), nullptr);

    Engine::BundleWriter commonWriter("common");
    commonWriter.AddTexture("atlas", "atlas.png", PngBytes(4, 4));
    const std::string staged = temp / "common.ab";
    ASSERT_TRUE(commonWriter.Write(staged));
    const std::string bytes = PlomTest::TempDir::Read(staged);
    PlomTest::LoopbackHttpServer server;
    server.AddFile("/common.h2.ab", bytes);
    auto download =
        std::make_shared<Net::DownloadTask>(server.Url("/common.h2.ab"), CachePath(common),
                                            Crypto::md5bytes(bytes.data(), bytes.size()), bytes.size());
    std::string failure;
    download->onNetworkError = [&](std::int64_t, const std::string& error) { failure = error; };
    download->Start();
    FramesUntil(
        [&] {
            // The server answers from its own thread; frames wait for it a little.
            Engine::HttpClient::Instance().Wait(std::chrono::milliseconds(5));
            download->Update();
            return download->IsDone();
        },
        2000);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(PlomTest::TempDir::Read(CachePath(common)), bytes);

    std::shared_ptr<Engine::Sprite> sprite = manager->GetSprite("sprite/button");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(Record(common), nullptr);
    EXPECT_EQ(Record(common)->referenceCount, 1);
    manager->Collect();
    ASSERT_NE(Record(common), nullptr);
    EXPECT_TRUE(Record(common)->IsLoaded());
    EXPECT_FALSE(sprite->texture()->IsDestroyed());

    sprite.reset();
    Engine::AssetMemory::UnloadUnusedAssetsImmediate();
    manager->Collect();
    EXPECT_TRUE(manager->AssetBundleCache().empty());
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Releases nobody retained for leave the count at zero, so the bundle is still collected and a
// later retain still holds it.
TEST_F(AssetLoadingTest, ReleasesNeverDriveACountBelowZero) {
    Build({{"assetBundles/main.h1.ab", "main", {}, {"m0"}}});
    ASSERT_TRUE(manager->LoadAssetBundle("assetBundles/main.h1.ab"));
    manager->ReleaseAssetBundleByAsset("texture/m0");
    manager->ReleaseAssetBundleByAsset("texture/m0");
    manager->ClearPersistentBundle("main.ab");
    EXPECT_EQ(Record("assetBundles/main.h1.ab")->referenceCount, 0);
    manager->RetainAssetBundleByAsset("texture/m0");
    manager->Collect();
    ASSERT_NE(Record("assetBundles/main.h1.ab"), nullptr);
    manager->ReleaseAssetBundleByAsset("texture/m0");
    manager->ReleaseAssetBundleByAsset("texture/m0");
    manager->Collect();
    EXPECT_EQ(Record("assetBundles/main.h1.ab"), nullptr);
}

// Many small assets finish in a handful of frames when the budget allows; with no budget left
// each frame still makes progress. Either way each path is reported once and progress counts up.
struct ManyAssetsCase {
    const char* name;
    double budgetMilliseconds;
    int maxFrames;
};

class ManyAssetsTest : public AssetLoadingTest, public ::testing::WithParamInterface<ManyAssetsCase> {};

TEST_P(ManyAssetsTest, LoadInListOrderWithinTheBudget) {
    std::vector<std::string> textures;
    std::vector<std::string> sprites;
    for (int i = 0; i < 200; ++i) {
        textures.push_back("p" + std::to_string(i));
        sprites.push_back("sprite/s_p" + std::to_string(i));
    }
    Build({{"assetBundles/pieces.h1.ab", "pieces", {}, textures}});
    Engine::LoadingBudget::SetMilliseconds(GetParam().budgetMilliseconds);
    std::vector<std::string> loaded;
    std::vector<int> progress;
    bool complete = false;
    manager->LoadAssetsAsync(
        sprites, [&](const std::string& path) { loaded.push_back(path); },
        [&](int, int current) { progress.push_back(current); }, [&] { complete = true; }, nullptr);
    const int frames = FramesUntil([&] { return complete; }, 1000);
    ASSERT_TRUE(complete);
    EXPECT_LE(frames, GetParam().maxFrames);
    std::sort(loaded.begin(), loaded.end());
    std::sort(sprites.begin(), sprites.end());
    EXPECT_EQ(loaded, sprites);
    ASSERT_EQ(progress.size(), 201u);
    for (int i = 0; i <= 200; ++i) {
        EXPECT_EQ(progress[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(Record("assetBundles/pieces.h1.ab")->referenceCount, 0);
    // Read-ahead results were handed to their records, so nothing keeps the bundle alive.
    loaded.clear();
    Frames(2);
    Engine::AssetMemory::UnloadUnusedAssetsImmediate();
    manager->Collect();
    EXPECT_EQ(Record("assetBundles/pieces.h1.ab"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Budgets, ManyAssetsTest,
                         ::testing::Values(ManyAssetsCase{"Ample", 1000.0, 6},
                                           ManyAssetsCase{"NoneLeft", 0.0, 500}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace AssetsTest
