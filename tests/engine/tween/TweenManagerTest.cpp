/*
 * Exercises the tween manager as a whole: picking tweens by id, target or owner, time scales and
 * update types, global operations, reset, allocation-free stepping and a randomised stress run.
 * Tests build tweens on the single shared manager, advance it through Step or Update, then compare
 * handles, returned counts, the callback journal and the captured log. The exact counts hold only
 * because the fixture resets that manager around each test.
 */
#include "engine/tween/TweenManager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "engine/base/Exception.h"
#include "support/alloc/AllocationCounter.h"

using namespace Engine;

namespace {

class TweenManagerTest : public TweenTest::TweenFixture {};

struct Thing : Object {
    using Object::Object;
    float value = 0.0f;
};

// The getter and setter capture a Handle, not the shared pointer, so the tween does not keep the
// thing alive. The tests that destroy or free a thing depend on this, and SetTarget is what lets
// the manager notice the loss.
Tweener TweenOf(const std::shared_ptr<Thing>& thing, float end, float duration) {
    Handle<Thing> handle(thing);
    return TweenManager::Instance()
        .To([handle] { return handle->value; }, [handle](float v) { handle->value = v; }, end, duration)
        .SetTarget(Handle<Object>(thing))
        .SetEase(Ease::Linear);
}

}  // namespace

// Kill and complete by target or by id touch exactly the matching tweens.
TEST_F(TweenManagerTest, KillAndCompleteByTargetAndId) {
    auto a = MakeObject<Thing>("a");
    auto b = MakeObject<Thing>("b");
    Tweener a1 = TweenOf(a, 1.0f, 1.0f).SetId("managed");
    Tweener a2 = TweenOf(a, 1.0f, 1.0f).OnKill(Note("a2 killed"));
    TweenOf(b, 1.0f, 1.0f).SetId("managed").OnComplete(Note("b1 complete"));
    TweenOf(b, 2.0f, 1.0f).SetId(42);
    EXPECT_EQ(Tweens().TotalPlayingTweens(), 4);

    // Both tweens of a match by target, whatever their id. That also removes one of the two tweens
    // called "managed", so the Complete call below finds just one.
    EXPECT_EQ(Tweens().Kill(TweenId(a.get())), 2);
    EXPECT_FALSE(a1.IsActive());
    EXPECT_FALSE(a2.IsActive());
    EXPECT_EQ(journal, std::vector<std::string>{"a2 killed"});

    EXPECT_EQ(Tweens().Complete("managed"), 1);
    EXPECT_FLOAT_EQ(b->value, 1.0f);
    EXPECT_EQ(journal.back(), "b1 complete");
    EXPECT_TRUE(Tweens().IsTweening(42));
    // Numeric ids compare by value across int, double and size_t, while the string "42" is a
    // different id.
    EXPECT_TRUE(Tweens().IsTweening(42.0));
    EXPECT_FALSE(Tweens().IsTweening("42"));
    EXPECT_TRUE(Tweens().IsTweening(std::size_t{42}));
    EXPECT_EQ(Tweens().TweensById(42).size(), 1u);
    // Completing b's first tween also auto-killed it, so only the tween with id 42 is left to
    // pause.
    EXPECT_EQ(Tweens().Pause(TweenId(b.get())), 1);
    // With true as the second argument a paused tween no longer counts.
    EXPECT_FALSE(Tweens().IsTweening(42, true));
    EXPECT_EQ(Tweens().TotalPlayingTweens(), 0);
    EXPECT_EQ(Tweens().Play(42), 1);
    // The true flag completes before killing, which is why b ends at 2 although no time was
    // stepped.
    EXPECT_EQ(Tweens().Kill(42, true), 1);
    EXPECT_FLOAT_EQ(b->value, 2.0f);
    EXPECT_EQ(Tweens().TotalActiveTweens(), 0);
    EXPECT_EQ(Tweens().Kill(TweenId()), 0);
}

