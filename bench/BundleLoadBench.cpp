#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"

using namespace Engine;

namespace {

constexpr int AssetCount = 200;

std::string AssetName(int i) {
    return "sprite_piece_" + std::to_string(i);
}

// A bundle of AssetCount text assets, every one already loaded once, so lookups take the
// cached path.
struct Loaded {
    std::shared_ptr<AssetBundle> bundle;
    std::vector<std::shared_ptr<Object>> held;
    std::vector<std::string> names;

    Loaded() {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / "plom_bundle_bench.bundle";
        BundleWriter writer("bench");
        for (int i = 0; i < AssetCount; ++i) {
            writer.AddTextAsset(AssetName(i), "text/" + std::to_string(i) + ".txt",
                                "payload " + std::to_string(i));
        }
        if (!writer.Write(path.string())) {
            std::abort();
        }
        bundle = AssetBundle::LoadFromFile(path.string());
        std::filesystem::remove(path);
        if (!bundle) {
            std::abort();
        }
        for (int i = 0; i < AssetCount; ++i) {
            names.push_back(AssetName(i));
            held.push_back(bundle->LoadAsset(names.back(), AssetType::TextAsset));
        }
    }
};

Loaded& Fixture() {
    static Loaded loaded;
    return loaded;
}

// Candidate: the bundle's lookup by name and type of an asset already in memory.
void BM_BundleCachedLoad(benchmark::State& state) {
    Loaded& loaded = Fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        std::shared_ptr<Object> asset = loaded.bundle->LoadAsset(loaded.names[i], AssetType::TextAsset);
        benchmark::DoNotOptimize(asset);
        i = i + 1 == loaded.names.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_BundleCachedLoad);

// Baseline: a plain hash map from name to shared object, the same names in the same order.
void BM_HashMapLookup(benchmark::State& state) {
    Loaded& loaded = Fixture();
    std::unordered_map<std::string, std::shared_ptr<Object>> map;
    for (std::size_t k = 0; k < loaded.names.size(); ++k) {
        map.emplace(loaded.names[k], loaded.held[k]);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(loaded.names[i]);
        std::shared_ptr<Object> asset = it != map.end() ? it->second : nullptr;
        benchmark::DoNotOptimize(asset);
        i = i + 1 == loaded.names.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_HashMapLookup);

PLOM_RATIO(bundle_cached_load, "BM_BundleCachedLoad", "BM_HashMapLookup");

}  // namespace

PLOM_BENCH_MAIN()
