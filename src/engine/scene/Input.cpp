/*
 * Turns a queue of raw pointer events into one stable picture per frame. Queue only stores an
 * event and tells the listeners; the getters keep returning the previous picture until Update
 * clears the one-frame values, applies the queue and rebuilds the touch list. Touch events that
 * would change a finger twice in one frame are held back and start the next queue, while mouse
 * events are applied in the Update that reads them. Everything lives in one static state without
 * locking.
 */
#include "engine/scene/Input.h"

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "engine/scene/Time.h"

namespace Engine {
namespace {

constexpr int MouseButtons = 3;

struct Finger {
    Touch touch;
    // Unscaled time of the last frame in which this finger landed, moved or ended.
    double lastChange = 0.0;
    // Began or ended in the current frame: a further change waits for the next one.
    bool changed = false;
};

struct InputState {
    std::deque<InputEvent> queue;
    std::vector<Finger> fingers;
    std::vector<Touch> touches;
    Vector2 mousePosition;
    Vector2 scrollDelta;
    std::array<bool, MouseButtons> held{};
    std::array<bool, MouseButtons> down{};
    std::array<bool, MouseButtons> up{};
    Delegate<void(const InputEvent&)> queued;
    // Kept across frames so an Update allocates nothing once warm.
    std::deque<InputEvent> waiting;
    std::unordered_set<int> blocked;
};

InputState& State() {
    static InputState state;
    return state;
}

bool IsTouch(InputEvent::Kind kind) {
    return kind == InputEvent::Kind::TouchDown || kind == InputEvent::Kind::TouchMove ||
           kind == InputEvent::Kind::TouchUp || kind == InputEvent::Kind::TouchCancel;
}

Finger* FindFinger(InputState& state, int id) {
    auto found = std::find_if(state.fingers.begin(), state.fingers.end(),
                              [id](const Finger& finger) { return finger.touch.fingerId == id; });
    return found == state.fingers.end() ? nullptr : &*found;
}

bool Ended(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// False when the event must wait for the next frame.
bool ApplyTouch(InputState& state, const InputEvent& event, double now) {
    Finger* finger = FindFinger(state, event.id);
    if (event.kind == InputEvent::Kind::TouchDown) {
        if (finger == nullptr) {
            Finger landed;
            landed.touch = Touch{event.id, event.position, Vector2::zero(), 0.0f, TouchPhase::Began, event.pressure};
            landed.lastChange = now;
            landed.changed = true;
            state.fingers.push_back(landed);
            return true;
        }
        if (Ended(finger->touch.phase)) {
            return false;  // lifted this frame: the new touch starts next frame
        }
        // A second press without a release: the finger stays down and moves there.
    } else if (finger == nullptr) {
        return true;  // nothing down: a stray move or release is dropped
    } else if (Ended(finger->touch.phase)) {
        return false;
    } else if (event.kind != InputEvent::Kind::TouchMove) {
        if (finger->changed) {
            return false;  // landed this frame: it lifts next frame, so Began is seen
        }
        // Set before the shared code below, which still adds the release position to the movement
        // and leaves an ended phase alone.
        finger->touch.phase = event.kind == InputEvent::Kind::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
        finger->changed = true;
    }
    Touch& touch = finger->touch;
    // Summed, since several moves can merge: from x 10 to 14 and then 11 gives 4 - 3 = 1. A finger
    // that landed this frame stays Began but still reports the movement.
    touch.deltaPosition += event.position - touch.position;
    touch.position = event.position;
    touch.pressure = event.pressure;
    if (touch.phase == TouchPhase::Stationary) {
        touch.phase = TouchPhase::Moved;
    }
    return true;
}

void ApplyMouse(InputState& state, const InputEvent& event) {
    state.mousePosition = event.position;
    const bool button = event.id >= 0 && event.id < MouseButtons;
    switch (event.kind) {
        case InputEvent::Kind::MouseDown:
            // Only a real change counts, so a repeated press raises no second down. A press and
            // release in one frame leave held false with down and up both true.
            if (button && !state.held[event.id]) {
                state.held[event.id] = true;
                state.down[event.id] = true;
            }
            break;
        case InputEvent::Kind::MouseUp:
            if (button && state.held[event.id]) {
                state.held[event.id] = false;
                state.up[event.id] = true;
            }
            break;
        case InputEvent::Kind::MouseWheel:
            state.scrollDelta.y += event.wheelDelta;
            break;
        default:
            break;
    }
}

bool InRange(int button) { return button >= 0 && button < MouseButtons; }

}  // namespace

void Input::Queue(const InputEvent& event) {
    InputState& state = State();
    state.queue.push_back(event);
    state.queued(event);
}

void Input::Queue(std::span<const InputEvent> events) {
    for (const InputEvent& event : events) {
        Queue(event);
    }
}

int Input::touchCount() { return static_cast<int>(State().touches.size()); }
const std::vector<Touch>& Input::touches() { return State().touches; }

const Touch& Input::GetTouch(int index) {
    const std::vector<Touch>& touches = State().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        // The size is cast before the subtraction, so with no touches the message reads 0..-1 and
        // not a huge unsigned number.
        throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " is outside 0.." +
                                std::to_string(static_cast<int>(touches.size()) - 1));
    }
    return touches[static_cast<std::size_t>(index)];
}

