#include "host/input/TouchGestureListener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "host/app/HostAssembly.h"
#include "support/process/ResetProcess.h"

using Engine::Gesture;
using Engine::GestureRecognizer;
using Engine::GestureType;

namespace {

using Slot = TouchGestureListener::VoidDelegate TouchGestureListener::*;

struct SlotOf {
    GestureType type;
    Slot slot;
    const char* name;
};

const std::vector<SlotOf>& Slots() {
    static const std::vector<SlotOf> slots = {
        {GestureType::SimpleTap, &TouchGestureListener::onSimpleTap, "onSimpleTap"},
        {GestureType::LongTapStart, &TouchGestureListener::onLongTapStart, "onLongTapStart"},
        {GestureType::LongTap, &TouchGestureListener::onLongTap, "onLongTap"},
        {GestureType::LongTapEnd, &TouchGestureListener::onLongTapEnd, "onLongTapEnd"},
        {GestureType::TouchStart, &TouchGestureListener::onTouchStart, "onTouchStart"},
        {GestureType::TouchDown, &TouchGestureListener::onTouchDown, "onTouchDown"},
        {GestureType::TouchUp, &TouchGestureListener::onTouchUp, "onTouchUp"},
        {GestureType::DragStart, &TouchGestureListener::onDragStart, "onDragStart"},
        {GestureType::Drag, &TouchGestureListener::onDrag, "onDrag"},
        {GestureType::DragEnd, &TouchGestureListener::onDragEnd, "onDragEnd"},
        {GestureType::SwipeStart, &TouchGestureListener::onSwipeStart, "onSwipeStart"},
        {GestureType::Swipe, &TouchGestureListener::onSwipe, "onSwipe"},
        {GestureType::SwipeEnd, &TouchGestureListener::onSwipeEnd, "onSwipeEnd"},
    };
    return slots;
}

class ListenerTest : public PlomTest::ProcessTest {
protected:
    ListenerTest() {
        object = Engine::GameObject::Create("target");
        other = Engine::GameObject::Create("other");
        listener = TouchGestureListener::Get(object);
    }

    Gesture On(GestureType type, Engine::GameObject* picked, int finger = 0) const {
        Gesture gesture;
        gesture.type = type;
        gesture.fingerIndex = finger;
        gesture.pickedObject = Engine::Handle<Engine::GameObject>(picked);
        return gesture;
    }
    void Tap(Engine::GameObject* picked = nullptr, int finger = 0) {
        GestureRecognizer::Raise(On(GestureType::SimpleTap, picked ? picked : object, finger));
    }
    // Every callback writes its name to the journal.
    void RecordAll() {
        for (const SlotOf& each : Slots()) {
            (listener->*each.slot).Add([this, name = each.name](const Gesture&) { journal.push_back(name); });
        }
        listener->onDoubleTap.Add([this](const Gesture&) { journal.push_back("onDoubleTap"); });
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            player.Frame();
        }
    }

    Engine::Player player;
    Engine::ScopedConnection frame = GameCore::AttachHostFrame(player);
    Engine::GameObject* object = nullptr;
    Engine::GameObject* other = nullptr;
    TouchGestureListener* listener = nullptr;
    std::vector<std::string> journal;
};

}  // namespace

// Each of the thirteen events reaches its own callback, only for finger 0 on the listener's object.
TEST_F(ListenerTest, EachEventReachesItsCallbackForTheFirstFingerOnItsObject) {
    RecordAll();
    listener->onDoubleTap.Clear();  // taps then call onSimpleTap at once
    for (const SlotOf& each : Slots()) {
        SCOPED_TRACE(each.name);
        journal.clear();
        GestureRecognizer::Raise(On(each.type, object));
        EXPECT_EQ(journal, std::vector<std::string>{each.name});
        journal.clear();
        GestureRecognizer::Raise(On(each.type, object, 1));
        GestureRecognizer::Raise(On(each.type, other));
        GestureRecognizer::Raise(On(each.type, nullptr));
        EXPECT_TRUE(journal.empty());
    }
}

// Without onDoubleTap every tap calls onSimpleTap at once.
TEST_F(ListenerTest, SimpleTapsAloneAreImmediate) {
    int taps = 0;
    listener->onSimpleTap.Add([&](const Gesture&) { ++taps; });
    Tap();
    Tap();
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(listener->IsWaitingForDoubleTap());
}

// With onDoubleTap, one tap calls onSimpleTap once the double-tap time (0.3 s) has run out, with
// the first tap's record; two taps within it call onDoubleTap once and onSimpleTap never.
TEST_F(ListenerTest, DoubleTapTimingDecides) {
    std::vector<Engine::Vector2> simple;
    int doubles = 0;
    listener->onSimpleTap.Add([&](const Gesture& g) { simple.push_back(g.position); });
    listener->onDoubleTap.Add([&](const Gesture&) { ++doubles; });

    Frames(1);
    Gesture first = On(GestureType::SimpleTap, object);
    first.position = {7, 8};
    GestureRecognizer::Raise(first);
    EXPECT_TRUE(listener->IsWaitingForDoubleTap());
    Frames(15);  // 0.25 s
    EXPECT_TRUE(simple.empty());
    Frames(4);
    ASSERT_EQ(simple.size(), 1u);
    EXPECT_EQ(simple[0], Engine::Vector2(7, 8));
    EXPECT_FALSE(listener->IsWaitingForDoubleTap());

    simple.clear();
    Tap();
    Frames(5);
    Tap();
    Frames(30);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(simple.empty());
}