// A destroyed target kills its tween quietly at the next step, without calling the setter.
// Killing by owner takes the owner's tweens and every sequence holding one, without callbacks, and
// leaves the rest alone.
TEST_F(TweenManagerTest, KillOwnedBy) {
    // The owners are plain local ints: only their addresses serve as keys.
    int owner = 0;
    int other = 0;
    Tweener mine = Linear(1.0f, 1.0f).SetOwner(&owner).OnKill(Note("killed"));
    Tweener nested = Linear(1.0f, 1.0f).SetOwner(&owner);
    Sequence holder = Tweens().NewSequence();
    holder.AppendInterval(0.5f).Append(nested).OnKill(Note("killed"));
    Tweener theirs = Linear(1.0f, 1.0f).SetOwner(&other);
    Tweener nobodys = Linear(1.0f, 1.0f);
    EXPECT_EQ(mine.GetOwner(), &owner);
    // The sequence has no owner of its own but goes because it holds an owned tween. The count is
    // 2, for mine and holder; the nested tween dies with its sequence and is not counted again.
    EXPECT_EQ(Tweens().KillOwnedBy(&owner), 2);
    EXPECT_FALSE(mine.IsActive());
    EXPECT_FALSE(holder.IsActive());
    EXPECT_FALSE(nested.IsActive());
    EXPECT_TRUE(theirs.IsActive());
    EXPECT_TRUE(nobodys.IsActive());
    EXPECT_TRUE(journal.empty());
    // A null owner matches nothing, not even tweens that never had an owner set.
    EXPECT_EQ(Tweens().KillOwnedBy(nullptr), 0);
    EXPECT_TRUE(nobodys.IsActive());
}

// Silent here means no setter call, no OnComplete and no log line. OnKill still runs, as the
// journal shows.
TEST_F(TweenManagerTest, DestroyedTargetIsKilledSilently) {
    auto thing = MakeObject<Thing>("thing");
    int sets = 0;
    Handle<Thing> handle(thing);
    Tweener t = Tweens()
                    .To([handle] { return handle->value; },
                        [handle, &sets](float v) {
                            ++sets;
                            handle->value = v;
                        },
                        1.0f, 1.0f)
                    .SetTarget(Handle<Object>(thing))
                    .OnKill(Note("killed"))
                    .OnComplete(Note("complete"));
    Step(0.5f);
    EXPECT_EQ(sets, 1);
    // The shared pointer still holds the memory here, so this covers an object that is destroyed
    // but not yet freed; the reset of gone below covers the freed case.
    Object::DestroyImmediate(thing.get());
    Step(0.5f);
    EXPECT_EQ(sets, 1);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(journal, std::vector<std::string>{"killed"});
    EXPECT_TRUE(log.Lines().empty());

    // Freed outright, and inside a sequence: the sequence skips it and goes on.
    auto gone = MakeObject<Thing>("gone");
    float other = 0.0f;
    Sequence s = Tweens().NewSequence();
    s.Append(TweenOf(gone, 1.0f, 1.0f));
    s.Join(Tweens().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f).SetEase(Ease::Linear));
    gone.reset();
    Step(0.5f);
    EXPECT_TRUE(s.IsActive());
    EXPECT_FLOAT_EQ(other, 0.5f);

    // An object given by address is watched the same way.
    auto byAddress = MakeObject<Thing>("address");
    Tweener raw = Linear(1.0f, 1.0f).SetTarget(byAddress.get());
    EXPECT_EQ(raw.GetTarget().Get(), byAddress.get());
    Object::DestroyImmediate(byAddress.get());
    Step(0.1f);
    EXPECT_FALSE(raw.IsActive());

    // A liveness token works the same for targets that are not engine objects.
    auto token = std::make_shared<int>(0);
    // The weak pointer tells whether the target still lives and the raw pointer is its key.
    // Resetting the only shared owner expires it, and the next step kills the tween.
    Tweener byToken = Linear(1.0f, 1.0f).SetTarget(std::weak_ptr<const void>(token), token.get());
    token.reset();
    Step(0.1f);
    EXPECT_FALSE(byToken.IsActive());
}

