// 100 skeletons of 60 bones and 50 region attachments, animated with Bezier keys on every bone
// and mixed between two animations, world transforms and mesh built every frame, against the
// floor of the same number of plain 2x3 affine compositions (one per bone) and vertex transforms
// (four per attachment) in a tight loop. Also drawing one such skeleton at 1080 x 1920.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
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
#include "engine/skeleton/SkeletonMeshGenerator.h"
#include "BenchSkeleton.h"

using namespace Engine;

namespace {

constexpr int skeletonCount = 100;
using PlomBench::BenchSkeleton::attachmentCount;
using PlomBench::BenchSkeleton::boneCount;

// Two animations over every bone, "a" with Bezier rotations and translations, mixed into "b".
std::string Json() {
    namespace rig = PlomBench::BenchSkeleton;
    return rig::Document(
        rig::Bones(), rig::Slots(), rig::RegionSkin(),
        rig::Animation("a", R"("rotate": [{"time": 0, "curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": 30, "curve": 0.25, "c3": 0.75}, {"time": 1}],
                                "translate": [{"time": 0}, {"time": 1, "x": 4, "y": 2}])") +
            ", " + rig::Animation("b", R"("rotate": [{"time": 0, "angle": -20}, {"time": 0.7, "angle": 20}])"));
}

std::shared_ptr<SkeletonDataAsset> Asset() {
    static std::shared_ptr<SkeletonDataAsset> asset = [] {
        auto made = MakeObject<SkeletonDataAsset>("bench");
        made->atlasAssets = PlomBench::BenchSkeleton::Atlas();
        made->skeletonJson = Json();
        made->scale = 0.01f;
        made->defaultMix = 0.2f;
        PlomBench::AtTeardown([] { asset = nullptr; });
        return made;
    }();
    return asset;
}

struct Instance {
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    SkeletonMeshGenerator generator;
    SkeletonRenderInstructions instructions;
    SkeletonRendererBuffers buffers;
};

std::vector<Instance> Instances() {
    auto data = Asset()->GetAnimationStateData();
    std::vector<Instance> instances(skeletonCount);
    for (int i = 0; i < skeletonCount; ++i) {
        instances[i].skeleton = std::make_unique<Skeleton>(data->skeletonData);
        instances[i].skeleton->SetSlotsToSetupPose();
        instances[i].state = std::make_unique<AnimationState>(data);
        instances[i].state->SetAnimation(0, i % 2 ? "a" : "b", true);
        instances[i].state->Update(static_cast<float>(i) * 0.01f);
    }
    return instances;
}

// One frame of the runtime in the order the scene runs its skeleton components: every skeleton
// advanced, mixed now and then and posed (their Update), then every mesh built (their LateUpdate).
void SkeletonFrame(benchmark::State& state) {
    auto instances = Instances();
    int frame = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ++frame;
        for (std::size_t i = 0; i < instances.size(); ++i) {
            Instance& each = instances[i];
            // Every skeleton switches animation every 30 frames, so some always mix.
            if ((frame + static_cast<int>(i)) % 30 == 0) {
                each.state->SetAnimation(0, (frame / 30 + i) % 2 ? "a" : "b", true);
            }
            each.state->Update(1 / 60.0f);
            each.state->Apply(*each.skeleton);
            each.skeleton->UpdateWorldTransform();
        }
        for (Instance& each : instances) {
            each.generator.Generate(*each.skeleton, each.instructions, each.buffers);
            benchmark::DoNotOptimize(each.generator.vertexBuffer.data());
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double perFrame = 1;
    state.counters["bones"] = benchmark::Counter(perFrame * skeletonCount * boneCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["vertices"] = benchmark::Counter(perFrame * skeletonCount * attachmentCount * 4,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["longest_ms"] = longest;
}

// The frame above with one of its stages timed alone (0 animate and mix, 1 world transforms,
// 2 mesh): where the frame's time goes, in the same run as the floor.
void SkeletonStage(benchmark::State& state) {
    const auto timed = state.range(0);
    auto instances = Instances();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        std::chrono::steady_clock::duration spent{};
        auto stage = [&](int which, auto&& work) {
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < instances.size(); ++i) {
                work(instances[i], i);
            }
            if (which == timed) {
                spent += std::chrono::steady_clock::now() - start;
            }
        };
        stage(0, [&](Instance& each, std::size_t i) {
            if ((frame + static_cast<int>(i)) % 30 == 0) {
                each.state->SetAnimation(0, (frame / 30 + i) % 2 ? "a" : "b", true);
            }
            each.state->Update(1 / 60.0f);
            each.state->Apply(*each.skeleton);
        });
        stage(1, [](Instance& each, std::size_t) { each.skeleton->UpdateWorldTransform(); });
        stage(2, [](Instance& each, std::size_t) {
            each.generator.Generate(*each.skeleton, each.instructions, each.buffers);
            benchmark::DoNotOptimize(each.generator.vertexBuffer.data());
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}

// The floor: per bone one 2x3 affine composition, per attachment four vertex transforms.
void AffineFloor(benchmark::State& state) {
    struct Affine {
        float a, b, c, d, x, y;
    };
    std::vector<Affine> local(skeletonCount * boneCount), world(skeletonCount * boneCount);
    std::vector<float> offsets(skeletonCount * attachmentCount * 8), out(offsets.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
        local[i] = {0.99f, -0.1f, 0.1f, 0.99f, 12, static_cast<float>(i % 7)};
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = static_cast<float>(i % 13) - 6;
    }
    for (auto _ : state) {
        for (int s = 0; s < skeletonCount; ++s) {
            Affine* w = &world[static_cast<std::size_t>(s * boneCount)];
            const Affine* l = &local[static_cast<std::size_t>(s * boneCount)];
            w[0] = l[0];
            for (int i = 1; i < boneCount; ++i) {
                const Affine& p = w[i % 4 == 1 ? 0 : i - 1];
                const Affine& m = l[i];
                w[i] = {p.a * m.a + p.b * m.c, p.a * m.b + p.b * m.d, p.c * m.a + p.d * m.c, p.c * m.b + p.d * m.d,
                        p.a * m.x + p.b * m.y + p.x, p.c * m.x + p.d * m.y + p.y};
            }
            for (int k = 0; k < attachmentCount; ++k) {
                const Affine& bone = w[k % boneCount];
                const std::size_t at = static_cast<std::size_t>((s * attachmentCount + k) * 8);
                for (int v = 0; v < 8; v += 2) {
                    const float ox = offsets[at + v], oy = offsets[at + v + 1];
                    out[at + v] = ox * bone.a + oy * bone.b + bone.x;
                    out[at + v + 1] = ox * bone.c + oy * bone.d + bone.y;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// One skeleton drawn at 1080 x 1920 through the camera and the CPU rasteriser: posed, meshed,
// cleared and drawn (its 50 overlapping pieces add up to about the screen's area).
void DrawAtPhoneSize(benchmark::State& state) {
    Screen::SetResolution(1080, 1920);
    auto target = MakeObject<RenderTexture>(1080, 1920);
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    // The skeleton spans about 0.9 units: framed to fill most of the phone's width, as a hero would.
    camera->orthographicSize = 0.8f;
    camera->backgroundColor = Color(0.1f, 0.1f, 0.15f, 1);
    camera->targetTexture = target;
    GameObject* object = GameObject::Create("Skeleton");
    auto* component = object->AddComponent<SkeletonComponent>();
    component->skeletonDataAsset = Asset();
    component->AnimationName = "a";
    component->loop = true;
    (void)component->Initialize(false);
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        component->Update(1 / 60.0f);
        component->LateUpdate();
        camera->Render();
        benchmark::DoNotOptimize(target->data());
        longest = std::max(
            longest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_ms"] = longest;
    // The last frame stays beside the run, to look at what was timed.
    Image image{1080, 1920, std::vector<Color32>(target->data(), target->data() + 1080 * 1920)};
    std::string error;
    const auto png = ImageCodec::EncodePng(image, error);
    std::ofstream("bench_skeleton_1080x1920.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    Scene::Reset();
}

}  // namespace

BENCHMARK(SkeletonFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(AffineFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(SkeletonStage)->ArgName("stage")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawAtPhoneSize)->Unit(benchmark::kMillisecond);
PLOM_RATIO(skeleton_frame_100x60_bones, "SkeletonFrame", "AffineFloor");

PLOM_BENCH_MAIN()
