#include "engine/tween/Tweener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "TweenFixture.h"
#include "engine/base/Mathf.h"

using namespace Engine;

namespace {

class TweenerTest : public TweenTest::TweenFixture {};

}  // namespace

// The basic run: values on the curve, callbacks in order, auto-kill at the end.
TEST_F(TweenerTest, RunsToTheEndAndIsKilled) {
    Tweener t = Linear(10.0f, 1.0f)
                    .OnPlay(Note("play"))
                    .OnStart(Note("start"))
                    .OnStepComplete(Note("step"))
                    .OnComplete(Note("complete"))
                    .OnKill(Note("kill"));
    EXPECT_TRUE(t.IsActive());
    Step(0.25f);
    EXPECT_FLOAT_EQ(value, 2.5f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    Step(0.75f);
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"play", "start", "step", "complete", "kill"}));
    EXPECT_FALSE(t.IsActive());
    // A handle to a killed tween stays safe.
    t.SetEase(Ease::InQuad).SetLoops(3).Play();
    t.Kill();
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(Tweens().TotalActiveTweens(), 0);
}

// Settings chain on the same tween, and the default ease is out-quad.
TEST_F(TweenerTest, SettingsChainAndDefaultEaseIsOutQuad) {
    Tweener t = Tweens().To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f);
    EXPECT_EQ(t.GetEase(), Ease::OutQuad);
    Tweener chained = t.SetLoops(2, LoopType::Yoyo).SetDelay(0.5f).SetId("x").SetAutoKill(false);
    EXPECT_TRUE(chained == t);
    EXPECT_EQ(t.Loops(), 2);
    EXPECT_EQ(t.GetLoopType(), LoopType::Yoyo);
    EXPECT_EQ(t.GetDelay(), 0.5f);
    EXPECT_TRUE(t.GetId() == TweenId("x"));
    t.SetEase(Ease::Unset);
    EXPECT_EQ(t.GetEase(), Ease::OutQuad);
    Step(0.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.75f);
}

// Start values are read when the tween first runs after its delay, not when it is made.
TEST_F(TweenerTest, StartValueCapturedOnFirstRun) {
    value = 0.0f;
    Linear(10.0f, 1.0f).SetDelay(0.5f);
    value = 4.0f;
    Step(0.25f);
    EXPECT_FLOAT_EQ(value, 4.0f);
    value = 6.0f;
    Step(0.25f);  // delay just over: start 6
    EXPECT_FLOAT_EQ(value, 6.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 8.0f);
}

// Each loop type over three loops, with a step-complete per loop and the final value.
struct LoopCase {
    const char* name;
    LoopType type;
    std::vector<float> expected;  // value after each half second
    float final;
};

class TweenerLoops : public TweenTest::TweenFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenerLoops, ValuesAndStepCompletes) {
    const LoopCase& c = GetParam();
    value = 0.0f;
    int starts = 0;
    int steps = 0;
    int completes = 0;
    Linear(2.0f, 1.0f)
        .SetLoops(3, c.type)
        .OnStart([&] { ++starts; })
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { ++completes; });
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
        Step(0.5f);
        seen.push_back(value);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i], c.expected[i], 1e-5) << c.name << " step " << i;
    }
    EXPECT_EQ(steps, 2);
    Step(0.5f);
    EXPECT_NEAR(value, c.final, 1e-5);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(starts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tweener, TweenerLoops,
    ::testing::Values(LoopCase{"Restart", LoopType::Restart, {1, 0, 1, 0, 1}, 2},
                      LoopCase{"Yoyo", LoopType::Yoyo, {1, 2, 1, 0, 1}, 2},
                      LoopCase{"Incremental", LoopType::Incremental, {1, 2, 3, 4, 5}, 6}),
    [](const ::testing::TestParamInfo<LoopCase>& row) { return std::string(row.param.name); });

// A frame that spans several loops reports each of them.
TEST_F(TweenerTest, LongFrameReportsEveryLoop) {
    int steps = 0;
    Linear(1.0f, 0.1f).SetLoops(-1).OnStepComplete([&] { ++steps; });
    Step(0.35f);
    EXPECT_EQ(steps, 3);
    EXPECT_NEAR(value, 0.5f, 1e-4);
}

