/*
 * Turns each frame's touches into gesture events. Process keeps one record per finger from Began
 * until it lifts; Advance moves that record between modes and Finish raises its closing events.
 * FingerFrame fills in the gesture values and hands them to the queue of that gesture type.
 * Queues, pickers and finger records share one static state without a lock, and handlers may
 * change it while a frame is being processed.
 */
#include "engine/gesture/GestureRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/base/Safely.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "engine/scene/Time.h"

namespace Engine {

void GestureHandlerQueue::Call(const Gesture& gesture) {
    if (calling) {
        // Raised from inside a handler: the outer dispatch still walks tempHandlers.
        std::vector<GestureHandler> nested(begin(), end());
        for (const GestureHandler& handler : nested) {
            Safely("Gesture handler", [&] { handler(gesture); });
        }
        return;
    }
    calling = true;
    // Runs on every way out, including an exception. Clearing destroys the copied handlers, so a
    // removed one is not kept alive between dispatches, while the vector keeps its capacity for
    // the next one.
    struct Leave {
        GestureHandlerQueue& queue;
        ~Leave() {
            queue.calling = false;
            queue.tempHandlers.clear();
        }
    } leave{*this};
    tempHandlers.clear();
    tempHandlers.assign(begin(), end());
    for (const GestureHandler& handler : tempHandlers) {
        Safely("Gesture handler", [&] { handler(gesture); });
    }
}

namespace {

// Pressed can turn into any of the others and LongTap only into Drag; Drag and Swipe last until
// the finger lifts.
enum class FingerMode { Pressed, LongTap, Drag, Swipe };

// Times stay double and are narrowed to float only after subtraction, so a large clock value does
// not cost precision. The seen flag marks the fingers reported in the current frame; Process drops
// the rest.
struct Finger {
    int id = 0;
    FingerMode mode = FingerMode::Pressed;
    Vector2 start;
    double startTime = 0.0;
    double lastTime = 0.0;
    bool seen = false;
};

struct RecognizerState {
    std::array<GestureHandlerQueue, GestureTypeCount> events;
    Delegate<void(Vector2, GameObject*&)> pickers;
    std::vector<Finger> fingers;
};

RecognizerState& State() {
    static RecognizerState state;
    return state;
}

constexpr float DefaultDoubleTapTime = 0.3f;
constexpr float DefaultLongTapTime = 1.0f;
constexpr float DefaultMovementThreshold = 10.0f;
constexpr float DefaultSwipeSpeed = 600.0f;

SwipeDirection DirectionOf(Vector2 movement) {
    if (movement.x == 0.0f && movement.y == 0.0f) {
        return SwipeDirection::None;
    }
    // Ties count as horizontal: (5, 5) is Right, while (-3, 4) is Up.
    if (std::fabs(movement.x) >= std::fabs(movement.y)) {
        return movement.x > 0.0f ? SwipeDirection::Right : SwipeDirection::Left;
    }
    return movement.y > 0.0f ? SwipeDirection::Up : SwipeDirection::Down;
}

// Raises the gestures of one finger's frame; the pick is made on the first of them.
class FingerFrame {
public:
    FingerFrame(const Finger& finger, const Touch& touch, int touchCount, double now)
        : finger(finger), touch(touch), touchCount(touchCount), now(now) {}

