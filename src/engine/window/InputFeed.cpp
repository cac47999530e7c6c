/*
 * Turns pointer events from the window into the engine's queued input, and makes the left mouse
 * button act as finger 0. Deliver flips y, queues the mouse, wheel or touch events, and then
 * passes the original event to the listeners. Touches go both to the native library's queue and to
 * Input. One shared state holds the listeners and whether the left button is down, and it lasts
 * until Reset.
 */
#include "engine/window/InputFeed.h"

#include "engine/java/JavaClass.h"
#include "engine/java/JavaException.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Input.h"
#include "engine/scene/Screen.h"

namespace Engine {
namespace {

// leftHeld is true from the left press that began the finger 0 touch until its release or cancel,
// so the touch gets one start and one end.
struct FeedState {
    bool leftHeld = false;
    Delegate<void(const PointerEvent&)> delivered;
};

FeedState& State() {
    static FeedState state;
    return state;
}

InputEvent::Kind TouchKind(PointerEvent::Phase phase) {
    switch (phase) {
        case PointerEvent::Phase::Down:
            return InputEvent::Kind::TouchDown;
        case PointerEvent::Phase::Move:
            return InputEvent::Kind::TouchMove;
        case PointerEvent::Phase::Up:
            return InputEvent::Kind::TouchUp;
        case PointerEvent::Phase::Cancel:
            return InputEvent::Kind::TouchCancel;
    }
    // Reached only by a value outside the enum; treating it as a cancel ends the touch instead of
    // leaving it down.
    return InputEvent::Kind::TouchCancel;
}

// Records nobody drains (a game that never reads native touches) stop queueing here, so a long
// session does not grow the library's queue without end.
constexpr std::size_t MaxQueuedNativeTouches = 4096;

int ActionType(PointerEvent::Phase phase) {
    switch (phase) {
        case PointerEvent::Phase::Down:
            return 1;
        case PointerEvent::Phase::Move:
            return 2;
        case PointerEvent::Phase::Up:
            return 3;
        case PointerEvent::Phase::Cancel:
            return 4;
    }
    return 4;
}

// The clock the Java host stamps touches with, so a touch's delay reads true; 0 without one.
std::int64_t UptimeMillis() {
    try {
        return JavaClass("android/os/SystemClock").CallStatic<std::int64_t>("uptimeMillis");
    } catch (const JavaException&) {
        return 0;
    }
}

// The native record takes x and y as the window gave them, while the Input event takes the flipped
// position. A full native queue drops only the record; the Input event is still queued.
void QueueTouch(int finger, PointerEvent::Phase phase, int x, int y, Vector2 position) {
    if (NativeLibrary::touchEventCount() < MaxQueuedNativeTouches) {
        NativeTouchEvent record;
        record.FingerId = finger;
        record.ActionType = ActionType(phase);
        record.X = x;
        record.Y = y;
        record.Pressure = 1.0f;
        record.EventTime = UptimeMillis();
        NativeLibrary::PushTouchEvent(record);
    }

    InputEvent event;
    event.kind = TouchKind(phase);
    event.id = finger;
    event.position = position;
    Input::Queue(event);
}

}  // namespace

// With a screen height of 1080, a pointer at y 100 is queued at y 980.
void InputFeed::Deliver(const PointerEvent& pointer) {
    FeedState& state = State();
    // The engine's origin is at the bottom, as on the phone's engine side.
    const Vector2 position(static_cast<float>(pointer.x), static_cast<float>(Screen::height() - pointer.y));
    switch (pointer.kind) {
        case PointerEvent::Kind::Touch:
            QueueTouch(pointer.id, pointer.phase, pointer.x, pointer.y, position);
            break;
        case PointerEvent::Kind::Mouse: {
            InputEvent event;
            event.position = position;
            event.id = pointer.id;
            const bool left = pointer.id == 0;
            switch (pointer.phase) {
                case PointerEvent::Phase::Down:
                    event.kind = InputEvent::Kind::MouseDown;
                    Input::Queue(event);
                    // A second press without a release in between still queues MouseDown, but
                    // starts no second touch.
                    if (left && !state.leftHeld) {
                        state.leftHeld = true;
                        QueueTouch(0, PointerEvent::Phase::Down, pointer.x, pointer.y, position);
                    }
                    break;
                case PointerEvent::Phase::Move:
                    event.kind = InputEvent::Kind::MouseMove;
                    Input::Queue(event);
                    // Tests the held flag and not the event's id, so moves become touch moves only
                    // during a left drag.
                    if (state.leftHeld) {
                        QueueTouch(0, PointerEvent::Phase::Move, pointer.x, pointer.y, position);
                    }
                    break;
                case PointerEvent::Phase::Up:
                case PointerEvent::Phase::Cancel:
                    event.kind = InputEvent::Kind::MouseUp;
                    Input::Queue(event);
                    // The mouse has no cancel of its own and reports MouseUp for both phases,
                    // while the touch keeps the real phase and can end as TouchCancel.
                    if (left && state.leftHeld) {
                        state.leftHeld = false;
                        QueueTouch(0, pointer.phase, pointer.x, pointer.y, position);
                    }
                    break;
            }
            break;
        }
        case PointerEvent::Kind::Wheel: {
            InputEvent event;
            event.kind = InputEvent::Kind::MouseWheel;
            event.position = position;
            // For wheel events the id field carries the scroll amount, not a button or finger.
            event.wheelDelta = static_cast<float>(pointer.id);
            Input::Queue(event);
            break;
        }
    }
    // Runs after the queues are filled, so a listener finds this event's input already queued.
    state.delivered.Invoke(pointer);
}

Connection InputFeed::OnDelivered(std::function<void(const PointerEvent&)> listener) {
    return State().delivered.Add(std::move(listener));
}

void InputFeed::Reset() {
    // Drops the listeners as well as the held flag. If the left button was down, its later release
    // queues MouseUp but no end for the touch.
    State() = FeedState{};
}

}  // namespace Engine
