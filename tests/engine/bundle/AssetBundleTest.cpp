#include "engine/bundle/AssetBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <zip.h>

#include "BundleFixture.h"
#include "engine/base/Object.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/text/Font.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class AssetBundleTest : public BundleFixture {};

// Starts a load in its first Update and notes, each LateUpdate, whether it is done.
class Loader : public Cloneable<Loader, Behaviour> {
public:
    std::shared_ptr<AssetBundle> bundle;
    std::shared_ptr<AssetBundleRequest> request;
    std::vector<bool> doneAtLateUpdate;

protected:
    void Update() override {
        if (!request) {
            request = bundle->LoadAssetAsync("notes");
        }
    }
    void LateUpdate() override { doneAtLateUpdate.push_back(request->isDone()); }
};

}  // namespace

// Every asset type comes back with the values its description gave.
TEST_F(AssetBundleTest, LoadsEachAssetType) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name, "main");
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);

    auto texture = bundle->LoadAsset<Texture2D>("atlas");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->GetPixel(0, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(texture->name, "Atlas");

    auto photo = bundle->LoadAsset<Texture2D>("photo");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width(), 16);
    EXPECT_EQ(photo->height(), 8);
    EXPECT_NEAR(photo->GetPixel(3, 3).g, 200, 8);

    auto sprite = bundle->LoadAsset<Sprite>("star");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(sprite->rect(), Rect(1, 0, 2, 2));
    EXPECT_EQ(sprite->pivot(), Vector2(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit(), 50.0f);
    EXPECT_EQ(sprite->border(), Vector4(1, 0, 1, 0));

    auto text = bundle->LoadAsset<TextAsset>("notes");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "hello bundle");

    auto clip = bundle->LoadAsset<AudioClip>("click");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(clip->samples(), 2);
    std::vector<float> samples(4);
    ASSERT_TRUE(clip->GetData(samples, 0));
    EXPECT_FLOAT_EQ(samples[1], 0.5f);
    EXPECT_FLOAT_EQ(samples[2], -0.5f);

    EXPECT_EQ(bundle->LoadAsset<Shader>("sprites"), Shader::Find("Sprites/Default"));

    auto material = bundle->LoadAsset<Material>("glow");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->shader(), Shader::Find("Sprites/Default"));
    EXPECT_EQ(material->renderQueue(), 3100);
    EXPECT_FLOAT_EQ(material->GetFloat("_Amount"), 0.5f);
    EXPECT_EQ(material->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(material->GetVector("_Offset"), Vector4(1, 2, 3, 4));
    EXPECT_EQ(material->mainTexture(), texture);
    EXPECT_TRUE(material->IsKeywordEnabled("GLOW_ON"));

    auto prefab = bundle->LoadAsset<Prefab>("board");
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->objectCount(), 4u);
    EXPECT_TRUE(log.Texts(LogType::Error).empty());
}

// A font entry holds the font file's bytes; the face reads glyphs, and a second request returns
// the same font.
TEST_F(AssetBundleTest, LoadsFonts) {
    BundleWriter writer("fonts");
    writer.AddFont("Latin", "fonts/latin.ttf", LatinFontBytes());
    auto bundle = AssetBundle::LoadFromFile(Write(writer, "fonts.bundle"));
    ASSERT_NE(bundle, nullptr);
    auto font = bundle->LoadAsset<Font>("latin");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, "Latin");
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_NE(font->GlyphIndex(U'A'), 0u);
    EXPECT_EQ(bundle->LoadAsset<Font>("Latin"), font);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("latin"), nullptr);
}

// A second request returns the same object while it lives; names ignore case; the type filters.
TEST_F(AssetBundleTest, LookupByNameAndType) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    ASSERT_NE(bundle, nullptr);
    auto first = bundle->LoadAsset("ATLAS", AssetType::Texture2D);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bundle->LoadAsset("atlas"), first);
    EXPECT_TRUE(bundle->Contains("Star"));
    EXPECT_FALSE(bundle->Contains("moon"));
    EXPECT_EQ(bundle->LoadAsset("atlas", AssetType::Sprite), nullptr);
    EXPECT_EQ(bundle->LoadAsset<Sprite>("notes"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("moon"), nullptr);
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Atlas", "photo", "star", "notes",
                                                                    "click", "sprites", "glow", "board"}));
    EXPECT_EQ(bundle->LoadAllAssets().size(), 8u);
    EXPECT_EQ(bundle->loadedAssetCount(), 8u);

    // Destroyed by someone else: the next request makes a new one.
    Object::DestroyImmediate(first.get());
    auto second = bundle->LoadAsset("atlas", AssetType::Texture2D);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