    void Raise(GestureType type) {
        // Picking waits for the first gesture and is then shared by the finger's later gestures in
        // this frame, even when nothing was hit.
        if (!picked) {
            pickedObject = Handle<GameObject>(GestureRecognizer::Pick(touch.position));
            picked = true;
        }
        Gesture gesture;
        gesture.type = type;
        gesture.fingerIndex = touch.fingerId;
        gesture.touchCount = touchCount;
        gesture.position = touch.position;
        gesture.startPosition = finger.start;
        gesture.deltaPosition = touch.deltaPosition;
        gesture.actionTime = static_cast<float>(now - finger.startTime);
        gesture.deltaTime = static_cast<float>(now - finger.lastTime);
        gesture.swipeVector = touch.position - finger.start;
        gesture.swipeLength = gesture.swipeVector.magnitude();
        gesture.swipe = DirectionOf(gesture.swipeVector);
        // Average speed since landing: 300 pixels in 0.5 s gives 600. In the landing frame the
        // time is zero, so the speed is set to 0 instead of dividing.
        gesture.swipeVelocity = gesture.actionTime > 0.0f ? gesture.swipeLength / gesture.actionTime : 0.0f;
        gesture.pickedObject = pickedObject;
        GestureRecognizer::Raise(gesture);
    }

private:
    const Finger& finger;
    const Touch& touch;
    int touchCount;
    double now;
    bool picked = false;
    Handle<GameObject> pickedObject;
};

bool Lifted(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// Moves a finger that is down on to the gesture its position and time now make.
void Advance(Finger& finger, const Touch& touch, FingerFrame& frame, double now) {
    // Straight-line distance from the landing point, not the length of the path, so a finger that
    // wanders but stays within the threshold still counts as pressed.
    const float moved = Vector2::Distance(touch.position, finger.start);
    const float held = static_cast<float>(now - finger.startTime);
    const bool beyond = moved > GestureRecognizer::movementThreshold;
    switch (finger.mode) {
        case FingerMode::Pressed:
            if (beyond) {
                // Speed at the moment of crossing decides for the rest of the touch. With the
                // default of 600, 30 pixels after 0.04 s (750 per second) is a swipe and after 0.1
                // s (300) a drag. The zero test comes first to guard the division.
                const bool fast = held <= 0.0f || moved / held >= GestureRecognizer::swipeSpeed;
                finger.mode = fast ? FingerMode::Swipe : FingerMode::Drag;
                frame.Raise(fast ? GestureType::SwipeStart : GestureType::DragStart);
            } else if (held >= GestureRecognizer::longTapTime && !Lifted(touch.phase)) {
                finger.mode = FingerMode::LongTap;
                frame.Raise(GestureType::LongTapStart);
            }
            break;
        case FingerMode::LongTap:
            if (beyond) {
                // The long tap is closed before the drag opens, so listeners never see both open
                // for one finger. Speed is not considered here: a long tap that moves becomes a
                // drag.
                frame.Raise(GestureType::LongTapEnd);
                finger.mode = FingerMode::Drag;
                frame.Raise(GestureType::DragStart);
            } else if (!Lifted(touch.phase)) {
                frame.Raise(GestureType::LongTap);
            }
            break;
        case FingerMode::Drag:
            // A resting finger raises no Drag, only the TouchDown that Process sends.
            if (touch.phase == TouchPhase::Moved) {
                frame.Raise(GestureType::Drag);
            }
            break;
        case FingerMode::Swipe:
            if (touch.phase == TouchPhase::Moved) {
                frame.Raise(GestureType::Swipe);
            }
            break;
    }
}

// Runs after Advance in the same frame, so a finger that crosses the threshold as it lifts still
// gets its start event first, for example SwipeStart, SwipeEnd, TouchUp. TouchUp is raised last in
// every mode, cancelled touches included.
void Finish(const Finger& finger, const Touch& touch, FingerFrame& frame, double now) {
    switch (finger.mode) {
        case FingerMode::Pressed:
            // A cancelled press gives no tap, nor does one lifted at or after longTapTime before
            // LongTapStart was raised; both give only TouchUp.
            if (touch.phase == TouchPhase::Ended && now - finger.startTime < GestureRecognizer::longTapTime) {
                frame.Raise(GestureType::SimpleTap);
            }
            break;
        case FingerMode::LongTap:
            frame.Raise(GestureType::LongTapEnd);
            break;
        case FingerMode::Drag:
            frame.Raise(GestureType::DragEnd);
            break;
        case FingerMode::Swipe:
            frame.Raise(GestureType::SwipeEnd);
            break;
    }
    frame.Raise(GestureType::TouchUp);
}

}  // namespace

GestureHandlerQueue& GestureRecognizer::On(GestureType type) {
    return State().events[static_cast<std::size_t>(type)];
}

Connection GestureRecognizer::AddPicker(Picker picker) {
    if (!picker) {
        return {};
    }
    return State().pickers.Add([picker = std::move(picker)](Vector2 position, GameObject*& hit) {
        // The first picker to return an object wins; the later ones see a hit and are not asked.
        if (hit == nullptr) {
            hit = picker(position);
        }
    });
}

GameObject* GestureRecognizer::Pick(Vector2 screenPosition) {
    GameObject* hit = nullptr;
    State().pickers(screenPosition, hit);
    return hit;
}

Connection GestureRecognizer::Attach(Player& player) {
    return player.AddHook(FramePhase::Input,
                          [] { Process(Input::touches(), Time::unscaledTimeAsDouble()); });
}

// All calls must pass times from the same clock, since durations are differences between the now
// values of separate calls.
void GestureRecognizer::Process(std::span<const Touch> touches, double now) {
    std::vector<Finger>& fingers = State().fingers;
    for (Finger& finger : fingers) {
        finger.seen = false;
    }
    const int touchCount = static_cast<int>(touches.size());
    for (const Touch& touch : touches) {
        auto found = std::find_if(fingers.begin(), fingers.end(),
                                  [&](const Finger& finger) { return finger.id == touch.fingerId; });
        if (touch.phase == TouchPhase::Began) {
            if (found != fingers.end()) {
                fingers.erase(found);  // a finger that never lifted: start over
            }
            // Both times start at now, so TouchStart reports zero durations. The frame below
            // refers to this local, not to the list element, which handlers could move.
            Finger finger{touch.fingerId, FingerMode::Pressed, touch.position, now, now, true};
            fingers.push_back(finger);
            FingerFrame frame(finger, touch, touchCount, now);
            frame.Raise(GestureType::TouchStart);
            continue;
        }
        if (found == fingers.end()) {
            continue;  // down before the recognizer started listening
        }
        // Handlers may reach the recognizer; work on a copy so the list may change under them.
        Finger finger = *found;
        finger.seen = true;
        FingerFrame frame(finger, touch, touchCount, now);
        Advance(finger, touch, frame, now);
        if (Lifted(touch.phase)) {
            Finish(finger, touch, frame, now);
        } else {
            frame.Raise(GestureType::TouchDown);
        }
        // Updated only after the last Raise, because the frame reads lastTime through its
        // reference to work out deltaTime.
        finger.lastTime = now;
        // The earlier iterator may be invalid once handlers have run, so the record is looked up
        // again by id. If a handler removed it, for example through Reset, the copy is dropped and
        // not put back.
        auto again = std::find_if(fingers.begin(), fingers.end(),
                                  [&](const Finger& each) { return each.id == finger.id; });
        if (again == fingers.end()) {
            continue;
        }
        if (Lifted(touch.phase)) {
            fingers.erase(again);
        } else {
            *again = finger;
        }
    }
    // Fingers the input no longer reports (its state was reset) end quietly.
    std::erase_if(fingers, [](const Finger& finger) { return !finger.seen; });
}

void GestureRecognizer::Raise(const Gesture& gesture) {
    On(gesture.type).Call(gesture);
}

// Queues are emptied in place, so references returned by On stay valid. A finger still down is
// forgotten and ignored until its next Began.
void GestureRecognizer::Reset() {
    RecognizerState& state = State();
    for (GestureHandlerQueue& queue : state.events) {
        queue.Clear();
    }
    state.pickers.Clear();
    state.fingers.clear();
    doubleTapTime = DefaultDoubleTapTime;
    longTapTime = DefaultLongTapTime;
    movementThreshold = DefaultMovementThreshold;
    swipeSpeed = DefaultSwipeSpeed;
}

}  // namespace Engine
