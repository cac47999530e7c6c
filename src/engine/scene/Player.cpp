/*
 * Runs the engine one frame at a time and repeats that until a frame limit or a quit request.
 * Frame first settles the time step, then alternates the player's own work with the hooks of each
 * phase; Run adds the pacing and the closing quit messages. The order inside a frame matters: host
 * messages and input arrive before the updates, rendering comes after them, and destroyed objects
 * are released last.
 */
#include "engine/scene/Player.h"

#include <chrono>
#include <string>
#include <thread>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/scene/Application.h"
#include "engine/scene/HostMessageQueue.h"
#include "engine/scene/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "engine/base/Safely.h"

namespace Engine {

Player::Player(PlayerSettings settings) : config(settings) {
    // Must be positive, because FrameDuration divides by it.
    if (config.frameRate <= 0) {
        Log::Error("Player: frame rate " + std::to_string(config.frameRate) + " is not positive; using 60");
        config.frameRate = 60;
    }
    if (config.maxFrames < 0) {
        config.maxFrames = 0;
    }
    if (config.mode == PlayerMode::Headless) {
        manualClock = std::make_shared<ManualClock>(0.0);
        Time::SetClock(manualClock);
    }
}

Player::~Player() = default;

Connection Player::AddHook(FramePhase phase, std::function<void()> hook) {
    if (!hook) {
        return {};
    }
    return hooks[static_cast<std::size_t>(phase)].Add(
        [hook = std::move(hook)] { Safely("Player hook", hook); });
}

double Player::FrameDuration() const {
    // Headless ignores the application's target rate, so its step stays fixed. In realtime a
    // target of 50 gives 0.02 s.
    int rate = config.frameRate;
    if (config.mode == PlayerMode::Realtime && Application::targetFrameRate() > 0) {
        rate = Application::targetFrameRate();
    }
    return 1.0 / rate;
}

void Player::RunPhase(FramePhase phase) { hooks[static_cast<std::size_t>(phase)].Invoke(); }

void Player::Frame() {
    if (inFrame) {
        throw Exception("Player::Frame: called from inside a frame");
    }
    inFrame = true;
    // Clears the flag even when a step throws. The check above throws before this exists, so a
    // nested call leaves the outer frame's flag set.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inFrame};
    Scene& scene = Scene::Active();
    Application::SetPlaying(true);

    double delta = FrameDuration();
    if (config.mode == PlayerMode::Headless) {
        manualClock->Advance(delta);
    } else {
        double now = Time::clock().Now();
        // The first frame has no earlier start to measure from and keeps the nominal duration.
        if (started) {
            delta = now - lastFrameStart;
        }
        lastFrameStart = now;
    }
    started = true;
    Time::BeginFrame(delta);
    RunPhase(FramePhase::AdvanceTime);

    HostMessageQueue::Deliver();
    RunPhase(FramePhase::HostMessages);

    Input::Update();
    RunPhase(FramePhase::Input);

    scene.RunStarts();
    while (Time::BeginFixedStep()) {
        scene.RunFixedUpdate();
        RunPhase(FramePhase::FixedUpdate);
    }
    Time::EndFixedSteps();

    RunPhase(FramePhase::NetworkPump);

    scene.RunStarts();
    scene.RunUpdate();
    RunPhase(FramePhase::Update);

    scene.RunRoutines();
    RunPhase(FramePhase::Routines);

    RunPhase(FramePhase::Tweens);

    scene.RunLateUpdate();
    RunPhase(FramePhase::LateUpdate);

    RunPhase(FramePhase::LateTweens);
    RunPhase(FramePhase::LuaTick);

    rendered = renderEveryFrame || renderRequested;
    // Cleared before the render hooks run, so a request made by one of them counts for the next
    // frame.
    renderRequested = false;
    if (rendered) {
        RunPhase(FramePhase::Render);
    }

    Object::FlushDestroyed();
    RunPhase(FramePhase::DeferredDestroy);
    scene.ReleaseDestroyed();
    ++frames;
}

int Player::Run() {
    using SteadyTime = std::chrono::steady_clock;
    auto nextFrame = SteadyTime::now();
    // The limit counts from here: with 10 frames already run and maxFrames 5, this call stops at
    // 15.
    const int firstFrame = frames;
    while (config.maxFrames == 0 || frames - firstFrame < config.maxFrames) {
        Frame();
        if (Application::quitRequested()) {
            break;
        }
        if (config.mode == PlayerMode::Realtime) {
            // Adding to the planned time rather than to the current time keeps sleep overshoot
            // from piling up.
            nextFrame += std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(FrameDuration()));
            auto now = SteadyTime::now();
            if (nextFrame > now) {
                std::this_thread::sleep_until(nextFrame);
            } else {
                nextFrame = now;  // behind: do not rush to catch up
            }
        }
    }
    // Read before the quit messages go out, so their handlers cannot change the result.
    const int exitCode = Application::quitRequested() ? Application::exitCode() : 0;
    Scene::Active().SendApplicationQuit();
    Application::SetPlaying(false);
    return exitCode;
}

void Player::SetPaused(bool value) {
    // Repeats send nothing, unlike SetFocused, which passes on every call.
    if (paused == value) {
        return;
    }
    paused = value;
    Scene::Active().SendApplicationPause(value);
}

void Player::SetFocused(bool focused) {
    Application::SetFocused(focused);
    Scene::Active().SendApplicationFocus(focused);
}

}  // namespace Engine
