/*
 * Drives an AssetManager over bundles and tables written to temporary folders, following the path
 * from an asset's name through the table to a bundle record, an open bundle and a live asset, and
 * back again through unloading. A test writes its files first and initialises the manager
 * afterwards, because the table is read at that point. The fixture supplies the manager, the
 * captured log, the file table and the frame stepping that the tests share. Outcomes are judged by
 * returned pointers, reference counts, the engine's list of open bundles and log lines, so
 * rewording a message breaks tests here.
 */
#include "host/assets/AssetManager.h"

#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "host/assets/AssetBundleSurrogate.h"

using namespace GameCore;

namespace AssetsTest {
namespace {

// The middle piece of each name is what tests later pass to AddVirtualFile beside the short name:
// "c.ab" with "cc33" has to lead to "assetBundles/c.cc33.ab", so the two must change together.
const std::string A = "assetBundles/a.aa11.ab";
const std::string B = "assetBundles/b.bb22.ab";
const std::string C = "assetBundles/c.cc33.ab";

// C is reached from A by two routes, directly and through B. This is why C's count reaches 2 and
// why it shows up twice in a list of missing files. The asset name "ta" is asked for as texture/ta
// and as sprite/s_ta.
const TestBundle BundleA{A, "a", {B, C}, {"ta"}};
const TestBundle BundleB{B, "b", {C}, {"tb"}};
const TestBundle BundleC{C, "c", {}, {"tc"}};

using AssetManagerTest = AssetFixture;

// The table maps paths whatever their case; duplicates stop the reading but keep what came before.
TEST_F(AssetManagerTest, ReadsTheTable) {
    Build({BundleA, BundleB, BundleC});
    EXPECT_TRUE(log.Contains(Engine::LogType::Info, "ConfigPath: " + CachePath("assetBundles/asset.json")));
    EXPECT_TRUE(log.Contains(Engine::LogType::Info, "Config Bundle Count: 3"));
    EXPECT_TRUE(manager->HasAsset("texture/ta"));
    EXPECT_TRUE(manager->HasAsset("Sprite/S_TB"));
    EXPECT_FALSE(manager->HasAsset("texture/none"));
    EXPECT_TRUE(manager->IsAssetExist("texture/tc"));
    // The maps are read directly here, without the lookup that accepts other cases, so the key is
    // spelled in lower case. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(manager->Asset2Bundle().at("sprite/s_ta"), A);
    EXPECT_EQ(manager->Name2Bundle().at(B).depend, std::vector<std::string>{C});
    // Reading the table makes no bundle records; they appear once a bundle is asked for or
    // retained.
    EXPECT_TRUE(manager->AssetBundleCache().empty());

    // IsAssetExist depends on the bundle's file as well as on the table: it was true for this path
    // until the file went.
    std::filesystem::remove(CachePath(C));
    EXPECT_FALSE(manager->IsAssetExist("texture/tc"));
    // Neither a path whose bundle file is gone nor one the table lacks may leave a record for C.
    manager->RetainAssetBundleByAsset("texture/tc");
    manager->RetainAssetBundleByAsset("texture/none");
    EXPECT_EQ(Record(C), nullptr);
}

// Text that cannot be parsed, or a member of the wrong type, keeps nothing. A duplicate also fails
// Init, but the entries read before it stay in the maps.
TEST_F(AssetManagerTest, BadTablesFailInit) {
    struct Case {
        const char* name;
        const char* json;  // nullptr: no table at all
        std::vector<std::string> errors;
        // With a repeated bundle the second entry is refused, which leaves 1. With a repeated
        // asset, y.1.ab is already entered when its asset clashes with that of x.1.ab, which
        // leaves 2.
        std::size_t bundlesKept;
    };
    const Case cases[] = {
        {"missing", nullptr, {"Config Is Null"}, 0},
        {"not json", "{\"bundle\": [", {"Config Is Null"}, 0},
        {"wrong type", R"({"bundle": [{"filename": 3}]})", {"Config Is Null"}, 0},
        {"duplicate bundle",
         R"({"bundle": [{"filename": "x.1.ab", "asset": ["a"]}, {"filename": "x.1.ab", "asset": ["b"]}]})",
         {"AssetManager::InitAssetBundleConfig: bundle \"x.1.ab\" is listed twice"},
         1},
        {"duplicate asset",
         R"({"bundle": [{"filename": "x.1.ab", "asset": ["a"]}, {"filename": "y.1.ab", "asset": ["a"]}]})",
         {"AssetManager::InitAssetBundleConfig: asset \"a\" of \"y.1.ab\" is already in \"x.1.ab\""},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a null json relies on no table being left over. remove only returns false
        // when there is no file, so it does no harm in the first round.
        std::filesystem::remove(CachePath(AssetManager::ConfigFilename));
        if (c.json != nullptr) {
            WriteTable(c.json);
        }
        // A new manager starts with empty maps, so bundlesKept counts this case's table alone. The
        // log is cleared after that, so that the errors found below come from this Init.
        manager = std::make_unique<AssetManager>();
        log.Clear();
        EXPECT_FALSE(InitManager());
        for (const std::string& error : c.errors) {
            EXPECT_TRUE(log.Contains(Engine::LogType::Error, error));
        }
        EXPECT_EQ(manager->Name2Bundle().size(), c.bundlesKept);
    }
    // Unknown members are ignored; a reload keeps records already made.
    WriteTable(R"({"extra": 1, "bundle": [{"filename": ")" + C +
               R"(", "asset": ["texture/tc"], "size": 9}]})");
    // The bundle's file has to be on disk, because retaining an asset without it makes no record.
    WriteBundle(BundleC);
    manager = std::make_unique<AssetManager>();
    ASSERT_TRUE(InitManager());
    manager->RetainAssetBundleByAsset("texture/tc");
    manager->ReloadAssetConfig();
    EXPECT_TRUE(manager->HasAsset("texture/tc"));
    ASSERT_NE(Record(C), nullptr);
    // One retain gives 1; the reload neither resets it to 0 nor counts it again.
    EXPECT_EQ(Record(C)->referenceCount, 1);
}

