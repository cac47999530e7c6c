#include "engine/tween/Sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenFixture.h"

using namespace Engine;

namespace {

class SequenceTest : public TweenTest::TweenFixture {
protected:
    Tweener LinearOf(float& target, float end, float duration) {
        return Tweens()
            .To([&target] { return target; }, [&target](float v) { target = v; }, end, duration)
            .SetEase(Ease::Linear);
    }
};

}  // namespace

// Appended tweens run one after the other, each starting from where the one before left the value.
TEST_F(SequenceTest, AppendedTweensCompose) {
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f)).Append(Linear(3.0f, 1.0f)).Append(Linear(1.0f, 1.0f).SetRelative());
    EXPECT_FLOAT_EQ(s.Duration(), 3.0f);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        Step(0.5f);
        seen.push_back(value);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 2, 3, 3.5f, 4}));
    EXPECT_FALSE(s.IsActive());
}

struct EndCase {
    const char* name;
    float first;
    float second;
    float delay;  // of the second tween
    Ease sequenceEase;
};

// Whatever the durations, the last tween of a sequence reaches its end value and completes: start
// plus length plus delay do not add up exactly in floats, and the end of the sequence must not fall
// a hair short of the end of its last tween.
TEST_F(SequenceTest, LastTweenEndsExactlyForAnyDurations) {
    std::vector<EndCase> cases;
    const float durations[] = {0.1f, 0.15f, 0.2f, 0.3f, 0.35f, 0.45f, 0.7f, 1.1f, 1.3f, 2.2f};
    for (float a : durations) {
        for (float b : durations) {
            cases.push_back({"pair", a, b, 0.0f, Ease::Linear});
        }
    }
    cases.push_back({"delayed last tween", 0.3f, 0.7f, 0.1f, Ease::Linear});
    cases.push_back({"delayed, odd lengths", 1.1f, 0.35f, 0.15f, Ease::Linear});
    cases.push_back({"eased sequence", 0.3f, 0.7f, 0.0f, Ease::InSine});
    cases.push_back({"eased sequence, other curve", 0.45f, 1.3f, 0.0f, Ease::InOutCubic});
    for (const EndCase& c : cases) {
        float first = 0;
        float second = 0;
        int completed = 0;
        Sequence s = Tweens().NewSequence();
        s.Append(LinearOf(first, 1.0f, c.first))
            .Append(LinearOf(second, 3.0f, c.second).SetDelay(c.delay).OnComplete([&] { ++completed; }))
            .SetEase(c.sequenceEase);
        for (int frame = 0; frame < 1000 && s.IsActive(); ++frame) {
            Step(1.0f / 60.0f);
        }
        EXPECT_FALSE(s.IsActive()) << c.name << " " << c.first << " " << c.second;
        EXPECT_EQ(first, 1.0f) << c.name << " " << c.first << " " << c.second;
        EXPECT_EQ(second, 3.0f) << c.name << " " << c.first << " " << c.second;
        EXPECT_EQ(completed, 1) << c.name << " " << c.first << " " << c.second;
    }

    // A nested sequence at the end completes its own last tween too.
    float inner = 0;
    int completed = 0;
    Sequence nested = Tweens().NewSequence();
    nested.Append(Linear(1.0f, 0.35f)).Append(LinearOf(inner, 2.0f, 0.7f).OnComplete([&] { ++completed; }));
    Sequence outer = Tweens().NewSequence();
    outer.AppendInterval(0.15f).Append(nested);
    Step(1.0f / 60.0f, 200);
    EXPECT_EQ(inner, 2.0f);
    EXPECT_EQ(completed, 1);
}

// Insert, join, prepend, callbacks and intervals land at the times they name.
TEST_F(SequenceTest, TimelineOperations) {
    float a = 0;
    float b = 0;
    Sequence s = Tweens().NewSequence();
    s.AppendInterval(0.5f)
        .Append(LinearOf(a, 1.0f, 1.0f))
        .Join(LinearOf(b, 2.0f, 0.5f))
        .AppendCallback(Note("after"))
        .InsertCallback(0.25f, Note("inserted"))
        .PrependInterval(0.5f)
        .PrependCallback(Note("first"));
    EXPECT_FLOAT_EQ(s.Duration(), 2.0f);
    Step(0.25f);
    EXPECT_EQ(journal, std::vector<std::string>{"first"});
    Step(0.5f);  // 0.75: inserted callback moved to 0.75 by the prepended interval
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "inserted"}));
    Step(0.5f);  // 1.25: both tweens a quarter second in
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    Step(0.75f);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "inserted", "after"}));

    // Prepend moves what is there later by the new tween's length.
    float c = 0;
    Sequence p = Tweens().NewSequence();
    p.Append(LinearOf(c, 10.0f, 1.0f)).Prepend(Linear(1.0f, 0.5f));
    EXPECT_FLOAT_EQ(p.Duration(), 1.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(c, 0.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(c, 5.0f);
}

// A nested sequence keeps its own loops; the outer one counts their whole length.
TEST_F(SequenceTest, NestedSequenceWithOwnLoops) {
    Sequence inner = Tweens().NewSequence();
    inner.Append(Linear(2.0f, 0.5f)).SetLoops(2, LoopType::Yoyo).OnStepComplete(Note("inner step"));
    float after = 0;
    Sequence outer = Tweens().NewSequence();
    outer.Append(inner).Append(LinearOf(after, 1.0f, 1.0f)).OnComplete(Note("outer complete"));
    EXPECT_TRUE(inner.IsNested());
    EXPECT_FLOAT_EQ(outer.Duration(), 2.0f);
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        Step(0.25f);
        seen.push_back(value);
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 1, 0}));
    EXPECT_EQ(journal, (std::vector<std::string>{"inner step", "inner step"}));
    Step(1.0f);
    EXPECT_FLOAT_EQ(after, 1.0f);
    EXPECT_EQ(journal.back(), "outer complete");
    // Nested tweens die with their sequence.
    EXPECT_FALSE(inner.IsActive());
}

