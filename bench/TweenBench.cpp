// tweeny's headers use the fixed-width integer types without including them.
#include <cstdint>

#include <tweeny/tweeny.h>

#include <vector>

#include "BenchRatio.h"
#include "engine/tween/TweenManager.h"

// One frame of 10,000 running float tweens with an out-quad ease, each writing its value out. Both run
// far longer than the benchmark, so no tween completes while it is measured.
namespace {

constexpr int TweenCount = 10000;

void TweenManagerFrame(benchmark::State& state) {
    Engine::TweenManager& manager = Engine::TweenManager::Instance();
    manager.Reset();
    std::vector<float> values(TweenCount, 0.0f);
    for (int i = 0; i < TweenCount; ++i) {
        float* slot = &values[static_cast<std::size_t>(i)];
        manager.To([slot] { return *slot; }, [slot](float v) { *slot = v; }, 1.0f, 1.0e7f)
            .SetEase(Engine::Ease::OutQuad);
    }
    for (auto _ : state) {
        manager.Update(0.016f, 0.016f);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    manager.Reset();
}

void TweenyFrame(benchmark::State& state) {
    std::vector<float> values(TweenCount, 0.0f);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(TweenCount);
    for (int i = 0; i < TweenCount; ++i) {
        tweens.push_back(tweeny::from(0.0f).to(1.0f).during(1000000000u).via(tweeny::easing::quadraticOut));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < tweens.size(); ++i) {
            values[i] = tweens[i].step(std::int32_t{16});
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(TweenManagerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(TweenyFrame)->Unit(benchmark::kMicrosecond);
PLOM_RATIO(tween_frame_10000_out_quad, "TweenManagerFrame", "TweenyFrame");

PLOM_BENCH_MAIN()