// Yoyo with a delay: the delay runs once, before the first loop, never between loops.
TEST_F(TweenerTest, YoyoWithDelayWaitsOnce) {
    std::vector<float> seen;
    Linear(4.0f, 1.0f).SetLoops(2, LoopType::Yoyo).SetDelay(1.0f).OnStepComplete(Note("step"));
    for (int i = 0; i < 6; ++i) {
        Step(0.5f);
        seen.push_back(value);
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 0, 2, 4, 2, 0}));
    EXPECT_EQ(journal, (std::vector<std::string>{"step", "step"}));
}

// Relative end values add to the start; From jumps at once and tweens back.
TEST_F(TweenerTest, RelativeAndFrom) {
    value = 2.0f;
    Linear(5.0f, 1.0f).SetRelative();
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 7.0f);

    value = 2.0f;
    Tweener from = Linear(10.0f, 1.0f).From();
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_TRUE(from.IsFrom());
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 6.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 2.0f);

    value = 2.0f;
    Linear(3.0f, 1.0f).From(true);
    EXPECT_FLOAT_EQ(value, 5.0f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 2.0f);
}

// A zero duration completes at once on the first step; values stay finite.
TEST_F(TweenerTest, ZeroDurationCompletesAtOnce) {
    value = 1.0f;
    Linear(3.0f, 0.0f).OnComplete(Note("complete")).OnStepComplete(Note("step"));
    Step(0.0f);
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"step", "complete"}));

    // Endless loops of nothing end too, and a yoyo of two loops lands back on the start.
    value = 1.0f;
    Tweener endless = Linear(3.0f, 0.0f).SetLoops(-1);
    Tweener yoyo = Tweens().To([] { return 1.0f; }, [this](float v) { value = v; }, 3.0f, 0.0f);
    yoyo.SetLoops(2, LoopType::Yoyo);
    Step(0.016f);
    EXPECT_FALSE(endless.IsActive());
    EXPECT_FALSE(yoyo.IsActive());
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_TRUE(std::isfinite(value));
}

// Speed-based tweens turn the duration into a speed when they start.
TEST_F(TweenerTest, SpeedBasedDuration) {
    value = 0.0f;
    Tweener t = Linear(10.0f, 5.0f).SetSpeedBased();
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_FLOAT_EQ(t.Duration(), 2.0f);
    EXPECT_TRUE(t.IsSpeedBased());
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(TweenerTest, SnappingRoundsValues) {
    Vector3 v;
    Tweens()
        .To([&] { return v; }, [&](Vector3 x) { v = x; }, Vector3{10, 20, 0}, 1.0f)
        .SetEase(Ease::Linear)
        .SetSnapping();
    Step(0.33f);
    EXPECT_EQ(v, (Vector3{3, 7, 0}));
    Color c;
    Tweens()
        .To([&] { return c; }, [&](Color x) { c = x; }, Color{1, 1, 1, 1}, 1.0f)
        .SetEase(Ease::Linear)
        .SetSnapping();
    Step(0.5f);
    EXPECT_FLOAT_EQ(c.r, std::round(0.5f * 255.0f) / 255.0f);
}

// Getter and setter forms that receive the tween reach its target through it.
TEST_F(TweenerTest, GetterAndSetterReceiveTheTween) {
    auto owner = MakeObject<Object>("owner");
    std::vector<std::string> names;
    Tweener t = Tweens().To(
        [&](Tween tween) {
            names.push_back(tween.GetTarget()->name);
            return 0.0f;
        },
        [&](float v, Tween tween) {
            value = v;
            names.push_back(tween.GetTarget()->name);
        },
        1.0f, 1.0f);
    t.SetTarget(Handle<Object>(owner)).SetEase(Ease::Linear);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(names, (std::vector<std::string>{"owner", "owner"}));
}

// All value kinds interpolate; rotations take the shortest arc or the Euler path the mode asks for.
TEST_F(TweenerTest, ValueKindsAndRotateModes) {
    Vector2 v2;
    Vector4 v4;
    Tweens().To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2{2, 4}, 1.0f).SetEase(Ease::Linear);
    Tweens()
        .To([&] { return v4; }, [&](Vector4 x) { v4 = x; }, Vector4{4, 4, 4, 4}, 1.0f)
        .SetEase(Ease::Linear);

    Quaternion fast = Quaternion::Euler(0, 0, 350);
    Tweens()
        .To([&] { return fast; }, [&](Quaternion q) { fast = q; }, Vector3{0, 0, 10}, 1.0f, RotateMode::Fast)
        .SetEase(Ease::Linear);
    Quaternion beyond = Quaternion::identity();
    Tweens()
        .To([&] { return beyond; }, [&](Quaternion q) { beyond = q; }, Vector3{0, 0, 720}, 1.0f,
            RotateMode::FastBeyond360)
        .SetEase(Ease::Linear);
    Quaternion shortest = Quaternion::identity();
    Tweens()
        .To([&] { return shortest; }, [&](Quaternion q) { shortest = q; }, Quaternion::Euler(0, 90, 0), 1.0f)
        .SetEase(Ease::Linear);
    Step(0.5f);
    EXPECT_TRUE(Vector2::Approximately(v2, {1, 2}));
    EXPECT_TRUE(Vector4::Approximately(v4, {2, 2, 2, 2}));
    // 350 -> 10 goes forward through 0: halfway is 0, not 180.
    EXPECT_TRUE(Quaternion::Approximately(fast, Quaternion::identity(), 1e-3f));
    EXPECT_TRUE(Quaternion::Approximately(shortest, Quaternion::Euler(0, 45, 0), 1e-3f));
    // A negative delta moves nothing.
    Step(-1.0f);
    EXPECT_TRUE(Quaternion::Approximately(shortest, Quaternion::Euler(0, 45, 0), 1e-3f));
    // 720 in FastBeyond360 is two full turns: at 0.625 it has turned 450 degrees.
    Step(0.125f);
    EXPECT_TRUE(Quaternion::Approximately(beyond, Quaternion::Euler(0, 0, 450), 1e-3f));
}