// Time scale 0 stops scaled tweens while independent ones run on unscaled time; the manager's own
// scale multiplies both.
TEST_F(TweenManagerTest, TimeScaleZeroAgainstIndependentUpdate) {
    float scaled = 0.0f;
    float independent = 0.0f;
    Tweens().To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    Tweens()
        .To([&] { return independent; }, [&](float v) { independent = v; }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetUpdate(true);
    // Update takes the scaled delta first and the unscaled one second. Passing 0 and 0.25 imitates
    // a game paused by its time scale.
    Tweens().Update(0.0f, 0.25f);
    EXPECT_FLOAT_EQ(scaled, 0.0f);
    EXPECT_FLOAT_EQ(independent, 0.25f);
    Tweens().timeScale = 2.0f;
    // The manager's scale of 2 turns 0.1 into 0.2 for both tweens, so the independent one goes
    // from 0.25 to 0.45.
    Tweens().Update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(scaled, 0.2f);
    EXPECT_FLOAT_EQ(independent, 0.45f);
    Tweens().timeScale = 0.0f;
    Tweens().Update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(independent, 0.45f);
}

// Each update type moves only its own tweens; per-tween time scale applies on top.
TEST_F(TweenManagerTest, UpdateTypes) {
    float normal = 0, late = 0, fixed = 0, manual = 0;
    auto make = [&](float& target, UpdateType type) {
        Tweens()
            .To([&] { return target; }, [&](float v) { target = v; }, 1.0f, 1.0f)
            .SetEase(Ease::Linear)
            .SetUpdate(type);
    };
    make(normal, UpdateType::Normal);
    make(late, UpdateType::Late);
    make(fixed, UpdateType::Fixed);
    make(manual, UpdateType::Manual);
    // Each call gets its own delta, so a final value tells which call moved the tween, and any
    // extra move would show in the sum.
    Tweens().Update(0.1f, 0.1f, UpdateType::Late);
    Tweens().Update(0.2f, 0.2f, UpdateType::Fixed);
    Tweens().ManualUpdate(0.3f, 0.3f);
    Tweens().Update(0.4f, 0.4f);
    EXPECT_FLOAT_EQ(late, 0.1f);
    EXPECT_FLOAT_EQ(fixed, 0.2f);
    EXPECT_FLOAT_EQ(manual, 0.3f);
    EXPECT_FLOAT_EQ(normal, 0.4f);

    Linear(1.0f, 1.0f).SetTimeScale(0.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.25f);
}

// Global complete, pause, play and kill reach every top-level tween.
TEST_F(TweenManagerTest, GlobalOperations) {
    Linear(1.0f, 1.0f);
    Sequence s = Tweens().NewSequence();
    float other = 0.0f;
    s.Append(Tweens().To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f));
    // The active total includes the tween nested in the sequence. The playing total and the counts
    // returned below cover only the two top-level ones.
    EXPECT_EQ(Tweens().TotalActiveTweens(), 3);
    EXPECT_EQ(Tweens().TotalPlayingTweens(), 2);
    EXPECT_EQ(Tweens().PauseAll(), 2);
    EXPECT_EQ(Tweens().PlayAll(), 2);
    EXPECT_EQ(Tweens().CompleteAll(), 2);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(other, 1.0f);
    Linear(2.0f, 1.0f);
    // The result is 1 because CompleteAll has already auto-killed the earlier tweens, leaving only
    // the one just made.
    EXPECT_EQ(Tweens().KillAll(), 1);
    EXPECT_EQ(Tweens().TotalActiveTweens(), 0);
}

// Reset from inside a callback is refused; the callback's throw is logged.
TEST_F(TweenManagerTest, ResetDuringUpdateIsRefused) {
    // Reset throws when called during an update, and the guard around callbacks turns the throw
    // into a log line. The tween survives and keeps the 0.1 it had reached.
    Linear(1.0f, 1.0f).OnUpdate([] { TweenManager::Instance().Reset(); });
    Step(0.1f);
    EXPECT_TRUE(log.Contains(LogType::Exception,
                             "Tween::OnUpdate: TweenManager::Reset: called while tweens are running"));
    EXPECT_FLOAT_EQ(value, 0.1f);
}