// A depends on B and C, B on C: records count their dependents, and unloading A takes all three.
TEST_F(AssetManagerTest, DependentRecordsCountAndUnloadTogether) {
    Build({BundleA, BundleB, BundleC});
    // Asking for A's record is enough to make the records of B and C as well.
    auto a = manager->GetAssetBundleSurrogate(A);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Record(B), nullptr);
    ASSERT_NE(Record(C), nullptr);
    // The counts are of dependents: nothing depends on A, so 0; A depends on B, so 1; A and B both
    // depend on C, so 2.
    EXPECT_EQ(a->referenceCount, 0);
    EXPECT_EQ(Record(B)->referenceCount, 1);
    EXPECT_EQ(Record(C)->referenceCount, 2);

    ASSERT_TRUE(manager->LoadAssetBundle(A));
    EXPECT_TRUE(Record(B)->IsLoaded());
    // Three and not four: C is needed by both A and B but is opened once.
    EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 3u);

    // Nothing besides A holds B, and nothing besides A and B holds C, so this one call has to
    // empty the whole cache.
    manager->UnloadAssetBundle(A, false);
    EXPECT_TRUE(manager->AssetBundleCache().empty());
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    for (const std::string& name : {A, B, C}) {
        EXPECT_TRUE(log.Contains(Engine::LogType::Info, "AssetBundle " + name + " unloaded")) << name;
    }
    // A record never loaded unloads too, and an unknown name is ignored.
    manager->GetAssetBundleSurrogate(C);
    manager->UnloadAssetBundle("assetBundles/none.1.ab", false);
    // C's record has no dependents this time and was not opened, so an ordinary collection has to
    // drop it.
    manager->Collect();
    EXPECT_TRUE(manager->AssetBundleCache().empty());
}

