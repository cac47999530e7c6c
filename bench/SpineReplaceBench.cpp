// Replacing one slot's picture of a 48-slot skeleton (48 regions of 64 x 64 pixels on a 512 x 512
// page) with a sprite, once per frame: without repack (a clone and its premultiplied page) and with
// repack (every picture copied into a new texture), each followed by the frame's mesh. The floor is
// the copy the repack cannot avoid: a new texture of the same size and every picture's pixels
// copied into it row by row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "host/anim/SpineExtensions.h"

using namespace Engine;

namespace {

constexpr int side = 64;
constexpr int perRow = 8;
constexpr int slotCount = 48;

std::shared_ptr<SkeletonDataAsset> Asset() {
    static std::shared_ptr<SkeletonDataAsset> asset = [] {
        auto page = MakeObject<Texture2D>(side * perRow, side * perRow);
        std::vector<Color32> pixels(static_cast<std::size_t>(side * perRow * side * perRow));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = Color32{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 90, 255};
        }
        (void)page->SetPixels32(pixels);
        std::string atlas = "p.png\nsize: 512,512\n";
        std::string slots, skin;
        for (int i = 0; i < slotCount; ++i) {
            const std::string n = std::to_string(i);
            atlas += "r" + n + "\n  xy: " + std::to_string(i % perRow * side) + ", " + std::to_string(i / perRow * side) +
                     "\n  size: 64, 64\n";
            slots += std::string(i ? ", " : "") + R"({"name": "s)" + n + R"(", "bone": "root", "attachment": "r)" + n + R"("})";
            skin += std::string(i ? ", " : "") + R"("s)" + n + R"(": {"r)" + n + R"(": {"width": 64, "height": 64}})";
        }
        auto made = MakeObject<SkeletonDataAsset>("bench");
        made->atlasAssets = {AtlasAsset::Create("bench", atlas, [page](std::string_view) { return page; })};
        made->skeletonJson = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}], "slots": [)" + slots +
                             R"(], "skins": [{"name": "default", "attachments": {)" + skin + "}}]}";
        PlomBench::AtTeardown([] { asset = nullptr; });
        return made;
    }();
    return asset;
}

std::shared_ptr<Sprite> Picture() {
    auto texture = MakeObject<Texture2D>(side, side);
    (void)texture->SetPixels32(std::vector<Color32>(side * side, Color32{250, 200, 40, 200}));
    return Sprite::Create(texture, {0, 0, side, side});
}

void Replace(benchmark::State& state, bool repack) {
    GameObject* object = GameObject::Create("hero");
    auto* skeleton = object->AddComponent<SkeletonComponent>();
    skeleton->skeletonDataAsset = Asset();
    skeleton->Initialize(false);
    auto sprite = Picture();
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SpineExtensions::ReplaceSlotAttachment(*skeleton, "s0", "r0", sprite, repack);
        SpineExtensions::ForceUpdate(*skeleton);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
    GameObject::DestroyImmediate(object);
}

void ReplaceOwnPage(benchmark::State& state) { Replace(state, false); }
void ReplaceRepacked(benchmark::State& state) { Replace(state, true); }

// What a repack must do at least: a texture the size of the packed pictures and every picture's
// rows copied into it.
void CopyFloor(benchmark::State& state) {
    const auto& page = *dynamic_cast<const Texture2D*>(Asset()->atlasAssets[0]->materials[0]->mainTexture().get());
    const int packedSide = (side + 4) * 8;
    for (auto _ : state) {
        auto packed = MakeObject<Texture2D>(packedSide, (side + 4) * 7);
        for (int i = 0; i <= slotCount; ++i) {
            const int sx = i % perRow * side, sy = (i % slotCount) / perRow * side;
            const int dx = i % 8 * (side + 4) + 2, dy = i / 8 * (side + 4) + 2;
            for (int row = 0; row < side; ++row) {
                std::memcpy(packed->data() + static_cast<std::size_t>((dy + row) * packedSide + dx),
                            page.data() + static_cast<std::size_t>((sy + row) * page.width() + sx), side * sizeof(Color32));
            }
        }
        benchmark::DoNotOptimize(packed->data());
    }
}

}  // namespace

BENCHMARK(ReplaceOwnPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceRepacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyFloor)->Unit(benchmark::kMicrosecond);
PLOM_RATIO(replace_repacked_48_pictures, "ReplaceRepacked", "CopyFloor");

PLOM_BENCH_MAIN()