// Defaults set on the manager apply to new tweens; Reset restores them.
TEST_F(TweenManagerTest, DefaultsApplyToNewTweens) {
    Tweens().defaultEaseType = Ease::Linear;
    Tweens().defaultAutoKill = false;
    Tweens().defaultLoopType = LoopType::Yoyo;
    // Linear() is not used here, since it sets its own ease and would hide the default under test.
    Tweener t = Tweens().To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f);
    EXPECT_EQ(t.GetEase(), Ease::Linear);
    EXPECT_FALSE(t.GetAutoKill());
    EXPECT_EQ(t.GetLoopType(), LoopType::Yoyo);
    Tweens().Reset();
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(Tweens().defaultEaseType, Ease::OutQuad);
    EXPECT_EQ(Tweens().To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f).GetAutoKill(),
              true);
}

// Stepping allocates nothing: tweeners of every kind, a looping sequence with callbacks, update
// callbacks, loop boundaries and targets, frame after frame.
TEST_F(TweenManagerTest, SteppingAllocatesNothing) {
    std::size_t start = PlomTest::Allocations();
    auto thing = MakeObject<Thing>("thing");
    std::vector<float> values(64, 0.0f);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The tween keeps a raw pointer into the vector, so the vector must not grow after this
        // point; it gets its full size up front.
        float* slot = &values[i];
        Tweens()
            .To([slot] { return *slot; }, [slot](float v) { *slot = v; }, 1.0f, 0.3f)
            .SetLoops(-1, LoopType::Yoyo);
    }
    Vector3 v3;
    Quaternion q;
    Color c;
    Tweens().To([&] { return v3; }, [&](Vector3 x) { v3 = x; }, Vector3{1, 2, 3}, 0.5f).SetLoops(-1);
    Tweens()
        .To([&] { return q; }, [&](Quaternion x) { q = x; }, Vector3{0, 0, 90}, 0.5f, RotateMode::Fast)
        .SetLoops(-1);
    Tweens().To([&] { return c; }, [&](Color x) { c = x; }, Color::white(), 0.5f).SetLoops(-1).SetSnapping();
    TweenOf(thing, 5.0f, 0.4f).SetLoops(-1, LoopType::Incremental).OnUpdate([] {}).OnStepComplete([] {});
    int calls = 0;
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 0.2f)).AppendCallback([&] { ++calls; }).Append(Linear(0.0f, 0.2f)).SetLoops(-1);
    Step(0.05f, 3);  // every tween has started
    std::size_t before = PlomTest::Allocations();
    EXPECT_GT(before, start);  // the counter sees the tweens being made
    // The sequence lasts 0.4 seconds with its callback at 0.2. None fires in the 0.15 seconds of
    // warm-up, so the calls counted below all come from these five seconds and prove that the
    // measured frames crossed callbacks and loop ends.
    Step(0.05f, 100);
    EXPECT_EQ(PlomTest::Allocations() - before, 0u);
    EXPECT_GT(calls, 5);
}

