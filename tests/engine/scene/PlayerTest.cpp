#include "engine/scene/Player.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Routine.h"

using namespace Engine;
using SceneTest::Recorder;

namespace {

class PlayerTest : public SceneTest::SceneFixture {};

Routine NoteEachFrame(std::vector<std::string>* journal) {
    for (int i = 1;; ++i) {
        co_await WaitForNextFrame();
        journal->push_back("routine:" + std::to_string(i));
    }
}

const char* PhaseName(FramePhase phase) {
    static const char* names[] = {"AdvanceTime", "HostMessages", "Input",      "FixedUpdate", "NetworkPump",
                                  "Update",      "Routines",     "Tweens",     "LateUpdate",  "LateTweens",
                                  "LuaTick",     "Render",       "DeferredDestroy"};
    return names[static_cast<int>(phase)];
}

}  // namespace

// One journal of every step and callback over two frames pins the frame order.
TEST_F(PlayerTest, FrameRunsEveryStepInOrder) {
    Time::SetFixedDeltaTime(0.02f);  // one fixed step per frame at 50 frames per second
    Player player({PlayerMode::Headless, 50, 0});
    std::vector<ScopedConnection> connections;
    for (std::size_t i = 0; i < FramePhaseCount; ++i) {
        auto phase = static_cast<FramePhase>(i);
        connections.emplace_back(
            player.AddHook(phase, [this, phase] { journal.push_back(std::string("hook:") + PhaseName(phase)); }));
    }
    player.SetRenderEveryFrame(true);

    GameObject* a = GameObject::Create("A");
    auto* first = a->AddComponent<Recorder>(&journal, "a");
    first->AddMessageHandler("Ping", [this](const std::string& text) { journal.push_back("a.Ping " + text); });
    GameObject* b = GameObject::Create("B");
    b->AddComponent<Recorder>(&journal, "b");
    first->StartCoroutine(NoteEachFrame(&journal));
    HostMessageQueue::Post("A", "Ping", "hello");
    // Frame 2 destroys B during Update; it goes at the end of that frame.
    connections.emplace_back(player.AddHook(FramePhase::Update, [b] {
        if (Time::frameCount() == 2) {
            Object::Destroy(b);
        }
    }));

    const std::vector<std::string> setup = {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"};
    EXPECT_EQ(journal, setup);
    journal.clear();

    player.Frame();
    const std::vector<std::string> frame1 = {
        "hook:AdvanceTime", "a.Ping hello",  "hook:HostMessages", "hook:Input",     "a.Start",
        "b.Start",          "a.FixedUpdate", "b.FixedUpdate",     "hook:FixedUpdate", "hook:NetworkPump",
        "a.Update",         "b.Update",      "hook:Update",       "routine:1",      "hook:Routines",
        "hook:Tweens",      "a.LateUpdate",  "b.LateUpdate",      "hook:LateUpdate", "hook:LateTweens",
        "hook:LuaTick",     "hook:Render",   "hook:DeferredDestroy"};
    EXPECT_EQ(journal, frame1);
    journal.clear();

    player.Frame();
    const std::vector<std::string> frame2 = {
        "hook:AdvanceTime", "hook:HostMessages", "hook:Input",      "a.FixedUpdate", "b.FixedUpdate",
        "hook:FixedUpdate", "hook:NetworkPump",  "a.Update",        "b.Update",      "hook:Update",
        "routine:2",        "hook:Routines",     "hook:Tweens",     "a.LateUpdate",  "b.LateUpdate",
        "hook:LateUpdate",  "hook:LateTweens",   "hook:LuaTick",    "hook:Render",   "b.OnDisable",
        "b.OnDestroy",      "hook:DeferredDestroy"};
    EXPECT_EQ(journal, frame2);
    EXPECT_EQ(Time::frameCount(), 2);
}

// Render runs only when a window wants every frame or someone asked for the next one.
TEST_F(PlayerTest, RendersOnlyWhenWanted) {
    Player player;
    int renders = 0;
    ScopedConnection hook = player.AddHook(FramePhase::Render, [&renders] { ++renders; });
    player.Frame();
    EXPECT_EQ(renders, 0);
    EXPECT_FALSE(player.renderedLastFrame());
    player.RequestRender();
    player.Frame();
    player.Frame();
    EXPECT_EQ(renders, 1);
    player.SetRenderEveryFrame(true);
    player.Frame();
    player.Frame();
    EXPECT_EQ(renders, 3);
    EXPECT_TRUE(player.renderedLastFrame());
}

// Headless frames are exactly 1/frameRate on every clock the engine reads.
TEST_F(PlayerTest, HeadlessTimeIsDeterministic) {
    Player player({PlayerMode::Headless, 30, 90});
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.framesRun(), 90);
    EXPECT_EQ(Time::frameCount(), 90);
    EXPECT_NEAR(Time::timeAsDouble(), 3.0, 1e-9);
    EXPECT_NEAR(Time::unscaledTimeAsDouble(), 3.0, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartupAsDouble(), 3.0, 1e-9);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 30.0f);
    // Fixed steps of 0.02 s over 3 s.
    EXPECT_NEAR(Time::fixedTime(), 3.0f, 0.021f);
}

