// 20 skeletons of 60 bones and 50 attachments (every tenth slot additive: 10 sub-meshes each),
// animated every frame. Candidate: drawn inside a UI panel by UISpine, whose children fill their
// geometry and the panel its draw calls each frame. Baseline: the same skeletons drawn by their own
// mesh renderers. Both run the product's frame headless without rendering (the rasteriser is not
// what is measured); the longest frame is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "host/anim/UISpine.h"
#include "host/app/HostAssembly.h"
#include "BenchSkeleton.h"

using namespace Engine;

namespace {

constexpr int skeletonCount = 20;

// Every tenth slot additive, so each skeleton has ten sub-meshes.
std::string Json() {
    namespace rig = PlomBench::BenchSkeleton;
    return rig::Document(rig::Bones(), rig::Slots([](int i) { return i % 10 == 9 ? R"(, "blend": "additive")" : ""; }),
                         rig::RegionSkin(),
                         rig::Animation("a", R"("rotate": [{"time": 0}, {"time": 0.5, "angle": 30}, {"time": 1}])"));
}

std::shared_ptr<SkeletonDataAsset> Asset() {
    auto asset = MakeObject<SkeletonDataAsset>("bench");
    asset->atlasAssets = PlomBench::BenchSkeleton::Atlas();
    asset->skeletonJson = Json();
    asset->scale = 1;
    return asset;
}

// A 1080 x 1920 screen, the product's frame, a UI root with a panel and the skeletons.
struct World {
    explicit World(bool inUi) {
        Scene::Reset();
        Screen::SetResolution(1080, 1920);
        player = std::make_unique<Player>(PlayerSettings{PlayerMode::Headless, 60, 0});
        frame = GameCore::AttachHostFrame(*player);
        GameObject* rootObject = GameObject::Create("UI Root");
        rootObject->AddComponent<UIRoot>();
        GameObject* panelObject = GameObject::Create("Panel");
        panelObject->transform()->SetParent(rootObject->transform(), false);
        panel = panelObject->AddComponent<UIPanel>();
        asset = Asset();
        for (int i = 0; i < skeletonCount; ++i) {
            GameObject* object = GameObject::Create("Skeleton" + std::to_string(i));
            object->transform()->SetParent(panel->transform(), false);
            object->transform()->SetLocalPosition({static_cast<float>(i % 5) * 200 - 400, static_cast<float>(i / 5) * 300 - 450, 0});
            auto* skeleton = object->AddComponent<SkeletonComponent>();
            skeleton->skeletonDataAsset = asset;
            skeleton->AnimationName = "a";
            skeleton->loop = true;
            (void)skeleton->Initialize(false);
            skeleton->Update(static_cast<float>(i) * 0.05f);
            if (inUi) {
                object->AddComponent<UISpine>()->SetDepth(i);
            }
        }
        player->Frame();
    }
    ~World() {
        frame = {};
        player.reset();
        Scene::Reset();
        Object::FlushDestroyed();
        RenderPipeline::Reset();
        TweenManager::Instance().Reset();
    }

    std::unique_ptr<Player> player;
    ScopedConnection frame;
    UIPanel* panel = nullptr;
    std::shared_ptr<SkeletonDataAsset> asset;
};

void Frames(benchmark::State& state, bool inUi) {
    World world(inUi);
    double longest = 0;
    const std::uint64_t rebuildsBefore = UIPanel::counters().rebuilds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.player->Frame();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
    // Each child refills its own draw call; none should make the panel batch again.
    state.counters["panelRebuilds"] = static_cast<double>(UIPanel::counters().rebuilds - rebuildsBefore);
    if (inUi) {
        state.counters["drawCalls"] = static_cast<double>(world.panel->drawCalls().size());
    }
}

void SkeletonsInUi(benchmark::State& state) { Frames(state, true); }
void SkeletonsByMeshRenderer(benchmark::State& state) { Frames(state, false); }

}  // namespace

BENCHMARK(SkeletonsInUi)->Unit(benchmark::kMicrosecond);
BENCHMARK(SkeletonsByMeshRenderer)->Unit(benchmark::kMicrosecond);
PLOM_RATIO(ui_skeleton_frame, "SkeletonsInUi", "SkeletonsByMeshRenderer");
PLOM_BENCH_MAIN()