// An asset the scene still uses keeps its bundle through collection; once it is gone the bundle goes.
TEST_F(AssetManagerTest, CollectKeepsBundlesWithLiveAssets) {
    Build({BundleA, BundleB, BundleC});
    auto sprite = manager->GetSprite("sprite/s_tc");
    ASSERT_NE(sprite, nullptr);
    Engine::GameObject* piece = Engine::GameObject::Create("Piece");
    // The renderer now refers to the sprite, which makes it an asset in use by the scene.
    piece->AddComponent<Engine::SpriteRenderer>()->sprite = sprite;
    // The local pointer has to go, or it could keep the sprite alive by itself and hide whether
    // the scene's reference counts.
    sprite.reset();
    EXPECT_TRUE(manager->IsAssetLoaded("sprite/s_tc"));

    int completions = 0;
    // The collection finishes over later frames, so the test steps frames until the callback
    // reports the end.
    manager->GarbageCollect([&] { ++completions; });
    FramesUntil([&] { return completions > 0; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(engineCollections, 1);
    ASSERT_NE(Record(C), nullptr);
    EXPECT_TRUE(Record(C)->IsLoaded());

    Engine::Object::Destroy(piece);
    // The frame lets the destruction take effect, so that the renderer no longer holds the sprite
    // when the next collection looks for users.
    Frames(1);
    bool unloadedBeforeCallback = false;
    manager->GarbageCollect([&] {
        ++completions;
        // Read inside the callback, since a check made after the frames could not tell whether the
        // bundle went before the callback or after it.
        unloadedBeforeCallback = Record(C) == nullptr;
    });
    FramesUntil([&] { return completions > 1; });
    // The extra frames give an unwanted second call of the callback time to show; the count has to
    // stay at 2.
    Frames(3);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(unloadedBeforeCallback);
    EXPECT_FALSE(manager->IsAssetLoaded("sprite/s_tc"));
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());

    // A null callback is skipped.
    manager->GarbageCollect(nullptr);
    Frames(3);
    // Three GarbageCollect calls, three engine collections: a null callback leaves out the call at
    // the end, not the collection.
    EXPECT_EQ(engineCollections, 3);
    // The getter loads a collected asset again.
    EXPECT_NE(manager->GetSprite("sprite/s_tc"), nullptr);
    EXPECT_TRUE(manager->IsAssetLoaded("sprite/s_tc"));
}

// Force unloads pinned bundles and bundles whose assets are in use, destroying those assets.
TEST_F(AssetManagerTest, CollectForceUnloadsEverything) {
    Build({BundleA, BundleB, BundleC});
    // Pinning takes the short name, and this entry is what leads from "c.ab" to C, so it has to
    // exist before the pin.
    files->AddVirtualFile("assetBundles", "assetBundles", "", "", "c.ab", 1, "cc33", "");
    manager->LoadAssetBundlePersistent("c.ab");
    ASSERT_EQ(manager->PersistentCache().count(C), 1u);
    auto texture = manager->GetTexture2D("texture/ta");
    ASSERT_NE(texture, nullptr);

    manager->Collect();
    // An ordinary collection keeps all three: C is pinned, A's texture is held by the test, and B
    // is a dependency of A.
    EXPECT_EQ(manager->AssetBundleCache().size(), 3u);
    manager->CollectForce();
    EXPECT_TRUE(manager->AssetBundleCache().empty());
    // Holding a shared pointer does not stop a forced unload. The C++ object is still there to be
    // asked, but it reports itself destroyed, so holders must check before they use it.
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_FALSE(manager->IsAssetLoaded("texture/ta"));
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    // The getter opens the bundle again rather than hand back the destroyed texture.
    auto again = manager->GetTexture2D("texture/ta");
    ASSERT_NE(again, nullptr);
    // The old texture is still held here, so its address cannot have been reused and unequal
    // pointers do prove a new object.
    EXPECT_NE(again, texture);
    EXPECT_FALSE(again->IsDestroyed());
    manager->CollectForce();

    // The pin went with its bundle, so the bundle can be pinned again.
    EXPECT_TRUE(manager->PersistentCache().empty());
    manager->LoadAssetBundlePersistent("c.ab");
    ASSERT_NE(Record(C), nullptr);
    // Were the old pin still listed, the second pin would count as a repeat and add no hold. The 1
    // is the new pin's hold on a new record.
    EXPECT_EQ(Record(C)->referenceCount, 1);
}

// Pinning twice adds one hold; unpinning twice removes one; only then may Collect unload.
TEST_F(AssetManagerTest, PinningCountsOnce) {
    Build({BundleC});
    files->AddVirtualFile("assetBundles", "assetBundles", "", "", "c.ab", 1, "cc33", "");
    manager->LoadAssetBundlePersistent("c.ab");
    manager->LoadAssetBundlePersistent("c.ab");
    ASSERT_NE(Record(C), nullptr);
    EXPECT_EQ(Record(C)->referenceCount, 1);
    // The two pinned assets are the bundle's texture and the sprite made with it, tc and s_tc.
    EXPECT_EQ(manager->PersistentCache().at(C).size(), 2u);
    // The pin holds its assets, so they outlive the engine's unloading of unused ones.
    std::weak_ptr<Engine::Object> pinned = manager->PersistentCache().at(C).front();
    Engine::AssetMemory::UnloadUnusedAssetsImmediate();
    EXPECT_FALSE(pinned.expired());
    manager->Collect();
    EXPECT_NE(Record(C), nullptr);

    manager->ClearPersistentBundle("c.ab");
    EXPECT_EQ(Record(C)->referenceCount, 0);
    // Clearing a pin that is already gone must not lower the count again, which would take it from
    // 0 to -1 and upset later holds.
    manager->ClearPersistentBundle("c.ab");
    EXPECT_EQ(Record(C)->referenceCount, 0);
    manager->Collect();
    EXPECT_EQ(Record(C), nullptr);

    // A name the file table lacks pins nothing.
    manager->LoadAssetBundlePersistent("none.ab");
    EXPECT_TRUE(manager->PersistentCache().empty());
}

// A getter finds the bundle through the table and then asks it for an asset of its own type. A
// path of another type therefore gives null and an error line, not a conversion. Later calls for
// the same path return the same object, whatever the case of its letters.
TEST_F(AssetManagerTest, TypedGettersLoadByPathType) {
    Build({BundleA, BundleB, BundleC});
    auto texture = manager->GetTexture2D("Texture/TB");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(manager->GetTexture2D("texture/tb"), texture);
    auto sprite = manager->GetSprite("sprite/s_tb");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(manager->GetAsset("sprite/s_tb"), sprite);
    EXPECT_TRUE(manager->IsAssetLoaded("TEXTURE/tb"));
    // Loading from B brings in what B depends on, not what depends on B, so A's texture stays
    // unloaded.
    EXPECT_FALSE(manager->IsAssetLoaded("texture/ta"));
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));

    struct Case {
        const char* name;
        // The getters return different pointer types, so each case compares with null inside its
        // own callable and hands back a plain bool.
        std::function<bool()> isNull;
        std::string error;
    };
    const Case cases[] = {
        {"unknown path", [&] { return manager->GetSprite("sprite/none") == nullptr; },
         "cannot find assetBundleName for sprite/none"},
        {"wrong type", [&] { return manager->GetTexture2D("sprite/s_ta") == nullptr; },
         "cannot find asset for sprite/s_ta at " + A},
        {"prefab of a texture", [&] { return manager->GetPrefab("texture/ta") == nullptr; },
         "cannot find asset for texture/ta at " + A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The load happens when isNull is called below, so clearing here leaves the log with that
        // one case's lines.
        log.Clear();
        EXPECT_TRUE(c.isNull());
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.error));
    }
}