// References reach the bundle itself and the loaded bundles it names as dependencies.
TEST_F(AssetBundleTest, ReferencesIntoADependency) {
    BundleWriter common("common");
    common.AddTexture("atlas", "atlas.png", PngBytes(8, 8));
    const std::string commonPath = Write(common, "common.bundle");

    BundleWriter ui("ui");
    ui.AddDependency("common");
    ui.AddSprite("button", {AssetReference{"common", "atlas", AssetType::Texture2D}, Rect(0, 0, 4, 4)});
    ui.AddSprite("stray", {AssetReference{"other", "atlas", AssetType::Texture2D}});
    ui.AddSprite("absent", {AssetReference{"common", "nothing", AssetType::Texture2D}});
    const std::string uiPath = Write(ui, "ui.bundle");

    auto uiBundle = AssetBundle::LoadFromFile(uiPath);
    ASSERT_NE(uiBundle, nullptr);
    EXPECT_EQ(uiBundle->LoadAsset<Sprite>("button"), nullptr);
    EXPECT_TRUE(log.Contains(
        LogType::Error,
        "AssetBundle::LoadAsset: \"ui\": Sprite \"button\": the dependency \"common\" is not loaded"));

    auto commonBundle = AssetBundle::LoadFromFile(commonPath);
    ASSERT_NE(commonBundle, nullptr);
    auto button = uiBundle->LoadAsset<Sprite>("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->texture(), commonBundle->LoadAsset<Texture2D>("atlas"));

    log.Clear();
    EXPECT_EQ(uiBundle->LoadAsset<Sprite>("stray"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "AssetBundle::LoadAsset: \"ui\": Sprite \"stray\": refers to bundle "
                             "\"other\", which is not a dependency"));
    EXPECT_EQ(uiBundle->LoadAsset<Sprite>("absent"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "AssetBundle::LoadAsset: \"ui\": Sprite \"absent\": refers to the absent "
                             "Texture2D \"nothing\" of \"common\""));
}

// Asynchronous work runs on the workers and is published at the start of a later frame, never
// in the frame that asked for it; progress reports the share built.
TEST_F(AssetBundleTest, AsyncLoadsCompleteOverFrames) {
    const std::string path = WriteMainBundle();
    Player player({PlayerMode::Headless, 30, 0});
    ScopedConnection hook = AsyncOperation::Attach(player);

    auto request = AssetBundle::LoadFromFileAsync(path);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->isDone());
    EXPECT_FLOAT_EQ(request->progress(), 0.0f);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    player.Frame();
    ASSERT_TRUE(request->isDone());
    auto bundle = request->assetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);

    auto all = bundle->LoadAllAssetsAsync();
    ASSERT_NE(all, nullptr);
    EXPECT_FLOAT_EQ(all->progress(), 0.0f);
    std::vector<float> progress;
    while (!all->isDone()) {
        player.Frame();
        progress.push_back(all->progress());
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(all->allAssets().size(), 8u);
    EXPECT_EQ(all->asset(), bundle->LoadAsset("atlas", AssetType::Texture2D));

    auto one = bundle->LoadAssetAsync("click", AssetType::AudioClip);
    EXPECT_FALSE(one->isDone());
    player.Frame();
    EXPECT_TRUE(one->isDone());
    EXPECT_EQ(std::dynamic_pointer_cast<AudioClip>(one->asset())->channels(), 2);
    EXPECT_EQ(AsyncOperation::pendingCount(), 0u);

    // Asked for during a frame, the work is there in the next frame, not in the same one.
    auto* loader = GameObject::Create("loader")->AddComponent<Loader>();
    loader->bundle = bundle;
    player.Frame();
    player.Frame();
    EXPECT_EQ(loader->doneAtLateUpdate, (std::vector<bool>{false, true}));
}

// Asking for a pending result finishes the work at once; a failed async open leaves nothing behind.
TEST_F(AssetBundleTest, PendingResultsCompleteOnDemand) {
    auto request = AssetBundle::LoadFromFileAsync(WriteMainBundle());
    auto bundle = request->assetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(request->isDone());
    auto asset = bundle->LoadAssetAsync("notes");
    EXPECT_NE(asset->asset(), nullptr);
    AsyncOperation::StepAll();
    EXPECT_EQ(AsyncOperation::pendingCount(), 0u);

    const std::string missing = temp / "missing.bundle";
    auto failed = AssetBundle::LoadFromFileAsync(missing);
    AsyncOperation::StepAll();
    EXPECT_TRUE(failed->isDone());
    EXPECT_EQ(failed->assetBundle(), nullptr);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "AssetBundle::LoadFromFileAsync: cannot read \"" + missing + "\""));
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    // The path is free again.
    EXPECT_NE(AssetBundle::LoadFromFileAsync(missing), nullptr);
}

