// A 1080x1920 picture through the stack's passes against plain C++ loops over the same buffers:
// both Gauss blurs (the vertical and horizontal passes of one iteration, blur size 3 at full
// size) against the same separable taps applied per pixel with clamped indices, and the gray
// effect's uber pass against a per-pixel loop of the same integer blend. The stack's passes share
// their rows out over the frame pool as they do in a frame; the plain loops run on one thread.
// Last, the frame cost of a usual effect set (blur, glow, gray) with its longest frame: its first
// frame, then paced frames on the frame pool and on the calling thread alone, the same set over
// shapes on a cleared background, and each of the three effects alone.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "BenchRatio.h"
#include "engine/base/FramePool.h"
#include "engine/base/Random.h"
#include "engine/postfx/PostFxShaders.h"
#include "engine/postfx/PostProcessingBehaviour.h"
#include "engine/postfx/detail/ImageKernels.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

using namespace Engine;
using namespace Engine::PostFx;
namespace kernels = Engine::PostFx::detail;

namespace {

constexpr int width = 1080;
constexpr int height = 1920;
constexpr float blurSize = 3.0f;

// Noise, opaque; or (shapes) opaque squares of noise 60 texels wide on a cleared background, as a
// game's pieces are, so a glow has edges to ring and the picture's alpha to blend under.
std::shared_ptr<RenderTexture> Picture(bool shapes) {
    auto texture = MakeObject<RenderTexture>(width, height);
    texture->Create();
    Random random(42);
    for (int i = 0; i < width * height; ++i) {
        const int v = random.Range(0, 1 << 30);
        const bool inside = !shapes || (i % width / 60 + i / width / 60) % 2 == 0;
        texture->data()[i] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                              static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(inside ? 255 : 0)};
    }
    return texture;
}

struct Buffers {
    std::shared_ptr<RenderTexture> source = Picture(false);
    std::shared_ptr<RenderTexture> shapes = Picture(true);
    std::shared_ptr<RenderTexture> middle = MakeObject<RenderTexture>(width, height);
    std::shared_ptr<RenderTexture> destination = MakeObject<RenderTexture>(width, height);
};

Buffers& buffers() {
    static Buffers* value = [] {
        auto* b = new Buffers;
        b->middle->Create();
        b->destination->Create();
        PlomBench::AtTeardown([b] { delete b; });
        return b;
    }();
    return *value;
}

std::shared_ptr<Material> Blur() {
    RegisterShaders();
    auto material = MakeObject<Material>(Shader::Find(ShaderNames::fastBlur));
    material->SetVector("_Parameter", {blurSize, -blurSize, 0, 0});
    return material;
}

void StackBlur(benchmark::State& state, int passOffset) {
    Buffers& b = buffers();
    const std::shared_ptr<Material> material = Blur();
    for (auto _ : state) {
        Graphics::Blit(b.source.get(), b.middle.get(), material.get(), 1 + passOffset);
        Graphics::Blit(b.middle.get(), b.destination.get(), material.get(), 2 + passOffset);
        benchmark::DoNotOptimize(b.destination->data());
    }
}

// The same taps, the obvious way.
void PlainBlur(benchmark::State& state, kernels::BlurKernel kernel) {
    Buffers& b = buffers();
    const std::vector<kernels::Tap> vertical = kernels::BlurTaps(kernel, blurSize, height);
    const std::vector<kernels::Tap> horizontal = kernels::BlurTaps(kernel, blurSize, width);
    auto pass = [](const Color32* src, Color32* dst, const std::vector<kernels::Tap>& taps, bool down) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int r = 128, g = 128, bl = 128, a = 128;
                for (const kernels::Tap& tap : taps) {
                    const int sx = down ? x : std::clamp(x + tap.offset, 0, width - 1);
                    const int sy = down ? std::clamp(y + tap.offset, 0, height - 1) : y;
                    const Color32 c = src[sy * width + sx];
                    r += c.r * tap.weight;
                    g += c.g * tap.weight;
                    bl += c.b * tap.weight;
                    a += c.a * tap.weight;
                }
                dst[y * width + x] = {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(g >> 8),
                                      static_cast<std::uint8_t>(bl >> 8), static_cast<std::uint8_t>(a >> 8)};
            }
        }
    };
    for (auto _ : state) {
        pass(b.source->data(), b.middle->data(), vertical, true);
        pass(b.middle->data(), b.destination->data(), horizontal, false);
        benchmark::DoNotOptimize(b.destination->data());
    }
}

void BM_StackGaussStandard(benchmark::State& state) { StackBlur(state, 0); }
void BM_PlainGaussStandard(benchmark::State& state) { PlainBlur(state, kernels::BlurKernel::Standard); }
void BM_StackGaussSgx(benchmark::State& state) { StackBlur(state, 2); }
void BM_PlainGaussSgx(benchmark::State& state) { PlainBlur(state, kernels::BlurKernel::Sgx); }

void BM_StackGray(benchmark::State& state) {
    Buffers& b = buffers();
    RegisterShaders();
    auto uber = MakeObject<Material>(Shader::Find(ShaderNames::uber));
    uber->EnableKeyword(Keywords::grayEffect);
    uber->SetFloat("_percent", 0.6f);
    for (auto _ : state) {
        Graphics::Blit(b.source.get(), b.destination.get(), uber.get(), 0);
        benchmark::DoNotOptimize(b.destination->data());
    }
}