Vector2 Input::mousePosition() { return State().mousePosition; }
Vector2 Input::mouseScrollDelta() { return State().scrollDelta; }
// The range check must come first, as button indexes a three-element array.
bool Input::GetMouseButton(int button) { return InRange(button) && State().held[button]; }
bool Input::GetMouseButtonDown(int button) { return InRange(button) && State().down[button]; }
bool Input::GetMouseButtonUp(int button) { return InRange(button) && State().up[button]; }

Connection Input::OnQueued(std::function<void(const InputEvent&)> listener) {
    return State().queued.Add(std::move(listener));
}

void Input::Update() {
    InputState& state = State();
    const double now = Time::unscaledTimeAsDouble();

    // An ended finger stays listed for one full frame and goes here, before new events, so the
    // same id can land again as a new finger.
    std::erase_if(state.fingers, [](const Finger& finger) { return Ended(finger.touch.phase); });
    for (Finger& finger : state.fingers) {
        finger.touch.phase = TouchPhase::Stationary;
        finger.touch.deltaPosition = Vector2::zero();
        finger.changed = false;
    }
    state.down.fill(false);
    state.up.fill(false);
    state.scrollDelta = Vector2::zero();

    // After last frame's swap this still holds the events handled then, so it must be emptied
    // before reuse.
    state.waiting.clear();
    state.blocked.clear();
    // Down, up, down of finger 0 in one batch take three frames: the first down applies and the
    // other two wait; then the up applies and the down waits; then it lands afresh.
    for (const InputEvent& event : state.queue) {
        if (!IsTouch(event.kind)) {
            ApplyMouse(state, event);
        } else if (state.blocked.contains(event.id) || !ApplyTouch(state, event, now)) {
            // Every later event of a waiting finger waits too, so its order holds.
            state.blocked.insert(event.id);
            state.waiting.push_back(event);
        }
    }
    // Held-back events lead the new queue, ahead of whatever is queued before the next Update.
    std::swap(state.queue, state.waiting);

    state.touches.clear();
    for (Finger& finger : state.fingers) {
        if (finger.touch.phase != TouchPhase::Stationary) {
            // A still finger keeps its old deltaTime. Landing at 1.0 s gives 0; a first move at
            // 1.25 s gives 0.25.
            finger.touch.deltaTime = static_cast<float>(now - finger.lastChange);
            finger.lastChange = now;
        }
        state.touches.push_back(finger.touch);
    }
}

// The waiting and blocked containers may keep old entries, since Update empties both before
// reading them.
void Input::Reset() {
    InputState& state = State();
    state.queued.Clear();
    state.queue.clear();
    state.fingers.clear();
    state.touches.clear();
    state.mousePosition = Vector2::zero();
    state.scrollDelta = Vector2::zero();
    state.held.fill(false);
    state.down.fill(false);
    state.up.fill(false);
}

}  // namespace Engine