// An endless nested loop count plays once inside a sequence.
TEST_F(SequenceTest, EndlessNestedLoopPlaysOnce) {
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f).SetLoops(-1));
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    Step(1.0f);
    EXPECT_FALSE(s.IsActive());
}

// An ease over the whole sequence re-times every step inside it.
TEST_F(SequenceTest, SequenceEaseRetimesSteps) {
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 0.5f)).Append(Linear(2.0f, 0.5f)).SetEase(Ease::InQuad);
    Step(0.5f);  // eased time 0.25: halfway through the first step
    EXPECT_FLOAT_EQ(value, 0.5f);
    Step(0.25f);  // eased time 0.5625
    EXPECT_NEAR(value, 1.125f, 1e-5);
    // Unset on a sequence means linear time.
    s.SetEase(Ease::Unset);
    EXPECT_EQ(s.GetEase(), Ease::Linear);
}

// Looping sequences restart or play backwards; callbacks fire in both directions, once per pass.
TEST_F(SequenceTest, LoopingSequenceAndCallbacks) {
    Sequence restart = Tweens().NewSequence();
    restart.AppendCallback(Note("start")).Append(Linear(1.0f, 1.0f)).AppendCallback(Note("end")).SetLoops(2);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    Step(0.75f);  // loop 2 at 0.25: rewound to the start value and on again
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(journal, (std::vector<std::string>{"start", "end", "start"}));
    Step(1.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"start", "end", "start", "end"}));

    journal.clear();
    value = 0.0f;
    Sequence yoyo = Tweens().NewSequence();
    yoyo.AppendCallback(Note("start")).Append(Linear(1.0f, 1.0f)).InsertCallback(0.5f, Note("middle"));
    yoyo.SetLoops(2, LoopType::Yoyo);
    Step(0.75f);
    Step(0.5f);  // backwards at 0.75
    EXPECT_FLOAT_EQ(value, 0.75f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"start", "middle", "middle", "start"}));
}

// A delay on a nested tween is an offset inside the sequence.
TEST_F(SequenceTest, NestedDelayIsAnOffset) {
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f).SetDelay(0.5f));
    EXPECT_FLOAT_EQ(s.Duration(), 1.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// What cannot join a sequence is refused with an error line and left as it was.
TEST_F(SequenceTest, RefusedAdditions) {
    Tweener started = Linear(1.0f, 1.0f);
    Step(0.1f);
    // An empty sequence would complete on its first step, so this one is made after it.
    Sequence s = Tweens().NewSequence();
    s.Append(started);
    EXPECT_FALSE(started.IsNested());
    EXPECT_TRUE(log.Contains(LogType::Error, "Sequence::Append: the tween has already started"));

    s.Append(s);
    EXPECT_TRUE(log.Contains(LogType::Error, "Sequence::Append: a sequence cannot hold itself"));

    Sequence inner = Tweens().NewSequence();
    s.Append(inner);
    log.Clear();
    inner.Append(s);
    EXPECT_TRUE(log.Contains(LogType::Error, "Sequence::Append: a sequence cannot hold itself"));
    Sequence other = Tweens().NewSequence();
    other.Insert(1.0f, inner);
    EXPECT_TRUE(log.Contains(LogType::Error, "Sequence::Insert: the tween is already in a sequence"));
    EXPECT_EQ(other.Duration(), 0.0f);

    Tweener dead = Linear(1.0f, 1.0f);
    dead.Kill();
    s.Join(dead);
    EXPECT_TRUE(log.Contains(LogType::Error, "Sequence::Join: the tween is not active"));

    // Controls of nested tweens do nothing: the sequence drives them.
    Tweener nested = Linear(5.0f, 1.0f);
    Sequence holder = Tweens().NewSequence();
    holder.Append(nested);
    nested.Kill();
    nested.Pause();
    EXPECT_TRUE(nested.IsActive());
}

// A paused sequence waits; played, it runs nested tweens that were made paused.
TEST_F(SequenceTest, PausedSequenceWaits) {
    Sequence s = Tweens().NewSequence();
    s.Pause();
    s.Append(Linear(1.0f, 1.0f).Pause());
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_EQ(Tweens().TotalPlayingTweens(), 0);
    s.Play();
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// Completing a sequence runs every step and callback to the end; killing it stops them all.
TEST_F(SequenceTest, CompleteAndKill) {
    float other = 0.0f;
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f)).AppendCallback(Note("callback")).Append(LinearOf(other, 2.0f, 1.0f));
    s.Complete();
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(other, 2.0f);
    EXPECT_EQ(journal, std::vector<std::string>{"callback"});

    value = 0.0f;
    Sequence k = Tweens().NewSequence();
    k.Append(Linear(1.0f, 1.0f)).AppendCallback(Note("never"));
    Step(0.5f);
    k.Kill();
    Step(1.0f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(journal, std::vector<std::string>{"callback"});
}

// Additions while the sequence runs go on its timeline; ones from its own steps are refused.
TEST_F(SequenceTest, AddingToRunningSequence) {
    float later = 0.0f;
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f)).AppendCallback([&] { s.AppendInterval(1.0f); });
    Step(0.5f);
    s.Append(LinearOf(later, 1.0f, 1.0f));
    Step(1.0f);
    EXPECT_FLOAT_EQ(later, 0.5f);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "Sequence::AppendInterval: cannot add while the sequence is stepping"));
    EXPECT_FLOAT_EQ(s.Duration(), 2.0f);
}