// Random operations, callbacks that reach other tweens and targets destroyed at random: nothing may
// touch freed memory (the sanitizer build checks) and the counts stay consistent with the handles.
TEST_F(TweenManagerTest, RandomOperationsStayConsistent) {
    // Fixed seeds make a failure repeatable, and the trace names the seed that failed.
    for (unsigned seed : {1234u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(seed);
        Tweens().Reset();
        std::mt19937 random(seed);
        // Gives 0 to n - 1. n must be above zero, which is why randomHandle checks for an empty
        // list before picking.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<std::shared_ptr<Thing>> things;
        for (int i = 0; i < 8; ++i) {
            things.push_back(MakeObject<Thing>("thing" + std::to_string(i)));
        }
        // Handles are added but never removed, so later picks often hit tweens that are dead,
        // nested or recycled. That is intended: operations on stale handles must do no harm.
        std::vector<Tween> handles;
        auto randomHandle = [&]() -> Tween {
            return handles.empty()
                       ? Tween()
                       : handles[static_cast<std::size_t>(pick(static_cast<int>(handles.size())))];
        };
        for (int round = 0; round < 400; ++round) {
            // Out of ten, two picks make a tweener, one makes a sequence and two step time; each
            // other operation gets one.
            switch (pick(10)) {
                case 0:
                case 1: {
                    auto& thing = things[static_cast<std::size_t>(pick(8))];
                    // The duration runs from 0 to 0.25 seconds, so tweens of zero length are part
                    // of the mix.
                    Tweener t =
                        TweenOf(thing, static_cast<float>(pick(10)), 0.05f * static_cast<float>(pick(6)));
                    // Loop counts run from -1, which is endless, to 2. Ids stay within 0 to 2 so
                    // that many tweens share one and the kill by id below can hit several at once.
                    t.SetLoops(pick(4) - 1, static_cast<LoopType>(pick(3))).SetId(pick(3));
                    if (pick(3) == 0) {
                        // The victim is chosen now but killed when this tween completes, by which
                        // time it may be long dead. The lambda also refers to pick, a local of
                        // this seed's pass, so it must not run after the pass ends.
                        t.OnComplete([&, victim = randomHandle()]() mutable { victim.Kill(pick(2) == 0); });
                    }
                    if (pick(4) == 0) {
                        t.SetRecyclable();
                    }
                    handles.push_back(t);
                    break;
                }
                case 2: {
                    Sequence s = Tweens().NewSequence();
                    for (int i = pick(4); i > 0; --i) {
                        auto& thing = things[static_cast<std::size_t>(pick(8))];
                        // Up to three tweens of 0.1 seconds start at 0 to 0.4 seconds, so they may
                        // overlap, leave gaps or share a target.
                        s.Insert(0.1f * static_cast<float>(pick(5)), TweenOf(thing, 1.0f, 0.1f));
                    }
                    s.AppendCallback([&, victim = randomHandle()]() mutable { victim.Complete(); });
                    s.Append(randomHandle());  // often refused: started, nested or dead
                    s.SetLoops(pick(3) - 1, static_cast<LoopType>(pick(3)))
                        .SetEase(static_cast<Ease>(pick(36)));
                    handles.push_back(s);
                    break;
                }
                case 3:
                    randomHandle().Kill(pick(2) == 0);
                    break;
                case 4:
                    randomHandle().Goto(0.1f * static_cast<float>(pick(10)), pick(2) == 0);
                    break;
                case 5:
                    randomHandle().Rewind();
                    break;
                case 6:
                    Tweens().Kill(pick(3), pick(2) == 0);
                    break;
                case 7: {
                    auto& thing = things[static_cast<std::size_t>(pick(8))];
                    // Tweens on the old object lose their target here. The slot is refilled at
                    // once, so later rounds always find a live thing to tween.
                    Object::DestroyImmediate(thing.get());
                    thing = MakeObject<Thing>("again");
                    break;
                }
                default:
                    Step(0.05f * static_cast<float>(pick(4)));
                    break;
            }
            // Counts top-level tweens through the handles collected here, to compare with what the
            // manager reports.
            int alive = 0;
            for (const Tween& handle : handles) {
                alive += handle.IsActive() && !handle.IsNested() ? 1 : 0;
            }
            int topLevel = 0;
            for (const Tween& handle : Tweens().TweensById(0)) {
                topLevel += handle.IsNested() ? 0 : 1;
            }
            // Each tween given id 0 also has a handle in the list, so the manager cannot report
            // more of them than are alive. The bound is not an equality because alive also covers
            // other ids and the sequences.
            EXPECT_LE(topLevel, alive);
            EXPECT_LE(Tweens().TotalPlayingTweens(), Tweens().TotalActiveTweens());
        }
        // Completing first lets pending callbacks run and reach other tweens in the middle of the
        // sweep, while the locals they refer to still exist. Nothing may remain afterwards.
        Tweens().KillAll(true);
        EXPECT_EQ(Tweens().TotalActiveTweens(), 0);
    }
}