// A 16-bit mono WAV of four samples.
std::string WavBytes() {
    // WAV files store numbers low byte first, and the shifts give that order on any host: 16000 is
    // 0x3E80 and becomes the bytes 80 3E 00 00. Shifts bind tighter than &, so each byte is
    // shifted down first and masked after.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                           static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
    };
    // Meant for values below 65536, as two bytes hold no more; the ones passed here are 1, 2 and
    // 16.
    auto u16 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    // Eight bytes at two bytes a sample in one channel make four samples, the number the getter
    // test expects from the loaded clip.
    const std::string samples(8, '\x10');
    // In order: PCM format, one channel, 8000 samples a second, 16000 bytes a second (8000 * 2), 2
    // bytes per frame and 16 bits per sample. The fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    std::string fmt = u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    // Each size counts just the bytes after it: 16 for the format chunk and 8 for the data. The
    // body that the RIFF size covers is 4 + (8 + 16) + (8 + 8) = 44 bytes. Taking the sizes from
    // the strings keeps them right if the samples change.
    std::string body = "WAVEfmt " + u32(fmt.size()) + fmt + "data" + u32(samples.size()) + samples;
    return "RIFF" + u32(body.size()) + body;
}

// Each kind of asset comes through its own getter, and through GetAsset; the path's leading word
// picks the type asked of the bundle.
TEST_F(AssetManagerTest, EveryKindLoadsThroughItsGetter) {
    const std::string file = "assetBundles/kinds.k1.ab";
    Engine::BundleWriter writer("kinds");
    writer.AddTexture("logo", "t/logo.png", PngBytes());
    Engine::SpriteDescription sprite;
    // The texture and the sprite are both called "logo", so the reference has to give the type as
    // well as the name.
    sprite.texture = {"", "logo", Engine::AssetType::Texture2D};
    writer.AddSprite("logo", sprite);
    writer.AddAudioClip("click", "a/click.wav", WavBytes());
    writer.AddShader("sprites", "Sprites/Default");
    writer.AddPrefab("box", "p/box.json", R"({"format": 1, "root": {"name": "Box"}})");
    writer.AddTextAsset("notes", "n/notes.txt", "hello");
    WriteBundle(file, writer);
    // The table lists paths with a leading type word, while the writer was given bare names. The
    // part after the slash has to match a name in the bundle.
    WriteTable(R"({"bundle": [{"filename": ")" + file +
               R"(", "asset": ["texture/logo", "sprite/logo", "audio/click", "shader/sprites",
               "prefab/box", "config/notes"]}]})");
    ASSERT_TRUE(InitManager());

    EXPECT_EQ(manager->AssetTypeOf("sprite/logo"), Engine::AssetType::Sprite);
    // The type word is matched at the start of the path and needs no slash: this path contains two
    // type words, and the one it begins with wins. An empty path begins with none of them and
    // gives Any.
    EXPECT_EQ(manager->AssetTypeOf("texturesprite"), Engine::AssetType::Texture2D);
    EXPECT_EQ(manager->AssetTypeOf(""), Engine::AssetType::Any);
    struct Case {
        const char* path;
        // A shared pointer to a derived asset converts to one of the base class, which lets
        // getters with different results share one table.
        std::function<std::shared_ptr<Engine::Object>()> get;
    };
    const Case cases[] = {
        {"texture/logo", [&] { return manager->GetTexture2D("texture/logo"); }},
        {"sprite/logo", [&] { return manager->GetSprite("sprite/logo"); }},
        {"audio/click", [&] { return manager->GetAudioClip("audio/click"); }},
        {"shader/sprites", [&] { return manager->GetShader("shader/sprites"); }},
        {"prefab/box", [&] { return manager->GetPrefab("prefab/box"); }},
        {"config/notes", [&] { return manager->GetAsset("config/notes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::shared_ptr<Engine::Object> asset = c.get();
        ASSERT_NE(asset, nullptr);
        // The general route has to hand back the object already loaded, not a second copy.
        EXPECT_EQ(manager->GetAsset(c.path), asset);
        EXPECT_TRUE(manager->IsAssetLoaded(c.path));
    }
    // The bundle's entry leads to the shader the engine knows by this name, so the getter gives
    // the same object as Find.
    EXPECT_EQ(manager->GetShader("shader/sprites"), Engine::Shader::Find("Sprites/Default"));
    EXPECT_EQ(std::dynamic_pointer_cast<Engine::TextAsset>(manager->GetAsset("config/notes"))->text(),
              "hello");
    EXPECT_EQ(manager->GetAudioClip("audio/click")->samples(), 4);
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
    // Reached through the engine's interface as well.
    IAssetManager& contract = *manager;
    EXPECT_NE(contract.GetSprite("sprite/logo"), nullptr);
    EXPECT_TRUE(contract.HasAsset("Audio/Click"));
}

// Damaged input gives null results and clear lines, and leaves no bundle registered.
TEST_F(AssetManagerTest, BadBundlesGiveNullWithoutLeftovers) {
    // Each bundle but the first fails in a way of its own, and the table below lists all of them,
    // the unwritten one too.
    const std::string good = "assetBundles/good.g1.ab";
    const std::string corrupt = "assetBundles/corrupt.c1.ab";
    const std::string absentEntry = "assetBundles/absent.e1.ab";
    const std::string badPrefab = "assetBundles/prefab.p1.ab";
    const std::string missingFile = "assetBundles/missing.m1.ab";
    const std::string needsMissing = "assetBundles/needs.n1.ab";
    const std::string loopA = "assetBundles/loopa.l1.ab";
    const std::string loopB = "assetBundles/loopb.l2.ab";

    // One sound bundle among the damaged ones shows that their failures do not spread: its texture
    // must still load at the end.
    WriteBundle({good, "good", {}, {"tg"}});
    // The file exists but cannot be opened as a bundle. This differs from missingFile, which is
    // listed in the table but not written at all.
    temp.Write("w/Caches/" + corrupt, "this is not a zip archive");
    Engine::BundleWriter absent("absent");
    Engine::AssetDescription description;
    description.name = "ghost";
    description.type = Engine::AssetType::Texture2D;
    description.file = "textures/ghost.png";
    // Only the description is added, with no bytes for textures/ghost.png, so the manifest names
    // an entry that the archive lacks.
    absent.AddAsset(description);
    WriteBundle(absentEntry, absent);
    // Both prefabs are well-formed JSON and fail on a component type or a field that is not known.
    // The fault lies in single assets, so this bundle opens and stays open, unlike the others that
    // fail.
    Engine::BundleWriter prefabs("prefab");
    prefabs.AddPrefab("unknowncomponent", "p/a.json",
                      R"({"format": 1, "root": {"name": "A", "components": [{"type": "Nope"}]}})");
    prefabs.AddPrefab("unknownfield", "p/b.json",
                      R"({"format": 1, "root": {"name": "B", "components": [{"type": "SpriteRenderer",
                          "fields": {"nope": 1}}]}})");
    WriteBundle(badPrefab, prefabs);
    // The bundles are written with empty dependency lists; the dependencies come from the "depend"
    // members of the table below. A missing dependency has to fail the bundle that needs it, even
    // though its own file is sound.
    WriteBundle({needsMissing, "needs", {}, {"tn"}});
    // The table makes loopa and loopb depend on each other, so following dependencies has to end
    // in a failure and not go round without end.
    WriteBundle({loopA, "loopa", {}, {"tla"}});
    WriteBundle({loopB, "loopb", {}, {"tlb"}});
    WriteTable(R"({"bundle": [
        {"filename": ")" +
               good + R"(", "asset": ["texture/tg"]},
        {"filename": ")" +
               corrupt + R"(", "asset": ["texture/corrupt"]},
        {"filename": ")" +
               absentEntry + R"(", "asset": ["texture/ghost"]},
        {"filename": ")" +
               badPrefab + R"(", "asset": ["prefab/unknowncomponent", "prefab/unknownfield"]},
        {"filename": ")" +
               missingFile + R"(", "asset": ["texture/missing"]},
        {"filename": ")" +
               needsMissing + R"(", "asset": ["texture/tn"], "depend": [")" + missingFile + R"("]},
        {"filename": ")" +
               loopA + R"(", "asset": ["texture/tla"], "depend": [")" + loopB + R"("]},
        {"filename": ")" +
               loopB + R"(", "asset": ["texture/tlb"], "depend": [")" + loopA + R"("]}
    ]})");
    // Init succeeds because the table itself is sound; the damage shows once an asset is asked
    // for.
    ASSERT_TRUE(InitManager());

    struct Case {
        const char* name;
        std::string path;
        std::string bundle;
        std::string extraError;  // besides "cannot find asset for ..."
    };
    const Case cases[] = {
        {"corrupt file", "texture/corrupt", corrupt, corrupt},
        {"manifest names an absent entry", "texture/ghost", absentEntry, "textures/ghost.png"},
        {"unknown component", "prefab/unknowncomponent", badPrefab, "unknown component type \"Nope\""},
        {"unknown field", "prefab/unknownfield", badPrefab, "unknown field \"nope\" of \"SpriteRenderer\""},
        {"missing bundle file", "texture/missing", missingFile, ""},
        {"missing dependency", "texture/tn", needsMissing, "AssetBundle " + missingFile + " load failed"},
        {"dependency cycle", "texture/tla", loopA, "load failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_EQ(manager->GetAsset(c.path), nullptr);
        EXPECT_TRUE(
            log.Contains(Engine::LogType::Error, "cannot find asset for " + c.path + " at " + c.bundle));
        if (!c.extraError.empty()) {
            EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.extraError));
        }
        // A failed load must not leave the path marked as loaded, or later callers would expect an
        // asset that is not there.
        EXPECT_FALSE(manager->IsAssetLoaded(c.path));
    }
    // Only the prefab bundle itself opened; each failed open left nothing behind.
    for (const auto& bundle : Engine::AssetBundle::GetAllLoadedAssetBundles()) {
        EXPECT_EQ(bundle->manifest().name, "prefab");
    }
    EXPECT_NE(manager->GetTexture2D("texture/tg"), nullptr);
    manager->CollectForce();
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