// One path (in any spelling) and one bundle name are open at a time.
TEST_F(AssetBundleTest, SamePathOrNameCannotBeOpenedTwice) {
    const std::string path = WriteMainBundle();
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    const std::string alias = temp / "./main.bundle";
    EXPECT_EQ(AssetBundle::LoadFromFile(alias), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "AssetBundle::LoadFromFile: \"" + alias + "\" is already open"));
    EXPECT_EQ(AssetBundle::LoadFromFileAsync(path), nullptr);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "AssetBundle::LoadFromFileAsync: \"" + path + "\" is already open"));

    const std::string copy = WriteMainBundle("copy.bundle");
    EXPECT_EQ(AssetBundle::LoadFromFile(copy), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "AssetBundle::LoadFromFile: \"" + copy +
                                                 "\": a bundle named \"main\" is already loaded from \"" +
                                                 path + "\""));

    // While an async open is pending the path is taken too.
    bundle->Unload(false);
    auto pending = AssetBundle::LoadFromFileAsync(path);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    EXPECT_NE(pending->assetBundle(), nullptr);
}

// Unload(false) leaves loaded assets usable; Unload(true) destroys them even while in use.
TEST_F(AssetBundleTest, UnloadKeepsOrDestroysLoadedAssets) {
    const std::string path = WriteMainBundle();
    auto bundle = AssetBundle::LoadFromFile(path);
    auto sprite = bundle->LoadAsset<Sprite>("star");
    auto text = bundle->LoadAsset<TextAsset>("notes");
    auto shader = bundle->LoadAsset<Shader>("sprites");
    ASSERT_TRUE(sprite && text && shader);
    bundle->Unload(false);
    EXPECT_FALSE(bundle->isLoaded());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_FALSE(sprite->IsDestroyed());
    EXPECT_EQ(sprite->texture()->width(), 4);
    EXPECT_EQ(text->text(), "hello bundle");
    EXPECT_EQ(bundle->LoadAsset("notes"), nullptr);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "AssetBundle::LoadAsset: \"main\" is unloaded; cannot load \"notes\""));

    // Opened again, the bundle makes new copies.
    auto again = AssetBundle::LoadFromFile(path);
    ASSERT_NE(again, nullptr);
    auto newSprite = again->LoadAsset<Sprite>("star");
    EXPECT_NE(newSprite, sprite);
    Handle<Sprite> handle(newSprite);
    auto texture = again->LoadAsset<Texture2D>("atlas");
    again->Unload(true);
    EXPECT_TRUE(newSprite->IsDestroyed());
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_FALSE(shader->IsDestroyed());
    EXPECT_NE(Shader::Find("Sprites/Default"), nullptr);
    EXPECT_FALSE(sprite->IsDestroyed());

    // Destroying the bundle object unloads it the way Unload(false) does.
    auto third = AssetBundle::LoadFromFile(path);
    ASSERT_NE(third, nullptr);
    auto kept = third->LoadAsset<TextAsset>("notes");
    Object::DestroyImmediate(third.get());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_FALSE(kept->IsDestroyed());
    EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
}

// A pending asset request on a bundle unloaded meanwhile ends with nothing.
TEST_F(AssetBundleTest, RequestOnUnloadedBundleEndsEmpty) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    auto request = bundle->LoadAssetAsync("atlas");
    bundle->Unload(true);
    AsyncOperation::StepAll();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->asset(), nullptr);
    EXPECT_EQ(bundle->LoadAssetAsync("atlas"), nullptr);
}

