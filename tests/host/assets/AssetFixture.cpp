/*
 * Builds a small asset world in a temporary folder and runs it without a window. Tests describe
 * bundles; these become bundle files in the cache folder plus one JSON table that says which file
 * holds which asset, and Init comes after both are on disk. The installed services hand out the
 * fixture's own entry behaviour, file manager and task pool. Work then moves only as tests run
 * player frames, because the pool is updated from a hook on the player's Update phase.
 */
#include "AssetFixture.h"

#include <nlohmann/json.hpp>

#include "engine/base/Object.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "host/app/HostAssembly.h"
#include "host/assets/AssetBundleSurrogate.h"
#include "host/core/EngineServices.h"
#include "support/process/ResetProcess.h"

using namespace GameCore;

namespace AssetsTest {

// Every pixel gets the same colour, so images of one size have equal content and tests tell
// textures apart by name.
std::string PngBytes(int width, int height) {
    Engine::Texture2D texture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texture.SetPixel(x, y, Engine::Color32(0, 128, 255, 255));
        }
    }
    std::vector<std::uint8_t> png = texture.EncodeToPNG();
    return {png.begin(), png.end()};
}

void AssetFixture::SetUp() {
    PlomTest::ResetProcess();
    Engine::AsyncOperation::WaitForWorkersEachFrame(true);
    Engine::ComponentRegistry::Register<Engine::SpriteRenderer>("SpriteRenderer");
    Engine::ComponentFields::Add("SpriteRenderer", "sprite", &Engine::SpriteRenderer::sprite);
    files = std::make_unique<VirtualFileManager>(temp / "w", temp / "w/Temp");
    pool = std::make_unique<TaskPool>(4);
    entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>();
    // The lambdas capture the fixture and read its members when called, so they must not be called
    // after those members are gone. The collection service only counts its calls.
    EngineServices::Install({
        .entryBehaviour = [this](GameEngine*) -> Engine::Behaviour* { return entry; },
        .fileManager = [this](GameEngine*) -> IFileManager* { return files.get(); },
        .mainTaskPool = [this](GameEngine*) { return pool.get(); },
        .garbageCollect = [this](GameEngine*) { ++engineCollections; },
    });
    player = std::make_unique<Engine::Player>(Engine::PlayerSettings{Engine::PlayerMode::Headless, 30, 0});
    frame = GameCore::AttachHostFrame(*player);
    // The engine's turn runs its task pool; this fixture has a pool but no engine.
    poolHook = player->AddHook(Engine::FramePhase::Update, [this] { pool->Update(); });
    // Init is left to the test, which first has to write the bundles and the table.
    manager = std::make_unique<AssetManager>();
}

// The connections go before the player they hook into, and the pool hook also before the pool,
// since its lambda dereferences it. The manager goes before the pool.
void AssetFixture::TearDown() {
    Engine::Scene::Reset();
    Engine::Object::FlushDestroyed();
    frame = {};
    poolHook = {};
    player.reset();
    manager.reset();
    pool.reset();
    PlomTest::ResetProcess();
}

std::string AssetFixture::CachePath(const std::string& relative) const {
    return temp / ("w/Caches/" + relative);
}

void AssetFixture::WriteBundle(const std::string& file, const Engine::BundleWriter& writer) {
    std::filesystem::create_directories(std::filesystem::path(CachePath(file)).parent_path());
    ASSERT_TRUE(writer.Write(CachePath(file)));
}

void AssetFixture::WriteBundle(const TestBundle& bundle) {
    Engine::BundleWriter writer(bundle.name);
    for (const std::string& depend : bundle.depend) {
        // Manifest dependencies are bundle names; the table's are file names "assetBundles/<name>.<hash>.ab".
        std::string name = depend.substr(depend.find('/') + 1);
        // "assetBundles/common.c1.ab" becomes "common.c1.ab" and then "common". The cut is at the
        // first dot, so a bundle name must not contain one. Without a slash, find gives npos,
        // adding 1 wraps to 0 and the whole string is kept.
        writer.AddDependency(name.substr(0, name.find('.')));
    }
    for (const std::string& texture : bundle.textures) {
        writer.AddTexture(texture, "textures/" + texture + ".png", PngBytes());
        Engine::SpriteDescription sprite;
        sprite.texture = {"", texture, Engine::AssetType::Texture2D};
        writer.AddSprite("s_" + texture, sprite);
    }
    WriteBundle(bundle.file, writer);
}

// A bundle with texture m0 lists "texture/m0" and "sprite/s_m0". The dump is compact and ends in
// "]}", which a test relies on when it splices in another row.
std::string AssetFixture::TableOf(const std::vector<TestBundle>& bundles) {
    nlohmann::json entries = nlohmann::json::array();
    for (const TestBundle& bundle : bundles) {
        nlohmann::json assets = nlohmann::json::array();
        for (const std::string& texture : bundle.textures) {
            assets.push_back("texture/" + texture);
            assets.push_back("sprite/s_" + texture);
        }
        nlohmann::json entry = {{"filename", bundle.file}, {"asset", assets}};
        if (!bundle.depend.empty()) {
            entry["depend"] = bundle.depend;
        }
        entries.push_back(entry);
    }
    return nlohmann::json{{"bundle", entries}}.dump();
}

void AssetFixture::WriteTable(const std::string& json) {
    temp.Write("w/Caches/" + std::string(AssetManager::ConfigFilename), json);
}

bool AssetFixture::InitManager() {
    return manager->Init(nullptr);
}

void AssetFixture::Build(const std::vector<TestBundle>& bundles) {
    for (const TestBundle& bundle : bundles) {
        WriteBundle(bundle);
    }
    WriteTable(TableOf(bundles));
    ASSERT_TRUE(InitManager());
}

void AssetFixture::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        player->Frame();
    }
}

// The condition is checked before each frame, so 0 means it already held. A result equal to the
// limit doesn't tell success from giving up, so callers check the condition again.
int AssetFixture::FramesUntil(const std::function<bool()>& done, int limit) {
    int frames = 0;
    while (!done() && frames < limit) {
        player->Frame();
        ++frames;
    }
    return frames;
}

// The pointer is borrowed from the cache and dies with its record, so look it up again after
// anything that may collect bundles.
AssetManager::AssetBundleSurrogate* AssetFixture::Record(const std::string& file) {
    auto found = manager->AssetBundleCache().find(file);
    return found != manager->AssetBundleCache().end() ? found->second.get() : nullptr;
}

}  // namespace AssetsTest