// A prefab from a bundle builds its objects with the sprite its fields name from the same bundle.
TEST_F(AssetManagerTest, PrefabInstantiatesFromItsBundle) {
    const std::string file = "assetBundles/board.b1.ab";
    Engine::BundleWriter writer("board");
    writer.AddTexture("dot", "t/dot.png", PngBytes(4, 4));
    Engine::SpriteDescription sprite;
    sprite.texture = {"", "dot", Engine::AssetType::Texture2D};
    writer.AddSprite("dot", sprite);
    // The texture and the sprite are both named "dot", so the field gives the type too.
    writer.AddPrefab("piece", "p/piece.json", R"({"format": 1, "root": {"name": "Piece",
        "components": [{"type": "SpriteRenderer", "fields": {"sprite": {"asset": "dot", "type": "Sprite"}}}],
        "children": [{"name": "Shadow"}]}})");
    WriteBundle(file, writer);
    // The table's path has a folder in it, prefab/board/piece, while the bundle knows the prefab
    // as "piece": the last part of the path is what has to match.
    WriteTable(R"({"bundle": [{"filename": ")" + file +
               R"(", "asset": ["prefab/board/piece", "sprite/dot"]}]})");
    ASSERT_TRUE(InitManager());

    auto prefab = manager->GetPrefab("Prefab/Board/Piece");
    ASSERT_NE(prefab, nullptr);
    Engine::GameObject* made = prefab->Instantiate();
    ASSERT_NE(made, nullptr);
    // Instantiate adds "(Clone)" to the name from the JSON, so code that looks for made objects by
    // name has to allow for it.
    EXPECT_EQ(made->name, "Piece(Clone)");
    auto* renderer = made->GetComponent<Engine::SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The prefab's own reference and the getter must lead to one shared sprite, not to two loaded
    // copies.
    EXPECT_EQ(renderer->sprite, manager->GetSprite("sprite/dot"));
    // Counts Piece and its child Shadow; the renderer is a component and adds nothing.
    EXPECT_EQ(prefab->objectCount(), 2u);
}