// A quit request ends Run after the current frame with the game's exit code; OnApplicationQuit
// reaches every live behaviour.
TEST_F(PlayerTest, QuitEndsRunWithExitCode) {
    Player player;
    GameObject::Create("A")->AddComponent<Recorder>(&journal, "a");
    ScopedConnection hook = player.AddHook(FramePhase::Update, [] {
        if (Time::frameCount() == 5) {
            Application::Quit(7);
        }
    });
    EXPECT_EQ(player.Run(), 7);
    EXPECT_EQ(player.framesRun(), 5);
    EXPECT_EQ(journal.back(), "a.Quit");
}

// A hook or callback that throws is logged with its message; the frame and the others go on.
TEST_F(PlayerTest, ThrowingHookAndCallbackAreLoggedAndFrameGoesOn) {
    Player player;
    auto* a = GameObject::Create("A")->AddComponent<Recorder>(&journal, "a");
    a->throwIn = "Update";
    GameObject::Create("B")->AddComponent<Recorder>(&journal, "b");
    ScopedConnection bad = player.AddHook(FramePhase::Tweens, [] { throw std::runtime_error("tween exploded"); });
    bool lateRan = false;
    ScopedConnection good = player.AddHook(FramePhase::Tweens, [&lateRan] { lateRan = true; });
    player.Frame();
    EXPECT_TRUE(log.Contains(LogType::Exception, "tween exploded"));
    EXPECT_TRUE(log.Contains(LogType::Exception, "a failed in Update"));
    EXPECT_TRUE(lateRan);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.Update"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "a.LateUpdate"), journal.end());
}

// A disconnected hook no longer runs.
TEST_F(PlayerTest, DisconnectedHookStops) {
    Player player;
    int calls = 0;
    Connection hook = player.AddHook(FramePhase::LuaTick, [&calls] { ++calls; });
    player.Frame();
    hook.Disconnect();
    player.Frame();
    EXPECT_EQ(calls, 1);
}

// Pause and focus from the platform host reach live behaviours once per change.
TEST_F(PlayerTest, PauseAndFocusReachBehaviours) {
    Player player;
    GameObject::Create("A")->AddComponent<Recorder>(&journal, "a");
    journal.clear();
    player.SetPaused(true);
    player.SetPaused(true);
    player.SetPaused(false);
    player.SetFocused(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Pause", "a.Resume", "a.Blur"}));
    EXPECT_FALSE(Application::isFocused());
}

// Real-time mode follows the injected clock, clamped to the largest allowed step.
TEST_F(PlayerTest, RealtimeFollowsClock) {
    auto clock = std::make_shared<ManualClock>(100.0);
    Time::SetClock(clock);
    Player player({PlayerMode::Realtime, 60, 0});
    player.Frame();
    clock->Advance(0.05);
    player.Frame();
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.05f, 1e-6f);
    clock->Advance(10.0);
    player.Frame();
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
}
