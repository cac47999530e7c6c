/*
 * Measures what the engine adds to per-object updates and to world position reads, by timing each
 * next to a bare C++ loop doing comparable work. The update benchmarks fill the active scene with
 * idle behaviours, while the transform benchmarks build a chain of nested nodes. Both kinds share
 * that one active scene, so the helpers reset it before filling it and each benchmark resets it
 * again when done. The ratios at the end set every engine result against its baseline.
 */
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Matrix4x4.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"

using namespace Engine;

namespace {

constexpr int BehaviourCount = 10000;
constexpr int Depth = 10;

class Idle : public Cloneable<Idle, Behaviour> {
protected:
    // Left empty so that the timing shows the cost of reaching the behaviour, not of any work in
    // it.
    void Update() override {}
};

// The baseline: one virtual call per object through a pointer the compiler cannot see through.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct PlainIdle : PlainBase {
    // Without noinline and the memory barrier, the compiler could fold the empty call into the
    // loop or drop it.
    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};
struct PlainOther : PlainBase {
    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};

// Two possible types chosen at run time keep the compiler from devirtualising the loop away.
volatile int plainKind = 0;
std::unique_ptr<PlainBase> MakePlain() {
    if (plainKind == 0) {
        return std::make_unique<PlainIdle>();
    }
    return std::make_unique<PlainOther>();
}

void FillScene() {
    Scene::Reset();
    for (int i = 0; i < BehaviourCount; ++i) {
        GameObject::Create("idle")->AddComponent<Idle>();
    }
    // Runs the start pass here, so that the first timed update does not include it.
    Scene::Active().RunStarts();
}

void BM_PlainVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < BehaviourCount; ++i) {
        objects.push_back(MakePlain());
    }
    for (auto _ : state) {
        for (const auto& object : objects) {
            PlainBase* target = object.get();
            // Makes the pointer opaque to the compiler, so the call below has to go through the
            // virtual table.
            benchmark::DoNotOptimize(target);
            target->Update();
        }
        benchmark::ClobberMemory();
    }
    // Rate and invert together give seconds per object: 1000 iterations in 20 ms are 10 million
    // calls, so 2e-9, printed as 2n.
    state.counters["ns_per_object"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BehaviourCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVirtualCalls);

// The Update pass of the scene over 10,000 enabled do-nothing behaviours.
void BM_SceneUpdatePass(benchmark::State& state) {
    FillScene();
    for (auto _ : state) {
        Scene::Active().RunUpdate();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_behaviour"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BehaviourCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Reset();
}
BENCHMARK(BM_SceneUpdatePass);

// A whole headless frame: Update, LateUpdate and the fixed steps due, plus the frame's own work.
void BM_PlayerFrame(benchmark::State& state) {
    FillScene();
    Player player;
    for (auto _ : state) {
        player.Frame();
    }
    state.counters["ns_per_behaviour"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BehaviourCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Reset();
}
BENCHMARK(BM_PlayerFrame);

// Plain pointers to nodes of the scene that MakeChain fills; the benchmarks stop using them before
// they reset the scene.
struct Chain {
    Transform* root = nullptr;
    Transform* leaf = nullptr;
};

Chain MakeChain() {
    Scene::Reset();
    Chain chain;
    Transform* parent = nullptr;
    for (int i = 0; i < Depth; ++i) {
        Transform* transform = GameObject::Create("node")->transform();
        if (parent != nullptr) {
            (void)transform->SetParent(parent, false);
        }
        // The local values match the baseline's TRS at every level, so both sides multiply the
        // same matrices. Ten turns of 10 degrees leave the last node at 100.
        transform->SetLocalPosition({1, 0.5f, 0});
        transform->SetLocalEulerAngles({0, 0, 10});
        transform->SetLocalScale({1.01f, 1.01f, 1});
        if (chain.root == nullptr) {
            chain.root = transform;
        }
        parent = transform;
    }
    chain.leaf = parent;
    return chain;
}

// The baseline: the world matrix of depth 10 as a product of ten stored local matrices.
void BM_PlainMatrixChain(benchmark::State& state) {
    std::vector<Matrix4x4> locals(Depth, Matrix4x4::TRS({1, 0.5f, 0}, Quaternion::Euler(0, 0, 10), {1.01f, 1.01f, 1}));
    float x = 0;
    for (auto _ : state) {
        // Changes the first matrix on each pass, so the product cannot be computed once and
        // reused.
        locals[0](0, 3) = x;
        Matrix4x4 world = locals[0];
        // Starts at 1 because world already holds the first matrix: ten levels take nine products.
        for (int i = 1; i < Depth; ++i) {
            world = world * locals[static_cast<std::size_t>(i)];
        }
        Vector3 position{world(0, 3), world(1, 3), world(2, 3)};
        benchmark::DoNotOptimize(position);
        x = x == 0 ? 1.0f : 0.0f;
    }
}
BENCHMARK(BM_PlainMatrixChain);

// Read at depth 10 right after the root moved: the whole chain is recomputed.
void BM_WorldPositionAfterRootChange(benchmark::State& state) {
    Chain chain = MakeChain();
    float x = 0;
    for (auto _ : state) {
        // x alternates between 0 and 1, so each write really changes the root. The first does too,
        // as MakeChain left it at (1, 0.5, 0).
        chain.root->SetLocalPosition({x, 0, 0});
        Vector3 position = chain.leaf->position();
        benchmark::DoNotOptimize(position);
        x = x == 0 ? 1.0f : 0.0f;
    }
    Scene::Reset();
}
BENCHMARK(BM_WorldPositionAfterRootChange);

// Read at depth 10 with nothing changed: served from the cache.
void BM_WorldPositionCached(benchmark::State& state) {
    Chain chain = MakeChain();
    for (auto _ : state) {
        Vector3 position = chain.leaf->position();
        benchmark::DoNotOptimize(position);
    }
    Scene::Reset();
}
BENCHMARK(BM_WorldPositionCached);

}  // namespace

PLOM_RATIO(update_pass_vs_virtual_call, "BM_SceneUpdatePass", "BM_PlainVirtualCalls");
PLOM_RATIO(player_frame_vs_virtual_call, "BM_PlayerFrame", "BM_PlainVirtualCalls");
PLOM_RATIO(world_position_after_root_change_vs_matrix_chain, "BM_WorldPositionAfterRootChange", "BM_PlainMatrixChain");
PLOM_RATIO(world_position_cached_vs_matrix_chain, "BM_WorldPositionCached", "BM_PlainMatrixChain");

PLOM_BENCH_MAIN()