// Bundles and the table packaged with the application open through the data path.
TEST_F(AssetManagerTest, PackagedBundlesOpenThroughTheDataPath) {
    const std::string file = "assetBundles/packed.p1.ab";
    Engine::BundleWriter writer("packed");
    writer.AddTexture("logo", "t/logo.png", PngBytes());
    std::filesystem::create_directories(temp / "pkg/assets/assetBundles");
    // The bundle goes under the package's assets folder and not into the cache, so finding it
    // proves that the package was searched.
    ASSERT_TRUE(writer.Write(temp / ("pkg/assets/" + file)));
    temp.Write("pkg/assets/assetBundles/asset.json",
               R"({"bundle": [{"filename": ")" + file + R"(", "asset": ["texture/logo"]}]})");
    // The package must be set before Init, because in this test the table too exists only there.
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(temp / "pkg"));
    ASSERT_TRUE(InitManager());

    // The "!assets/" part marks a place inside the package. With no cached copy of the file, the
    // path has to resolve to the packaged one.
    EXPECT_EQ(manager->ResolveBundlePath(file), Engine::Application::dataPath() + "!assets/" + file);
    ASSERT_NE(manager->GetTexture2D("texture/logo"), nullptr);
    ASSERT_NE(Record(file), nullptr);
    // The open bundle reports the resolved path, which shows that the load used it as well.
    EXPECT_EQ(Record(file)->assetBundle->path(), Engine::Application::dataPath() + "!assets/" + file);
}