void BM_PlainGray(benchmark::State& state) {
    Buffers& b = buffers();
    const int p = static_cast<int>(0.6f * 256.0f + 0.5f);
    for (auto _ : state) {
        const Color32* src = b.source->data();
        Color32* dst = b.destination->data();
        for (int i = 0; i < width * height; ++i) {
            const Color32 c = src[i];
            const int lum = (c.r * 77 + c.g * 150 + c.b * 29 + 128) >> 8;
            dst[i] = {static_cast<std::uint8_t>((c.r * (256 - p) + lum * p + 128) >> 8),
                      static_cast<std::uint8_t>((c.g * (256 - p) + lum * p + 128) >> 8),
                      static_cast<std::uint8_t>((c.b * (256 - p) + lum * p + 128) >> 8), c.a};
        }
        benchmark::DoNotOptimize(b.destination->data());
    }
}

enum Effects : unsigned { blur = 1, glow = 2, gray = 4, usual = blur | glow | gray };

// One whole frame of the stack through the behaviour on a camera, with the game's usual set
// (blur at half size, a glow, gray) or a part of it: the frame cost the stack adds, and each
// effect's share. Frames are paced as a 60 Hz game runs them (the frame threads sleep between
// frames as they would there), so the longest frame is one a player would see.
void Frame(benchmark::State& state, unsigned effects, int helpers, bool shapes = false) {
    Buffers& b = buffers();
    GameObject* object = GameObject::Create("camera");
    object->AddComponent<Camera>();
    auto* behaviour = object->AddComponent<PostProcessingBehaviour>();
    auto profile = MakeObject<PostProcessingProfile>();
    profile->gaussianBlur.enabled = (effects & blur) != 0;
    profile->firstOuterGlow.enabled = (effects & glow) != 0;
    profile->grayEffect.enabled = (effects & gray) != 0;
    profile->grayEffect.settings.percent = 0.5f;
    behaviour->profile = profile;
    FramePool& pool = FramePool::Shared();
    pool.SetHelperLimit(helpers);
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::microseconds(16667);
    auto next = Clock::now();
    // For the longest frame, the main thread's own processor time and its switches: one that used
    // little of its time waited, for a helper the machine preempted (waits: the main thread slept
    // on the pass) or for the processor itself (preempted: the main thread was).
    struct Usage {
        double cpuMs;
        long waits;
        long preempted;
    };
    auto usage = [] {
        rusage now{};
        getrusage(RUSAGE_THREAD, &now);
        return Usage{static_cast<double>(now.ru_utime.tv_sec + now.ru_stime.tv_sec) * 1000.0 +
                         static_cast<double>(now.ru_utime.tv_usec + now.ru_stime.tv_usec) / 1000.0,
                     now.ru_nvcsw, now.ru_nivcsw};
    };
    double longest = 0.0;
    Usage longestUsage{};
    int overBudget = 0;
    for (auto _ : state) {
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        const Usage before = usage();
        behaviour->OnRenderImage(shapes ? *b.shapes : *b.source, *b.destination);
        const double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(spent / 1000.0);
        if (spent > longest) {
            const Usage after = usage();
            longest = spent;
            longestUsage = {after.cpuMs - before.cpuMs, after.waits - before.waits, after.preempted - before.preempted};
        }
        overBudget += spent > 8.0 ? 1 : 0;
        next = std::max(next + period, Clock::now());
    }
    state.counters["longest_ms"] = longest;
    state.counters["its_cpu_ms"] = longestUsage.cpuMs;
    state.counters["its_waits"] = static_cast<double>(longestUsage.waits);
    state.counters["its_preempted"] = static_cast<double>(longestUsage.preempted);
    state.counters["over_8ms"] = overBudget;
    pool.SetHelperLimit(pool.helperCount());
    Object::DestroyImmediate(object);
}

// Registered first, so it runs first: the frame that also makes the temporaries every later frame
// takes from the pool (the kernel zeroing, at times compacting, fresh memory for them).
void BM_FrameBlurGlowGrayFirst(benchmark::State& state) { Frame(state, usual, FramePool::Shared().helperCount()); }
void BM_FrameBlurGlowGray(benchmark::State& state) { Frame(state, usual, FramePool::Shared().helperCount()); }
void BM_FrameBlurGlowGrayOneThread(benchmark::State& state) { Frame(state, usual, 0); }
void BM_FrameShapesBlurGlowGray(benchmark::State& state) { Frame(state, usual, FramePool::Shared().helperCount(), true); }
void BM_FrameBlurOnly(benchmark::State& state) { Frame(state, blur, FramePool::Shared().helperCount()); }
void BM_FrameGlowOnly(benchmark::State& state) { Frame(state, glow, FramePool::Shared().helperCount()); }
void BM_FrameGrayOnly(benchmark::State& state) { Frame(state, gray, FramePool::Shared().helperCount()); }

}  // namespace

BENCHMARK(BM_FrameBlurGlowGrayFirst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FrameBlurGlowGray)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameBlurGlowGrayOneThread)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameShapesBlurGlowGray)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameBlurOnly)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameGlowOnly)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameGrayOnly)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StackGaussStandard)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainGaussStandard)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_StackGaussSgx)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainGaussSgx)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_StackGray)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainGray)->Unit(benchmark::kMillisecond)->Repetitions(3);
PLOM_RATIO(gauss_standard_vs_plain, "BM_StackGaussStandard", "BM_PlainGaussStandard");
PLOM_RATIO(gauss_sgx_vs_plain, "BM_StackGaussSgx", "BM_PlainGaussSgx");
PLOM_RATIO(frame_pool_vs_one_thread, "BM_FrameBlurGlowGray/manual_time", "BM_FrameBlurGlowGrayOneThread/manual_time");
PLOM_RATIO(gray_vs_plain, "BM_StackGray", "BM_PlainGray");
PLOM_BENCH_MAIN();