// Names under "assets/" reach the package, also in the "<data path>!assets/..." spelling.
TEST_F(AssetBundleTest, OpensPackagedBundles) {
    const std::string package = temp / "package";
    WriteMainBundle("package/assets/bundles/main.bundle");
    ASSERT_TRUE(NativeLibrary::SetPackage(package));
    auto bundle = AssetBundle::LoadFromFile("assets/bundles/main.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->LoadAsset<TextAsset>("notes"), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile("/data/app.apk!assets/bundles/main.bundle"), nullptr);
    EXPECT_TRUE(log.Contains("is already open"));
    bundle->Unload(false);
    EXPECT_NE(AssetBundle::LoadFromFile("/data/app.apk!assets/bundles/main.bundle"), nullptr);
}

// A packaged bundle opens from a folder package and from a zip package storing it as it is (both
// read in place) and from a zip package that deflated it (read from its bytes), synchronously and
// over frames.
struct PackageCase {
    const char* name;
    bool zipped;
    bool stored;
};

class PackagedBundleTest : public BundleFixture, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackagedBundleTest, OpensSyncAndAsync) {
    const std::string bundlePath = WriteMainBundle("package/assets/bundles/main.bundle");
    std::string package = temp / "package";
    if (GetParam().zipped) {
        package = temp / "package.zip";
        const std::string bytes = PlomTest::TempDir::Read(bundlePath);
        int code = 0;
        zip_t* archive = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        const zip_int64_t index = zip_file_add(archive, "assets/bundles/main.bundle",
                                               zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 GetParam().stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        ASSERT_EQ(zip_close(archive), 0);
        std::filesystem::remove_all(temp / "package");
    }
    ASSERT_TRUE(NativeLibrary::SetPackage(package));
    auto bundle = AssetBundle::LoadFromFile("assets/bundles/main.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("notes")->text(), "hello bundle");
    bundle->Unload(false);

    Player player({PlayerMode::Headless, 30, 0});
    ScopedConnection hook = AsyncOperation::Attach(player);
    auto request = AssetBundle::LoadFromFileAsync("assets/bundles/main.bundle");
    player.Frame();
    ASSERT_TRUE(request->isDone());
    ASSERT_NE(request->assetBundle(), nullptr);
    auto photo = request->assetBundle()->LoadAssetAsync("photo", AssetType::Texture2D);
    player.Frame();
    ASSERT_TRUE(photo->isDone());
    EXPECT_EQ(std::dynamic_pointer_cast<Texture2D>(photo->asset())->width(), 16);
}

INSTANTIATE_TEST_SUITE_P(Stores, PackagedBundleTest,
                         ::testing::Values(PackageCase{"Folder", false, false},
                                           PackageCase{"ZipStored", true, true},
                                           PackageCase{"ZipDeflated", true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The frame's loading budget: with none left every frame still publishes one asset; with room,
// a whole request is published in the first frame after its decodes are done.
struct BudgetCase {
    const char* name;
    double milliseconds;
    int frames;
};

// The process reset puts the budget back.
class LoadingBudgetTest : public BundleFixture, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(LoadingBudgetTest, PublishesWithinTheFrameBudget) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    Player player({PlayerMode::Headless, 30, 0});
    ScopedConnection hook = AsyncOperation::Attach(player);
    LoadingBudget::SetMilliseconds(GetParam().milliseconds);
    auto all = bundle->LoadAllAssetsAsync();
    int frames = 0;
    while (!all->isDone() && frames < 100) {
        player.Frame();
        ++frames;
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(all->allAssets().size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Budgets, LoadingBudgetTest,
                         ::testing::Values(BudgetCase{"NoneLeft", 0.0, 8}, BudgetCase{"Ample", 1000.0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// A synchronous load of an asset whose decode is under way takes that decode's result; the
// pending request then yields the same object.
TEST_F(AssetBundleTest, SyncLoadTakesOverPendingDecode) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    auto request = bundle->LoadAssetAsync("star", AssetType::Sprite);
    auto star = bundle->LoadAsset<Sprite>("star");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->texture()->width(), 4);
    AsyncOperation::StepAll();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->asset(), star);
}

// Entries are read from the file as they are needed: a file spoilt after the open gives an error
// line for each entry read from then on, never a crash.
TEST_F(AssetBundleTest, FileSpoiltAfterOpenFailsEntryReads) {
    // Larger than any read buffer, so the spoilt bytes are really read again.
    std::string noise(1 << 18, '\0');
    std::uint32_t state = 1;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    BundleWriter writer("big");
    writer.AddTextAsset("noise", "noise.bin", noise);
    writer.AddTextAsset("more", "more.bin", noise);
    const std::string path = Write(writer, "big.bundle");
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    {
        // In place, so the open handle sees it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string spoilt(PlomTest::TempDir::Read(path).size() - (1 << 14), 'x');
        file.write(spoilt.data(), static_cast<std::streamsize>(spoilt.size()));
    }
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("noise"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "AssetBundle::LoadAsset: \"big\": TextAsset \"noise\": "));
    auto request = bundle->LoadAssetAsync("more", AssetType::TextAsset);
    AsyncOperation::StepAll();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->asset(), nullptr);
}

// What a prefab refers to is decoded on the workers once its document is parsed, before the
// prefab is built. Whether that takes one frame or two depends on how fast the workers are, so only
// the bound is checked.
TEST_F(AssetBundleTest, PrefabReferencesDecodeBeforeItIsBuilt) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    Player player({PlayerMode::Headless, 30, 0});
    ScopedConnection hook = AsyncOperation::Attach(player);
    AsyncOperation::WaitForWorkersEachFrame(true);
    auto request = bundle->LoadAssetAsync("board", AssetType::Prefab);
    for (int frame = 0; frame < 2 && !request->isDone(); ++frame) {
        player.Frame();
    }
    ASSERT_TRUE(request->isDone());
    auto board = std::dynamic_pointer_cast<Prefab>(request->asset());
    ASSERT_NE(board, nullptr);
    EXPECT_NE(bundle->LoadAsset<Sprite>("star"), nullptr);
}