struct CancelCase {
    const char* name;
    void (*cancel)(TouchGestureListener* listener);
};

class ListenerCancelTest : public ListenerTest, public ::testing::WithParamInterface<CancelCase> {};

// Disabling the listener or its object between the taps of a double tap loses both; once enabled
// again a single tap is a simple tap, not the second half of a double tap.
TEST_P(ListenerCancelTest, CancellingBetweenTapsLosesBoth) {
    RecordAll();
    Tap();
    GetParam().cancel(listener);
    EXPECT_FALSE(listener->IsWaitingForDoubleTap());
    Frames(30);
    EXPECT_TRUE(journal.empty());
    listener->SetEnabled(true);
    object->SetActive(true);
    Tap();  // the handlers are back, and nothing is waiting
    Frames(30);
    EXPECT_EQ(journal, std::vector<std::string>{"onSimpleTap"});
}

INSTANTIATE_TEST_SUITE_P(
    Listener, ListenerCancelTest,
    ::testing::Values(CancelCase{"DisableListener", [](TouchGestureListener* l) { l->SetEnabled(false); }},
                      CancelCase{"DeactivateObject", [](TouchGestureListener* l) { l->gameObject()->SetActive(false); }},
                      CancelCase{"DisableAndEnableAtOnce",
                                 [](TouchGestureListener* l) {
                                     l->SetEnabled(false);
                                     l->SetEnabled(true);
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

// A destroyed listener hears nothing more, its waiting tap included, and drops its callbacks.
TEST_F(ListenerTest, DestroyCancelsTheWaitAndDropsCallbacks) {
    RecordAll();
    Tap();
    Engine::Object::DestroyImmediate(listener);
    Frames(30);
    Tap();
    EXPECT_TRUE(journal.empty());
}

// A drag that moves off the object stops reporting as soon as another object is picked; a drag
// starts only counts its finger when onDragStart is set.
TEST_F(ListenerTest, DragOffTheObjectStopsReporting) {
    int drags = 0;
    listener->onDrag.Add([&](const Gesture&) { ++drags; });
    GestureRecognizer::Raise(On(GestureType::DragStart, object));
    GestureRecognizer::Raise(On(GestureType::Drag, object));
    GestureRecognizer::Raise(On(GestureType::Drag, other));
    GestureRecognizer::Raise(On(GestureType::Drag, object));
    EXPECT_EQ(drags, 2);
}

// Get finds the listener an object has, or adds one with no callbacks; Clear drops all fourteen;
// enabling twice subscribes once.
TEST_F(ListenerTest, GetClearAndSingleSubscription) {
    EXPECT_EQ(TouchGestureListener::Get(object), listener);
    TouchGestureListener* fresh = TouchGestureListener::Get(other);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, listener);
    EXPECT_TRUE(fresh->onSimpleTap.Empty());
    EXPECT_THROW(TouchGestureListener::Get(nullptr), Engine::Exception);

    RecordAll();
    listener->SetEnabled(false);
    listener->SetEnabled(true);
    listener->SetEnabled(true);
    GestureRecognizer::Raise(On(GestureType::TouchStart, object));
    EXPECT_EQ(journal, std::vector<std::string>{"onTouchStart"});
    listener->Clear();
    journal.clear();
    GestureRecognizer::Raise(On(GestureType::TouchStart, object));
    Tap();
    Frames(30);
    EXPECT_TRUE(journal.empty());
}

// A callback that destroys its own object mid-dispatch ends that listener there; a listener on
// another object still hears the same gesture, and one whose callback throws does not stop it.
TEST_F(ListenerTest, CallbackThatDestroysItsObjectOrThrows) {
    Engine::LogCapture log;
    TouchGestureListener* second = TouchGestureListener::Get(other);
    int secondHeard = 0;
    listener->onTouchStart.Add([this](const Gesture&) {
        Engine::Object::DestroyImmediate(object);
        throw std::runtime_error("callback failed");
    });
    listener->onTouchDown.Add([this](const Gesture&) { journal.push_back("down after destroy"); });
    second->onTouchStart.Add([&](const Gesture& g) { secondHeard += g.pickedObject.Get() == other; });
    Gesture start = On(GestureType::TouchStart, object);
    GestureRecognizer::Raise(start);
    start.pickedObject = Engine::Handle<Engine::GameObject>(other);
    GestureRecognizer::Raise(start);
    GestureRecognizer::Raise(On(GestureType::TouchDown, other));
    Frames(2);
    EXPECT_EQ(secondHeard, 1);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(log.Texts(Engine::LogType::Exception), std::vector<std::string>{"callback failed"});
}
