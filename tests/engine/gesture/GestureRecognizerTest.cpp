#include "engine/gesture/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "support/alloc/AllocationCounter.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

using Kind = InputEvent::Kind;

const char* Name(GestureType type) {
    static const char* names[] = {"SimpleTap", "LongTapStart", "LongTap", "LongTapEnd", "TouchStart",
                                  "TouchDown", "TouchUp",      "DragStart", "Drag",      "DragEnd",
                                  "SwipeStart", "Swipe",       "SwipeEnd"};
    return names[static_cast<int>(type)];
}

// Writes every gesture as "f<finger>:<type>", leaving out TouchDown, which comes every frame.
class GestureJournal {
public:
    GestureJournal() {
        for (int i = 0; i < GestureTypeCount; ++i) {
            GestureRecognizer::On(static_cast<GestureType>(i)).Add(GestureHandler(this + i, [this](const Gesture& g) {
                gestures.push_back(g);
                if (g.type != GestureType::TouchDown) {
                    text += (text.empty() ? "" : " ") + std::string("f") + std::to_string(g.fingerIndex) + ":" +
                            Name(g.type);
                }
            }));
        }
    }
    std::string text;
    std::vector<Gesture> gestures;
};

// One finger's script: at a frame, press, move to or release at a point.
struct Step {
    int frame;
    Kind kind;
    int finger;
    Vector2 position;
};

class GestureTest : public PlomTest::ProcessTest {
protected:
    // Just under a second, so a long tap starts on the 60th frame whatever the clock's rounding.
    GestureTest() { GestureRecognizer::longTapTime = 0.99f; }

    // Runs the steps at 60 frames per second, then `tail` more frames.
    void Play(const std::vector<Step>& steps, int tail = 3) {
        Player player;
        ScopedConnection attached = GestureRecognizer::Attach(player);
        int last = 0;
        for (const Step& step : steps) {
            last = std::max(last, step.frame);
        }
        for (int frame = 0; frame <= last + tail; ++frame) {
            for (const Step& step : steps) {
                if (step.frame == frame) {
                    Input::Queue(InputEvent{step.kind, step.finger, step.position});
                }
            }
            player.Frame();
        }
    }
    GestureJournal journal;
};

struct RecognitionCase {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
};

class GestureRecognitionTest : public GestureTest, public ::testing::WithParamInterface<RecognitionCase> {};

Step Down(int frame, float x, float y, int finger = 0) { return {frame, Kind::TouchDown, finger, {x, y}}; }
Step Move(int frame, float x, float y, int finger = 0) { return {frame, Kind::TouchMove, finger, {x, y}}; }
Step Up(int frame, float x, float y, int finger = 0) { return {frame, Kind::TouchUp, finger, {x, y}}; }

}  // namespace

