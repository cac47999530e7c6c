#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/window/Window.h"
#include "host/app/HostAssembly.h"
#include "support/display/VirtualDisplay.h"

// The product's frame at 1080x1920 with a camera clearing the screen, rendered every frame as a
// window has it: headless against the same frame shown in a window of a private X server. The
// difference is the window's own cost (the screen's upload and its copy to the window).
namespace {

constexpr int Width = 1080;
constexpr int Height = 1920;

std::unique_ptr<PlomTest::VirtualDisplay>& Display() {
    static std::unique_ptr<PlomTest::VirtualDisplay> display;
    static bool started = false;
    if (!started) {
        started = true;
        std::string why;
        display = PlomTest::VirtualDisplay::Start(why);
        if (!display) {
            std::fprintf(stderr, "bench_window: no X server (%s)\n", why.c_str());
        }
        PlomBench::AtTeardown([] { display.reset(); });
    }
    return display;
}

enum class Mode {
    Headless,
    // Headless frames, each followed by the window's own work: the screen's upload to its texture.
    Upload,
    // The window attached to the frame as plomhost --window has it: upload, copy, present.
    Window,
};

bool OpenWindow(benchmark::State& state) {
    if (!Display()) {
        state.SkipWithError("no X server");
        return false;
    }
    Engine::Window::Settings settings;
    settings.width = Width;
    settings.height = Height;
#if defined(__SANITIZE_ADDRESS__)
    // The smoke run under the leak checker: no GPU driver, whose state lives as long as the process.
    settings.software = true;
#endif
    if (!Engine::Window::Open(settings)) {
        state.SkipWithError("the window did not open");
        return false;
    }
    state.SetLabel("renderer " + Engine::Window::rendererName());
    return true;
}

void RunFrames(benchmark::State& state, Mode mode) {
    Engine::Scene::Reset();
    Engine::Screen::SetResolution(Width, Height);
    if (mode == Mode::Window && !OpenWindow(state)) {
        return;
    }
    {
        Engine::Player player;
        // A window opened after this joins no frame: the upload is then called by hand.
        Engine::ScopedConnection frame = GameCore::AttachHostFrame(player);
        player.SetRenderEveryFrame(true);
        if (mode == Mode::Upload && !OpenWindow(state)) {
            return;
        }
        Engine::GameObject::Create("Main Camera")->AddComponent<Engine::Camera>();
        player.Frame();  // warm: the screen's storage and the window's texture exist
        double longest = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            player.Frame();
            if (mode == Mode::Upload) {
                benchmark::DoNotOptimize(Engine::Window::Upload(Engine::RenderPipeline::screen()));
            }
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["longest_ms"] = longest;
    }
    Engine::Window::Close();
    Engine::Scene::Reset();
    Engine::RenderPipeline::Reset();
}

void BM_FrameHeadless(benchmark::State& state) {
    RunFrames(state, Mode::Headless);
}
void BM_FrameHeadlessThenUpload(benchmark::State& state) {
    RunFrames(state, Mode::Upload);
}
void BM_FrameInWindow(benchmark::State& state) {
    RunFrames(state, Mode::Window);
}

}  // namespace

BENCHMARK(BM_FrameHeadless)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FrameHeadlessThenUpload)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FrameInWindow)->Unit(benchmark::kMillisecond)->Repetitions(3);
// The window's own work (the upload) and all of it, compositing on this machine included.
PLOM_RATIO(window_upload_vs_headless_1080x1920, "BM_FrameHeadlessThenUpload", "BM_FrameHeadless");
PLOM_RATIO(window_frame_vs_headless_1080x1920, "BM_FrameInWindow", "BM_FrameHeadless");

PLOM_BENCH_MAIN();