// The builder pattern of the common UI animations: nested sequences at offsets in a root that
// removes itself when done. Pop-in totals 0.30999 s.
TEST_F(SequenceTest, NestedBuilderTiming) {
    Vector3 scale{1, 1, 1};
    float alpha = 1.0f;
    auto scaleY = [&](float y, float d) {
        return Tweens().To([&] { return scale.y; }, [&](float v) { scale.y = v; }, y, d);
    };
    Sequence outer = Tweens().NewSequence().Pause();
    outer.AppendCallback([&] {
        alpha = 0.35f;
        scale.y = 0.04f;
    });
    Sequence squash = Tweens().NewSequence().Pause();
    squash.Append(scaleY(1.3f, 0.13333f)).Append(scaleY(0.9f, 0.08333f)).Append(scaleY(1.0f, 0.08333f));
    outer.Insert(0.01f, squash.Play());
    Sequence fade = Tweens().NewSequence().Pause();
    fade.Append(Tweens().To([&] { return alpha; }, [&](float v) { alpha = v; }, 1.0f, 0.13333f));
    outer.Insert(0.01f, fade.Play());
    Sequence root = Tweens().NewSequence();
    root.Append(outer.Play()).OnComplete(Note("root done"));
    EXPECT_NEAR(root.Duration(), 0.30999f, 1e-5);
    Step(0.005f);
    EXPECT_FLOAT_EQ(scale.y, 0.04f);
    EXPECT_FLOAT_EQ(alpha, 0.35f);
    Step(0.005f + 0.13333f);
    EXPECT_NEAR(scale.y, 1.3f, 1e-4);
    EXPECT_NEAR(alpha, 1.0f, 1e-4);
    Step(0.2f);
    EXPECT_NEAR(scale.y, 1.0f, 1e-5);
    EXPECT_EQ(journal, std::vector<std::string>{"root done"});
}

// A kept sequence rewinds its steps to their start values and can go to any time again.
TEST_F(SequenceTest, RewindAndGoto) {
    float other = 0.0f;
    Sequence s = Tweens().NewSequence();
    s.Append(Linear(1.0f, 1.0f)).Append(LinearOf(other, 2.0f, 1.0f)).SetAutoKill(false).SetLoops(2);
    Step(1.5f);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(other, 1.0f);
    s.Rewind();
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FLOAT_EQ(other, 0.0f);
    s.Goto(3.5f);  // second loop, halfway through the second step
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(other, 1.0f);
    s.Goto(0.5f);  // back across the loop
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FLOAT_EQ(other, 0.0f);
    s.Restart();
    Step(4.0f);
    EXPECT_TRUE(s.IsComplete());
    EXPECT_FLOAT_EQ(other, 2.0f);
}

// A zero-length step inside a looping sequence snaps its value each loop and is rewound with the rest.
TEST_F(SequenceTest, ZeroLengthStepInLoopingSequence) {
    float other = 0.0f;
    int snaps = 0;
    Sequence s = Tweens().NewSequence();
    s.Append(LinearOf(other, 1.0f, 1.0f))
        .Append(Linear(5.0f, 0.0f).OnComplete([&] { ++snaps; }))
        .SetLoops(2)
        .SetAutoKill(false);
    Step(1.0f);  // the first loop snapped; the second has begun from the start values
    EXPECT_EQ(snaps, 1);
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FLOAT_EQ(other, 0.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FLOAT_EQ(other, 0.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_EQ(snaps, 2);
    EXPECT_TRUE(s.IsComplete());
    s.Rewind();
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FLOAT_EQ(other, 0.0f);
}
