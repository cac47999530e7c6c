#include "engine/scene/Routine.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"

using namespace Engine;

namespace {

class RoutineTest : public SceneTest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        object = GameObject::Create("Owner");
        owner = object->AddComponent<SceneTest::Recorder>();
    }
    // Frame number at which each step of a routine ran.
    std::vector<int> steps;
    Player player{{PlayerMode::Headless, 10, 0}};  // 0.1 s per frame
    GameObject* object = nullptr;
    SceneTest::Recorder* owner = nullptr;
};

Routine Scaled(std::vector<int>* steps, float seconds) {
    steps->push_back(Time::frameCount());
    co_await WaitForSeconds(seconds);
    steps->push_back(Time::frameCount());
}

Routine Realtime(std::vector<int>* steps, float seconds) {
    steps->push_back(Time::frameCount());
    co_await WaitForSecondsRealtime(seconds);
    steps->push_back(Time::frameCount());
}

Routine Frames(std::vector<int>* steps, int count) {
    for (int i = 0; i < count; ++i) {
        co_await WaitForNextFrame();
        steps->push_back(Time::frameCount());
    }
}

Routine Until(std::vector<int>* steps, const bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    steps->push_back(Time::frameCount());
}

Routine While(std::vector<int>* steps, const bool* flag) {
    co_await WaitWhile([flag] { return !*flag; });
    steps->push_back(Time::frameCount());
}

Routine Child(std::vector<int>* steps) {
    co_await WaitForNextFrame();
    co_await WaitForNextFrame();
    steps->push_back(100 + Time::frameCount());
}

Routine Parent(std::vector<int>* steps) {
    steps->push_back(Time::frameCount());
    co_await Child(steps);
    steps->push_back(Time::frameCount());
}

Routine WaitOn(std::vector<int>* steps, Coroutine other) {
    co_await other;
    steps->push_back(Time::frameCount());
}

Routine Throws(std::vector<int>* steps) {
    co_await WaitForNextFrame();
    steps->push_back(Time::frameCount());
    throw std::runtime_error("routine broke");
}

Routine Immediate(std::vector<int>* steps) {
    steps->push_back(-1);
    co_return;
}

void RunFrames(Player& player, int count) {
    for (int i = 0; i < count; ++i) {
        player.Frame();
    }
}

}  // namespace

// Scaled waits follow game time, real-time waits do not; with time scale 0 only the real-time
// wait ends.
TEST_F(RoutineTest, ScaledAgainstRealtimeWithTimeScaleZero) {
    struct Case {
        const char* name;
        float timeScale;
        bool realtime;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"scaled at 1", 1.0f, false, {0, 3}},
        {"realtime at 1", 1.0f, true, {0, 3}},
        {"scaled at 0 never ends", 0.0f, false, {0}},
        {"realtime at 0", 0.0f, true, {0, 3}},
        {"scaled at 2 ends early", 2.0f, false, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneTest::ResetAll();
        Player headless({PlayerMode::Headless, 10, 0});
        auto* behaviour = GameObject::Create("O")->AddComponent<SceneTest::Recorder>();
        Time::SetTimeScale(c.timeScale);
        std::vector<int> got;
        behaviour->StartCoroutine(c.realtime ? Realtime(&got, 0.3f) : Scaled(&got, 0.3f));
        RunFrames(headless, 6);
        EXPECT_EQ(got, c.expected);
    }
}

// Next-frame waits resume once per frame, never in the frame they were awaited.
TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    player.Frame();
    owner->StartCoroutine(Frames(&steps, 3));
    RunFrames(player, 5);
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
}

// Conditions are checked once per frame; one already true does not wait at all.
TEST_F(RoutineTest, WaitUntilAndWhileCheckEachFrame) {
    bool flag = false;
    owner->StartCoroutine(Until(&steps, &flag));
    owner->StartCoroutine(While(&steps, &flag));
    RunFrames(player, 3);
    EXPECT_TRUE(steps.empty());
    flag = true;
    player.Frame();
    EXPECT_EQ(steps, (std::vector<int>{4, 4}));
    owner->StartCoroutine(Until(&steps, &flag));
    EXPECT_EQ(steps, (std::vector<int>{4, 4, 4}));
    owner->StopAllCoroutines();
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
}

