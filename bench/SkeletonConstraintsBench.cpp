// What constraints and dark colours cost. 100 skeletons of 60 bones posed per frame with a path
// constraint placing 20 bones along a closed path, two-bone IK with softness and a local relative
// transform constraint, against the same skeletons without constraints. And one skeleton of 50
// region attachments drawn at 1080 x 1920 with dark colours (tint black, per-pixel programs)
// against the same skeleton without.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/skeleton/SkeletonJson.h"
#include "BenchSkeleton.h"

using namespace Engine;

namespace {

constexpr int skeletonCount = 100;

// With constraints: a path rail over 20 bones, a soft IK pair and a local relative transform.
std::string Json(bool constraints, bool dark) {
    namespace rig = PlomBench::BenchSkeleton;
    // The callback's text is added to each slot's JSON object, hence the leading comma; without
    // dark colours it is empty and the slots stay plain.
    std::string slots = rig::Slots([dark](int) { return dark ? R"(, "dark": "204060")" : ""; }), skin = rig::RegionSkin();
    std::string extra;
    if (constraints) {
        // The names tie three pieces together: this slot shows attachment "track", the skin
        // defines it under "rail", and the path constraint targets "rail". Renaming one means
        // renaming all.
        slots += R"(, {"name": "rail", "bone": "b0", "attachment": "track"})";
        // Twelve x, y pairs make four Bezier curves around a circle of radius 50, each on-curve
        // point sitting between its two handles. The lengths are running totals: a quarter of 2 x
        // pi x 50 is about 79, and the full turn about 314.
        constexpr const char* circle =
            R"({"type": "path", "closed": true, "vertexCount": 12, "lengths": [79, 157, 236, 314],
                "vertices": [50, -28, 50, 0, 50, 28, 28, 50, 0, 50, -28, 50, -50, 28, -50, 0, -50, -28, -28, -50, 0, -50, 28, -50]})";
        skin += std::string(R"(, "rail": {"track": )") + circle + "}";
        std::string railBones;
        // Lists b2 to b21, 20 bones; the separator is skipped for the first, giving "b2", "b3" and
        // so on.
        for (int i = 2; i < 22; ++i) {
            railBones += std::string(i > 2 ? ", " : "") + "\"b" + std::to_string(i) + "\"";
        }
        // At 0.04 of the path per bone, 20 bones take up 0.8 of it. The three constraints move
        // separate sets of bones: b2 to b21, b30 and b31, and b50 to b54.
        extra = R"(, "path": [{"name": "p", "bones": [)" + railBones +
                R"(], "target": "rail", "spacingMode": "percent", "spacing": 0.04, "rotateMode": "chainScale"}],
                   "ik": [{"name": "ik", "bones": ["b30", "b31"], "target": "b40", "softness": 5}],
                   "transform": [{"name": "t", "bones": ["b50", "b51", "b52", "b53", "b54"], "target": "b45",
                                  "local": true, "relative": true, "rotateMix": 0.5}])";
    }
    // Bone lengths and animation are the same in every variant and `extra` is empty without
    // constraints, so a pair of runs differs only in the feature being measured.
    return rig::Document(rig::Bones(R"(, "length": 12)"), slots, skin,
                         rig::Animation("a", R"("rotate": [{"time": 0}, {"time": 0.5, "angle": 30}, {"time": 1}], "translate": [{"time": 0}, {"time": 1, "x": 4}])"),
                         extra);
}

// Poses the skeletons frame after frame; reports the longest frame.
void Pose(benchmark::State& state, bool constraints) {
    // Dark colours stay off here, as nothing is drawn. The parsed data is shared by all the
    // skeletons, while each has its own pose and animation state.
    auto data = SkeletonJson().Read(Json(constraints, false), "bench");
    auto stateData = std::make_shared<AnimationStateData>(data);
    std::vector<std::unique_ptr<Skeleton>> skeletons;
    std::vector<std::unique_ptr<AnimationState>> states;
    for (int i = 0; i < skeletonCount; ++i) {
        skeletons.push_back(std::make_unique<Skeleton>(data));
        states.push_back(std::make_unique<AnimationState>(stateData));
        states.back()->SetAnimation(0, "a", true);
        // Staggers the start times: skeleton 0 begins at 0 s and skeleton 99 at 0.99 s of the
        // one-second loop, so they are not all in the same pose.
        states.back()->Update(static_cast<float>(i) * 0.01f);
    }
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < skeletonCount; ++i) {
            // The order matters: time advances, the animation is applied to the skeleton, and only
            // then are world transforms computed from that pose.
            states[static_cast<std::size_t>(i)]->Update(1 / 60.0f);
            states[static_cast<std::size_t>(i)]->Apply(*skeletons[static_cast<std::size_t>(i)]);
            skeletons[static_cast<std::size_t>(i)]->UpdateWorldTransform();
            // Using a computed world value keeps the compiler from discarding the work.
            benchmark::DoNotOptimize(skeletons[static_cast<std::size_t>(i)]->bones[21]->worldX);
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
}

void PoseWithConstraints(benchmark::State& state) { Pose(state, true); }
void PoseWithoutConstraints(benchmark::State& state) { Pose(state, false); }

// One skeleton drawn at 1080 x 1920 each frame through the product's camera and rasteriser.
void Draw(benchmark::State& state, bool dark) {
    // The screen gets the same size as the render target, so both have the same aspect ratio.
    Screen::SetResolution(1080, 1920);
    auto target = MakeObject<RenderTexture>(1080, 1920);
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    // Half the visible height, so the view is 6 units high and 6 x 1080 / 1920 = 3.375 wide.
    camera->orthographicSize = 3;
    camera->targetTexture = target;
    auto asset = MakeObject<SkeletonDataAsset>("bench");
    asset->atlasAssets = PlomBench::BenchSkeleton::Atlas();
    // Constraints are off in both draws, leaving the dark colours as the only difference.
    asset->skeletonJson = Json(false, dark);
    asset->scale = 0.01f;
    auto* component = GameObject::Create("Skeleton")->AddComponent<SkeletonComponent>();
    // The asset, animation name and loop flag are set before Initialize, which builds the skeleton
    // from them.
    component->skeletonDataAsset = asset;
    component->AnimationName = "a";
    component->loop = true;
    (void)component->Initialize(false);
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Update poses the skeleton, LateUpdate builds its mesh and Render draws it; another order
        // would draw an older pose.
        component->Update(1 / 60.0f);
        component->LateUpdate();
        camera->Render();
        benchmark::DoNotOptimize(target->data());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
    // Removes the camera and skeleton objects, so the next run does not start with leftovers in
    // the scene.
    Scene::Reset();
}

void DrawTintBlack(benchmark::State& state) { Draw(state, true); }
void DrawPlain(benchmark::State& state) { Draw(state, false); }

}  // namespace

BENCHMARK(PoseWithConstraints)->Unit(benchmark::kMicrosecond);
BENCHMARK(PoseWithoutConstraints)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawTintBlack)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawPlain)->Unit(benchmark::kMillisecond);
// The strings must match the function names registered above, the measured side first and its
// baseline second.
PLOM_RATIO(skeleton_constraints_100x60_bones, "PoseWithConstraints", "PoseWithoutConstraints");
PLOM_RATIO(skeleton_tint_black_draw_1080x1920, "DrawTintBlack", "DrawPlain");

PLOM_BENCH_MAIN()
