#pragma once

#include <array>
#include <functional>
#include <memory>

#include "engine/base/Clock.h"
#include "engine/base/Delegate.h"

namespace Engine {

// The steps of one frame, in the order Frame() runs them. Hooks of a step run after the player's
// own work for it: Input hooks after Input has taken the queued events, FixedUpdate hooks once per
// fixed step after the behaviours' FixedUpdate (2D physics, fixed tweens), Update hooks after
// every Update, and so on.
enum class FramePhase {
    AdvanceTime,
    HostMessages,
    Input,
    FixedUpdate,
    NetworkPump,
    Update,
    Routines,
    Tweens,
    LateUpdate,
    LateTweens,
    LuaTick,
    Render,
    DeferredDestroy,
};
inline constexpr std::size_t FramePhaseCount = static_cast<std::size_t>(FramePhase::DeferredDestroy) + 1;

enum class PlayerMode {
    // Every frame is exactly 1/frameRate seconds on a manual clock that the player installs in
    // Time: fully deterministic.
    Headless,
    // Frames follow the steady clock and the player sleeps to the frame rate.
    Realtime,
};

struct PlayerSettings {
    PlayerMode mode = PlayerMode::Headless;
    int frameRate = 60;
    // Run() stops after this many frames; 0 runs until a quit request.
    int maxFrames = 0;
};

// The frame loop. Modules above the scene plug into the frame through AddHook; the player knows
// none of them. One player drives the one Scene; main thread only.
class Player {
public:
    explicit Player(PlayerSettings settings = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Hooks run in the order added; one that throws is logged and the frame goes on.
    Connection AddHook(FramePhase phase, std::function<void()> hook);

    // One frame, every step in FramePhase order. Calling it from inside a frame throws.
    void Frame();
    // Frames until maxFrames run out or Application::Quit; OnApplicationQuit goes to every live
    // behaviour at the end. Returns the exit code (0 when the frames ran out).
    int Run();

    // A window wants every frame rendered; a snapshot or capture asks for the next one.
    void SetRenderEveryFrame(bool value) { renderEveryFrame = value; }
    void RequestRender() { renderRequested = true; }
    // Whether the last Frame() ran the render step.
    bool renderedLastFrame() const { return rendered; }

    // From the platform host: pause/resume and focus, passed to every live behaviour.
    void SetPaused(bool paused);
    void SetFocused(bool focused);

    const PlayerSettings& settings() const { return config; }
    int framesRun() const { return frames; }

private:
    void RunPhase(FramePhase phase);
    double FrameDuration() const;

    PlayerSettings config;
    std::array<Delegate<void()>, FramePhaseCount> hooks;
    std::shared_ptr<ManualClock> manualClock;
    std::shared_ptr<Clock> realClock;
    double lastFrameStart = 0.0;
    bool started = false;
    bool renderEveryFrame = false;
    bool renderRequested = false;
    bool rendered = false;
    bool paused = false;
    bool inFrame = false;
    int frames = 0;
};

}  // namespace Engine