// Missing bundles of a dependency tree, depth first with the bundle before its dependencies.
TEST_F(AssetManagerTest, ListsMissingDependencies) {
    Build({BundleA, BundleB, BundleC});
    EXPECT_TRUE(manager->GetNotExistDependBundleVirtualFiles("texture/ta").empty());
    // These entries let a bundle's file name be turned into a virtual file: "c.ab" with "cc33"
    // answers for C. Before they exist, the check above passes since no file is missing.
    files->AddVirtualFile("assetBundles", "assetBundles", "", "", "a.ab", 1, "aa11", "");
    files->AddVirtualFile("assetBundles", "assetBundles", "", "", "b.ab", 1, "bb22", "");
    files->AddVirtualFile("assetBundles", "assetBundles", "", "", "c.ab", 1, "cc33", "");
    log.Clear();
    EXPECT_TRUE(manager->GetNotExistDependBundleFileNames("texture/ta").empty());
    EXPECT_FALSE(log.Contains("added to list"));

    std::filesystem::remove(CachePath(C));
    // The walk from A goes to B, from there to C, and then to C again as A's own dependency. A and
    // B are on disk and not listed, while C is listed once for each route, so callers have to
    // expect duplicates.
    EXPECT_EQ(manager->GetNotExistDependBundleFileNames("texture/ta"), (std::vector<std::string>{C, C}));
    EXPECT_TRUE(log.Contains(Engine::LogType::Info,
                             "[RecursivelyGetNotExistDependBundleFileNames] added to list: " + C));
    auto missing = manager->GetNotExistDependBundleVirtualFiles("texture/tb");
    // From B a single route leads to C, hence one entry here where A gave two.
    ASSERT_EQ(missing.size(), 1u);
    ASSERT_NE(missing[0], nullptr);
    EXPECT_EQ(missing[0]->VirtualName(), "assetBundles/c.ab");
    // A path the table lacks gives an empty list, the same answer as a path with nothing missing.
    EXPECT_TRUE(manager->GetNotExistDependBundleFileNames("texture/none").empty());
}

}  // namespace
}  // namespace AssetsTest