// A callback that throws is logged and the tween goes on.
TEST_F(TweenerTest, ThrowingCallbackIsLoggedAndTweenGoesOn) {
    int updates = 0;
    Linear(1.0f, 1.0f)
        .OnUpdate([&] {
            ++updates;
            throw std::runtime_error("boom");
        })
        .OnComplete(Note("complete"));
    Step(0.5f);
    Step(0.5f);
    EXPECT_EQ(updates, 2);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(journal, std::vector<std::string>{"complete"});
    EXPECT_TRUE(log.Contains(LogType::Exception, "Tween::OnUpdate: boom"));
}

// A setter that fails (not for a destroyed object) is logged and its tween killed, not retried forever.
TEST_F(TweenerTest, FailingSetterKillsTheTween) {
    Tweener t = Tweens().To([] { return 0.0f; }, [](float) { throw std::runtime_error("bad"); }, 1.0f, 1.0f);
    Step(0.1f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(log.Contains(LogType::Exception, "Tween::Update: the setter failed: bad"));
}

// Pause and play fire their callbacks on changes only; a paused tween does not move.
TEST_F(TweenerTest, PauseAndPlay) {
    Tweener t = Linear(1.0f, 1.0f).OnPause(Note("pause")).OnPlay(Note("play"));
    Step(0.25f);
    t.Pause();
    t.Pause();
    Step(0.25f);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FALSE(t.IsPlaying());
    t.Play();
    Step(0.25f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    t.TogglePause();
    EXPECT_EQ(journal, (std::vector<std::string>{"play", "pause", "play", "pause"}));
}

// Without auto-kill a completed tween stays, paused, and can be rewound and restarted.
TEST_F(TweenerTest, CompleteRewindRestartAndGoto) {
    Tweener t = Linear(10.0f, 1.0f).SetAutoKill(false).OnPause(Note("pause")).OnComplete(Note("complete"));
    t.Complete();
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(journal, (std::vector<std::string>{"complete", "pause"}));
    t.Rewind();
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FALSE(t.IsPlaying());
    t.Restart();
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    t.Goto(0.2f);
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_FALSE(t.IsPlaying());
    t.Kill(true);
    EXPECT_FALSE(t.IsActive());
}

// SetAs copies the other tween's settings and callbacks.
TEST_F(TweenerTest, SetAsCopiesSettings) {
    Tweener model = Linear(1.0f, 1.0f)
                        .SetEase(Ease::InCubic)
                        .SetLoops(4, LoopType::Yoyo)
                        .SetDelay(0.25f)
                        .SetId(7)
                        .SetUpdate(UpdateType::Late, true)
                        .OnComplete(Note("model"));
    float other = 0.0f;
    Tweener copy = Tweens().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f).SetAs(model);
    EXPECT_EQ(copy.GetEase(), Ease::InCubic);
    EXPECT_EQ(copy.Loops(), 4);
    EXPECT_EQ(copy.GetLoopType(), LoopType::Yoyo);
    EXPECT_EQ(copy.GetDelay(), 0.25f);
    EXPECT_TRUE(copy.GetId() == TweenId(7.0));
    EXPECT_EQ(copy.GetUpdateType(), UpdateType::Late);
    EXPECT_TRUE(copy.IsIndependentUpdate());
    copy.Complete();
    EXPECT_EQ(journal, std::vector<std::string>{"model"});
}

// Killing itself or making new tweens from a callback is safe; new tweens move from the next update.
TEST_F(TweenerTest, CallbacksMayKillAndCreate) {
    Tweener self;
    self = Linear(1.0f, 1.0f).OnUpdate([&] { self.Kill(); });
    float other = 0.0f;
    Linear(1.0f, 1.0f).OnStart([&] {
        Tweens().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    });
    Step(0.5f);
    EXPECT_FALSE(self.IsActive());
    EXPECT_FLOAT_EQ(other, 0.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(other, 0.5f);
}

// A custom ease function runs in place of the codes.
TEST_F(TweenerTest, CustomEase) {
    Tweener t = Linear(1.0f, 1.0f).SetEase([](float time, float duration, float, float) {
        return time / duration < 0.5f ? 0.0f : 1.0f;
    });
    EXPECT_EQ(t.GetEase(), Ease::InternalCustom);
    Step(0.4f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    Step(0.2f);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

// A handle to a recycled tween never reaches the tween that reuses its memory.
TEST_F(TweenerTest, RecycledTweenInvalidatesOldHandles) {
    Tweener first = Linear(1.0f, 0.5f).SetRecyclable();
    Step(1.0f);
    EXPECT_FALSE(first.IsActive());
    EXPECT_EQ(Tweens().PooledCount(), 1u);
    float other = 0.0f;
    Tweener second = Tweens().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f);
    EXPECT_EQ(Tweens().PooledCount(), 0u);
    EXPECT_EQ(second.GetLoopType(), LoopType::Restart);
    first.SetLoops(5);
    first.Kill();
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(second.Loops(), 1);
    EXPECT_FALSE(first == second);
}

// Bad input is refused with an error line.
TEST_F(TweenerTest, MissingGetterOrBadSettings) {
    Tweener none = Tweens().To(
        TweenGetter<float>{}, [](float) {}, 1.0f, 1.0f);
    EXPECT_FALSE(none.IsActive());
    EXPECT_TRUE(log.Contains(LogType::Error, "TweenManager::To: the getter or the setter is missing"));
    Tweener t = Linear(1.0f, std::nanf(""));
    EXPECT_EQ(t.Duration(), 0.0f);
    t.SetEase(static_cast<Ease>(99));
    EXPECT_TRUE(log.Contains(LogType::Error, "Tween::SetEase: unknown ease 99"));
    EXPECT_EQ(t.GetEase(), Ease::Linear);
}

// Handles are small values: copied and compared freely, never owning the tween.
static_assert(std::is_trivially_copyable_v<Tween>);
static_assert(std::is_trivially_copyable_v<Tweener>);
static_assert(std::is_trivially_copyable_v<Sequence>);
static_assert(std::is_nothrow_move_constructible_v<Tween>);
static_assert(std::is_convertible_v<Tweener, Tween> && std::is_convertible_v<Sequence, Tween>);
static_assert(!std::is_convertible_v<Tween, Tweener>);