// Awaiting a routine runs it on the same owner and resumes the parent in the frame it ends.
TEST_F(RoutineTest, WaitsForAnotherRoutine) {
    owner->StartCoroutine(Parent(&steps));
    RunFrames(player, 4);
    EXPECT_EQ(steps, (std::vector<int>{0, 102, 2}));

    steps.clear();
    Coroutine child = owner->StartCoroutine(Frames(&steps, 2));
    owner->StartCoroutine(WaitOn(&steps, child));
    RunFrames(player, 3);
    EXPECT_EQ(steps, (std::vector<int>{5, 6, 6}));
    EXPECT_TRUE(child.IsDone());
}

// A routine that ends at once is done before StartCoroutine returns.
TEST_F(RoutineTest, ImmediateRoutineIsDone) {
    Coroutine done = owner->StartCoroutine(Immediate(&steps));
    EXPECT_TRUE(done.IsDone());
    EXPECT_EQ(steps, (std::vector<int>{-1}));
}

// StopCoroutine, deactivation and destruction of the owner stop routines; a disabled behaviour
// keeps its routines.
TEST_F(RoutineTest, StoppedByStopDeactivationAndDestroy) {
    Coroutine stopped = owner->StartCoroutine(Frames(&steps, 10));
    player.Frame();
    owner->StopCoroutine(stopped);
    EXPECT_TRUE(stopped.IsDone());
    player.Frame();
    EXPECT_EQ(steps, (std::vector<int>{1}));

    steps.clear();
    owner->StartCoroutine(Frames(&steps, 10));
    owner->SetEnabled(false);
    player.Frame();
    EXPECT_EQ(steps.size(), 1u);
    object->SetActive(false);
    player.Frame();
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);

    object->SetActive(true);
    steps.clear();
    Coroutine running = owner->StartCoroutine(Frames(&steps, 10));
    Object::Destroy(object);
    player.Frame();  // resumes once, then the object goes at the end of the frame
    player.Frame();
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_TRUE(running.IsDone());
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
}

// Starting a routine on an inactive object is refused with an error line.
TEST_F(RoutineTest, RefusedOnInactiveObject) {
    object->SetActive(false);
    Coroutine none = owner->StartCoroutine(Frames(&steps, 1));
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.IsDone());
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "Behaviour::StartCoroutine: cannot start a routine on inactive object \"Owner\""));
}

// A routine that throws is logged with its message and stops; the others and the frame go on.
TEST_F(RoutineTest, ThrowingRoutineIsLoggedAndStops) {
    Coroutine broken = owner->StartCoroutine(Throws(&steps));
    std::vector<int> others;
    owner->StartCoroutine(Frames(&others, 3));
    RunFrames(player, 3);
    EXPECT_TRUE(broken.IsDone());
    EXPECT_EQ(steps, (std::vector<int>{1}));
    EXPECT_EQ(others, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log.Contains(LogType::Exception, "routine broke"));
}

// A routine that stops itself or deactivates its owner while running ends at its next wait.
TEST_F(RoutineTest, StopFromInsideItself) {
    struct Stopper {
        static Routine Run(Behaviour* owner, GameObject* object, std::vector<int>* steps) {
            steps->push_back(1);
            object->SetActive(false);
            (void)owner;
            co_await WaitForNextFrame();
            steps->push_back(2);
        }
    };
    owner->StartCoroutine(Stopper::Run(owner, object, &steps));
    RunFrames(player, 2);
    EXPECT_EQ(steps, (std::vector<int>{1}));
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
}

namespace {

Routine DestroysOwner(GameObject* object, std::vector<int>* steps) {
    co_await WaitForNextFrame();
    steps->push_back(1);
    Object::DestroyImmediate(object);
    steps->push_back(2);  // runs on: the routine ends at its next wait
    co_await Child(steps);
    steps->push_back(3);
}

}  // namespace

// A routine that destroys its own owner ends at its next wait without touching freed memory.
TEST_F(RoutineTest, RoutineDestroyingItsOwner) {
    owner->StartCoroutine(DestroysOwner(object, &steps));
    RunFrames(player, 4);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(Scene::Active().routines().Count(), 0u);
}