// Taps, long taps, drags and swipes told apart by timing and movement, per finger (60 frames a
// second: a long tap takes 60 frames, the threshold is 10 pixels, a swipe crosses it at 600 px/s).
TEST_P(GestureRecognitionTest, Recognises) {
    Play(GetParam().steps);
    EXPECT_EQ(journal.text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, GestureRecognitionTest,
    ::testing::Values(
        RecognitionCase{"QuickTap", {Down(0, 100, 100), Up(3, 100, 100)}, "f0:TouchStart f0:SimpleTap f0:TouchUp"},
        RecognitionCase{"TapThatWobblesWithinTheThreshold",
                        {Down(0, 100, 100), Move(2, 106, 104), Up(4, 103, 100)},
                        "f0:TouchStart f0:SimpleTap f0:TouchUp"},
        RecognitionCase{"TapInOneFrame", {Down(0, 10, 10), Up(0, 10, 10)}, "f0:TouchStart f0:SimpleTap f0:TouchUp"},
        RecognitionCase{"LongTap",
                        {Down(0, 100, 100), Up(70, 100, 100)},
                        "f0:TouchStart f0:LongTapStart" + [] {
                            std::string each;
                            for (int i = 0; i < 9; ++i) {
                                each += " f0:LongTap";
                            }
                            return each;
                        }() + " f0:LongTapEnd f0:TouchUp"},
        // Slow: 12 pixels in 10 frames is 72 px/s.
        RecognitionCase{"SlowMoveDrags",
                        {Down(0, 100, 100), Move(10, 112, 100), Move(11, 130, 100), Up(12, 130, 100)},
                        "f0:TouchStart f0:DragStart f0:Drag f0:DragEnd f0:TouchUp"},
        RecognitionCase{"FlickSwipes",
                        {Down(0, 100, 100), Move(1, 140, 100), Move(2, 200, 100), Up(3, 200, 100)},
                        "f0:TouchStart f0:SwipeStart f0:Swipe f0:SwipeEnd f0:TouchUp"},
        RecognitionCase{"LongTapThatMovesEndsAndDrags",
                        {Down(0, 100, 100), Move(65, 100, 150), Up(66, 100, 150)},
                        "f0:TouchStart f0:LongTapStart f0:LongTap f0:LongTap f0:LongTap f0:LongTap "
                        "f0:LongTapEnd f0:DragStart f0:DragEnd f0:TouchUp"},
        RecognitionCase{"MoveAndReleaseInOneFrameIsNoTap",
                        {Down(0, 100, 100), Move(5, 100, 300), Up(5, 100, 300)},
                        "f0:TouchStart f0:SwipeStart f0:SwipeEnd f0:TouchUp"},
        RecognitionCase{"TwoFingersApart",
                        {Down(0, 100, 100, 0), Down(1, 300, 300, 1), Up(2, 100, 100, 0), Move(3, 400, 300, 1),
                         Up(4, 400, 300, 1)},
                        "f0:TouchStart f1:TouchStart f0:SimpleTap f0:TouchUp f1:SwipeStart f1:SwipeEnd f1:TouchUp"},
        // Hostile: a cancelled touch makes no tap; a release or move of a finger never down is ignored.
        RecognitionCase{"CancelledIsNoTap",
                        {Down(0, 100, 100), {2, Kind::TouchCancel, 0, {100, 100}}},
                        "f0:TouchStart f0:TouchUp"},
        RecognitionCase{"ReleaseWithoutPressIsIgnored", {Up(0, 100, 100), Move(1, 5, 5)}, ""},
        // A position that is no number never crosses the threshold: at worst a tap.
        RecognitionCase{"NotANumberStaysATap",
                        {Down(0, 100, 100), Move(1, std::nanf(""), 100), Up(2, std::nanf(""), 100)},
                        "f0:TouchStart f0:SimpleTap f0:TouchUp"}),
    [](const auto& row) { return std::string(row.param.name); });

// The record carries the direction, length and speed of a swipe and the positions of the finger.
TEST_F(GestureTest, SwipeRecordHasDirectionAndVelocity) {
    Play({Down(0, 200, 200), Move(1, 200, 150), Move(2, 200, 80), Up(3, 195, 80)});
    const Gesture* end = nullptr;
    for (const Gesture& g : journal.gestures) {
        if (g.type == GestureType::SwipeEnd) {
            end = &g;
        }
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->swipe, SwipeDirection::Down);
    EXPECT_EQ(end->startPosition, Vector2(200, 200));
    EXPECT_EQ(end->position, Vector2(195, 80));
    EXPECT_NEAR(end->swipeLength, Vector2(-5, -120).magnitude(), 1e-3);
    EXPECT_NEAR(end->actionTime, 3.0f / 60.0f, 1e-4);
    EXPECT_NEAR(end->swipeVelocity, end->swipeLength / end->actionTime, 1e-2);
    EXPECT_EQ(end->touchCount, 1);
}

// TouchDown comes every frame the finger stays down, and not in the frames it lands or lifts.
TEST_F(GestureTest, TouchDownEveryFrameWhileDown) {
    Play({Down(0, 1, 1), Up(4, 1, 1)});
    int downs = 0;
    for (const Gesture& g : journal.gestures) {
        downs += g.type == GestureType::TouchDown;
    }
    EXPECT_EQ(downs, 3);
}

// Pickers answer in the order they were added, once per finger and frame; the pick follows the
// finger, and a gone picker is asked no more.
TEST_F(GestureTest, PickersNameTheObjectUnderTheFinger) {
    GameObject* left = GameObject::Create("left");
    GameObject* right = GameObject::Create("right");
    int asked = 0;
    ScopedConnection first = GestureRecognizer::AddPicker([&](Vector2 p) -> GameObject* {
        ++asked;
        return p.x < 100 ? left : nullptr;
    });
    ScopedConnection second = GestureRecognizer::AddPicker([&](Vector2) { return right; });
    Play({Down(0, 50, 50), Move(10, 150, 50), Up(11, 150, 50)}, 0);
    ASSERT_FALSE(journal.gestures.empty());
    EXPECT_EQ(journal.gestures.front().pickedObject.Get(), left);
    EXPECT_EQ(journal.gestures.back().pickedObject.Get(), right);
    EXPECT_EQ(asked, 12);  // one per frame the finger was down
    first = {};
    second = {};
    EXPECT_EQ(GestureRecognizer::Pick({50, 50}), nullptr);
}

namespace {

struct Counter {
    std::vector<std::string>* calls;
    std::string name;
    void Note(const Gesture&) { calls->push_back(name); }
};

}  // namespace

// The handler queue: each handler once, in subscription order; changes during a dispatch apply
// from the next one; a handler removed during a dispatch is still called in it; one that throws is
// logged and the rest run; a dispatch raised from a handler reaches everyone without disturbing
// the outer one.
TEST_F(GestureTest, HandlerQueueOrderAndChangesDuringDispatch) {
    LogCapture log;
    std::vector<std::string> calls;
    Counter a{&calls, "a"};
    Counter b{&calls, "b"};
    GestureHandlerQueue queue;
    GestureHandler handlerA = GestureHandler::Bind<&Counter::Note>(&a);
    GestureHandler handlerB = GestureHandler::Bind<&Counter::Note>(&b);
    EXPECT_TRUE(queue.Add(handlerA));
    EXPECT_FALSE(queue.Add(GestureHandler::Bind<&Counter::Note>(&a)));
    bool nested = false;
    GestureHandler remover(&calls, [&](const Gesture& g) {
        calls.push_back("remover");
        queue.Remove(remover);
        queue.Remove(handlerB);
        if (!nested) {
            nested = true;
            queue.Call(g);
        }
        throw std::runtime_error("handler failed");
    });
    queue.Add(remover);
    queue.Add(handlerB);
    queue.Call(Gesture{});
    // Outer: a, remover (raises the nested dispatch: a only, then throws), b.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "remover", "a", "b"}));
    EXPECT_EQ(log.Texts(LogType::Exception), (std::vector<std::string>{"handler failed"}));
    calls.clear();
    queue.Call(Gesture{});
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_EQ(queue.Count(), 1);
}

namespace {

class GestureFrameTest : public PlomTest::ProcessTest {};

// A scene component as handler, held by handle the way listeners are.
class Tally : public Cloneable<Tally, Behaviour> {
public:
    int heard = 0;
    void Hear(const Gesture&) { ++heard; }
};

}  // namespace

// Once warm, the input step and the recognizer allocate nothing for two moving fingers whose
// drags and touch-downs reach a handler: dispatch reuses its copy of the handlers.
TEST_F(GestureFrameTest, WarmFramesAllocateNothing) {
    Tally* tally = GameObject::Create("tally")->AddComponent<Tally>();
    int& heard = tally->heard;
    for (GestureType type : {GestureType::Drag, GestureType::TouchDown}) {
        GestureRecognizer::On(type).Add(GestureHandler::Bind<&Tally::Hear>(tally));
    }
    double now = 0.0;
    auto frame = [&](int i) {
        Input::Queue(InputEvent{Kind::TouchMove, 0, {100.0f + 3 * i, 100}});
        Input::Queue(InputEvent{Kind::TouchMove, 1, {300.0f, 100.0f + 2 * i}});
        Input::Update();
        GestureRecognizer::Process(Input::touches(), now += 1.0 / 60.0);
    };
    Input::Queue(InputEvent{Kind::TouchDown, 0, {100, 100}});
    Input::Queue(InputEvent{Kind::TouchDown, 1, {300, 100}});
    for (int i = 1; i <= 30; ++i) {
        frame(i);
    }
    const int before = heard;
    const std::size_t allocations = PlomTest::Allocations();
    for (int i = 31; i <= 60; ++i) {
        frame(i);
    }
    EXPECT_EQ(PlomTest::Allocations() - allocations, 0u);
    EXPECT_EQ(heard - before, 30 * 4);
}
