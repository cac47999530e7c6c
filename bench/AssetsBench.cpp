/*
 * Compares the asset manager's cached texture lookup with a bare hash map, then times a bulk
 * asynchronous sprite load. All three benchmarks share one lazily built world, which writes a
 * bundle and its table to disk, installs the engine services and only then creates the player and
 * the manager. The lookups call the manager directly, while the load advances by running player
 * frames, whose hooks serve the async operations and the task pool.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Delegate.h"
#include "engine/base/Log.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "host/assets/AssetManager.h"
#include "host/core/EngineServices.h"
#include "host/core/TaskPool.h"
#include "host/files/VirtualFileManager.h"

using namespace GameCore;

namespace {

constexpr int AssetCount = 200;

class Entry : public Engine::Cloneable<Entry, Engine::Behaviour> {};

std::string Png() {
    Engine::Texture2D texture(2, 2);
    std::vector<std::uint8_t> png = texture.EncodeToPNG();
    // Built from iterators, so zero bytes inside the PNG stay in the string instead of ending it.
    return {png.begin(), png.end()};
}

// A manager over one bundle of AssetCount textures with a sprite each, in a temporary cache.
struct World {
    // Members are destroyed in reverse order: both hooks go before the player they were made on,
    // and the player before the manager, the pool and the files.
    std::filesystem::path root;
    std::unique_ptr<VirtualFileManager> files;
    std::unique_ptr<TaskPool> pool = std::make_unique<TaskPool>(4);
    std::unique_ptr<AssetManager> manager;
    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection asyncHook;
    Engine::ScopedConnection poolHook;
    std::vector<std::string> textures;
    std::vector<std::string> sprites;

    World() {
        Engine::Log::SetMinimumType(Engine::LogType::Error);
        root = std::filesystem::temp_directory_path() / "plom_assets_bench";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Caches/assetBundles");
        // Relative to Caches. The same string places the bundle on disk and names it in the table,
        // so both uses must agree.
        const std::string file = "assetBundles/pieces.b1.ab";
        Engine::BundleWriter writer("pieces");
        std::string assets;
        const std::string png = Png();
        for (int i = 0; i < AssetCount; ++i) {
            const std::string name = "piece" + std::to_string(i);
            writer.AddTexture(name, "t/" + name + ".png", png);
            Engine::SpriteDescription sprite;
            sprite.texture = {"", name, Engine::AssetType::Texture2D};
            writer.AddSprite("s_" + name, sprite);
            textures.push_back("texture/" + name);
            sprites.push_back("sprite/s_" + name);
            // Puts a comma before each pair but the first: i = 0 adds
            // "texture/piece0","sprite/s_piece0" and i = 1 adds
            // ,"texture/piece1","sprite/s_piece1".
            assets += (i > 0 ? ",\"" : "\"") + textures.back() + "\",\"" + sprites.back() + "\"";
        }
        if (!writer.Write((root / "Caches" / file).string())) {
            std::abort();
        }
        std::FILE* table = std::fopen((root / "Caches/assetBundles/asset.json").string().c_str(), "w");
        std::fprintf(table, "{\"bundle\": [{\"filename\": \"%s\", \"asset\": [%s]}]}", file.c_str(),
                     assets.c_str());
        std::fclose(table);

        files = std::make_unique<VirtualFileManager>(root.string(), (root / "Temp").string());
        Entry* entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>();
        // The callbacks return raw pointers that World keeps owning, and two of them capture this,
        // so the World must stay at one address.
        EngineServices::Install({
            .entryBehaviour = [entry](GameEngine*) -> Engine::Behaviour* { return entry; },
            .fileManager = [this](GameEngine*) -> IFileManager* { return files.get(); },
            .mainTaskPool = [this](GameEngine*) { return pool.get(); },
        });
        player =
            std::make_unique<Engine::Player>(Engine::PlayerSettings{Engine::PlayerMode::Headless, 60, 0});
        asyncHook = Engine::AsyncOperation::Attach(*player);
        poolHook = player->AddHook(Engine::FramePhase::Update, [this] { pool->Update(); });
        manager = std::make_unique<AssetManager>();
        if (!manager->Init(nullptr)) {
            std::abort();
        }
    }
};

World& Fixture() {
    // Built on the first call and then reused; callers fetch it before their timed loop, which
    // keeps the set-up out of the measurement.
    static World world;
    return world;
}

// Candidate: GetTexture2D of a texture already loaded and held by the caller.
void BM_GetTexture2DCached(benchmark::State& state) {
    World& world = Fixture();
    std::vector<std::shared_ptr<Engine::Texture2D>> held;
    for (const std::string& path : world.textures) {
        held.push_back(world.manager->GetTexture2D(path));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        std::shared_ptr<Engine::Texture2D> texture = world.manager->GetTexture2D(world.textures[i]);
        benchmark::DoNotOptimize(texture);
        i = i + 1 == world.textures.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_GetTexture2DCached);

// Baseline: a plain hash map from path to texture, the same paths in the same order.
void BM_HashMapLookup(benchmark::State& state) {
    World& world = Fixture();
    std::unordered_map<std::string, std::shared_ptr<Engine::Texture2D>> map;
    for (const std::string& path : world.textures) {
        map.emplace(path, world.manager->GetTexture2D(path));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(world.textures[i]);
        // Copies the shared_ptr out, so the baseline also ends each lookup owning a reference.
        std::shared_ptr<Engine::Texture2D> texture = it != map.end() ? it->second : nullptr;
        benchmark::DoNotOptimize(texture);
        i = i + 1 == world.textures.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_HashMapLookup);

// Both strings must equal the reported benchmark names; if either is not found, no ratio line is
// printed.
PLOM_RATIO(GetTexture2DCached, "BM_GetTexture2DCached", "BM_HashMapLookup");

// 200 sprites through LoadAssetsAsync from an unloaded bundle, frames run back to back; time per
// iteration is the wall time of those frames. Decodes run on workers, so the frame count here only
// says how fast unpaced frames spin meanwhile: bench_loading measures paced frames.
void BM_LoadAssetsAsync200Sprites(benchmark::State& state) {
    World& world = Fixture();
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Resets the assets with the clock stopped. The containers that held textures in the
        // lookup benchmarks were locals, so they keep none alive here.
        world.manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        bool complete = false;
        state.ResumeTiming();
        world.manager->LoadAssetsAsync(
            world.sprites, nullptr, nullptr, [&] { complete = true; }, nullptr);
        int count = 0;
        // The cap ends the wait if the completion callback never comes; the counter then shows
        // 100000.
        while (!complete && count < 100000) {
            world.player->Frame();
            ++count;
        }
        // Overwritten on each iteration, so the counter reports the last load, not an average.
        frames = count;
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_LoadAssetsAsync200Sprites)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

PLOM_BENCH_MAIN()
