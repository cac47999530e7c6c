/*
 * Forwards recognised gestures on one object to the callback slots of a component. Enabling
 * subscribes a handler for each gesture type and disabling removes them; each handler first asks
 * Accepts whether the gesture concerns this object. Most handlers then call their slot directly,
 * but a simple tap may be held back by a coroutine to see whether a second tap follows. That
 * pending wait is shared state, cancelled on disable and on destroy.
 */
#include "host/input/TouchGestureListener.h"

#include <algorithm>

#include "engine/base/Exception.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"

using Engine::Gesture;
using Engine::GestureHandler;
using Engine::GestureRecognizer;
using Engine::GestureType;

// The thirteen events the listener hears; there is no double-tap event.
template <class Visit>
void TouchGestureListener::ForEachHandler(Visit&& visit) {
    // Subscribe and Unsubscribe both walk this list, so what is added is also removed. Removal
    // passes a newly bound handler, so it relies on handlers with the same method and object
    // comparing equal.
    visit(GestureType::SimpleTap, GestureHandler::Bind<&TouchGestureListener::OnSimpleTap>(this));
    visit(GestureType::LongTapStart, GestureHandler::Bind<&TouchGestureListener::OnLongTapStart>(this));
    visit(GestureType::LongTap, GestureHandler::Bind<&TouchGestureListener::OnLongTap>(this));
    visit(GestureType::LongTapEnd, GestureHandler::Bind<&TouchGestureListener::OnLongTapEnd>(this));
    visit(GestureType::TouchStart, GestureHandler::Bind<&TouchGestureListener::OnTouchStart>(this));
    visit(GestureType::TouchDown, GestureHandler::Bind<&TouchGestureListener::OnTouchDown>(this));
    visit(GestureType::TouchUp, GestureHandler::Bind<&TouchGestureListener::OnTouchUp>(this));
    visit(GestureType::Drag, GestureHandler::Bind<&TouchGestureListener::OnDrag>(this));
    visit(GestureType::DragStart, GestureHandler::Bind<&TouchGestureListener::OnDragStart>(this));
    visit(GestureType::DragEnd, GestureHandler::Bind<&TouchGestureListener::OnDragEnd>(this));
    visit(GestureType::SwipeStart, GestureHandler::Bind<&TouchGestureListener::OnSwipeStart>(this));
    visit(GestureType::Swipe, GestureHandler::Bind<&TouchGestureListener::OnSwipe>(this));
    visit(GestureType::SwipeEnd, GestureHandler::Bind<&TouchGestureListener::OnSwipeEnd>(this));
}

void TouchGestureListener::Register() {
    Engine::ComponentRegistry::Register<TouchGestureListener>("TouchGestureListener");
}

TouchGestureListener* TouchGestureListener::Get(Engine::GameObject* object) {
    if (object == nullptr) {
        throw Engine::Exception("TouchGestureListener.Get: no object");
    }
    // Looks for an existing listener first, so repeated calls share one component and its slots.
    if (auto* listener = object->GetComponent<TouchGestureListener>()) {
        return listener;
    }
    return object->AddComponent<TouchGestureListener>();
}

void TouchGestureListener::Clear() {
    // onDoubleTap is cleared too, although no recogniser event feeds it: OnSimpleTap raises it.
    for (VoidDelegate* slot : {&onSimpleTap, &onDoubleTap, &onLongTapStart, &onLongTap, &onLongTapEnd, &onTouchStart,
                               &onTouchDown, &onTouchUp, &onDragStart, &onDrag, &onDragEnd, &onSwipeStart, &onSwipe,
                               &onSwipeEnd}) {
        slot->Clear();
    }
}

void TouchGestureListener::OnEnable() { Subscribe(); }

void TouchGestureListener::OnDisable() {
    CancelWait();
    Unsubscribe();
}

void TouchGestureListener::OnDestroy() {
    CancelWait();
    Unsubscribe();
    Clear();
}

void TouchGestureListener::Subscribe() {
    ForEachHandler([](GestureType type, const GestureHandler& handler) { GestureRecognizer::On(type).Add(handler); });
}

void TouchGestureListener::Unsubscribe() {
    ForEachHandler([](GestureType type, const GestureHandler& handler) { GestureRecognizer::On(type).Remove(handler); });
}

// Stopping the routine is not enough: a wait left remembered would turn the next tap after
// re-enabling into a double tap.
void TouchGestureListener::CancelWait() {
    if (waitingDoubleTap) {
        StopCoroutine(waitingDoubleTap);
    }
    waitingDoubleTap = {};
}

bool TouchGestureListener::Accepts(const Gesture& gesture) const {
    // Only the first finger counts, and only when the gesture picked this very object; picking a
    // child does not match.
    return gesture.fingerIndex == 0 && gesture.pickedObject.Get() == gameObject();
}

// Takes the gesture by value, because the coroutine resumes after the caller's reference may have
// ended.
Engine::Routine TouchGestureListener::WaitForSecondTap(Gesture first) {
    const float window = GestureRecognizer::doubleTapTime;
    // Takes the current frame's time off the window: 0.3 with a frame of 0.02 waits 0.28, and a
    // frame of 0.5 waits 0. The upper bound is raised to at least 0 because clamp needs its low
    // bound not above its high one.
    const float wait = std::clamp(window - Engine::Time::deltaTime(), 0.0f, std::max(window, 0.0f));
    co_await Engine::WaitForSeconds(wait);
    // Forgotten before the callback runs, so a handler that disables this component does not make
    // CancelWait stop the routine it is running in.
    waitingDoubleTap = {};
    onSimpleTap(first);
}

void TouchGestureListener::OnSimpleTap(const Gesture& gesture) {
    if (!Accepts(gesture)) {
        return;
    }
    // Without a double-tap handler there is nothing to wait for, so the tap is reported at once.
    // Otherwise the first tap starts the wait, and a second one during it is reported as a double
    // tap.
    if (onDoubleTap.Empty()) {
        onSimpleTap(gesture);
    } else if (waitingDoubleTap) {
        // Cancelled before the callback, so the first tap is not reported as a simple tap as well
        // and a third tap starts a new wait.
        CancelWait();
        onDoubleTap(gesture);
    } else {
        waitingDoubleTap = StartCoroutine(WaitForSecondTap(gesture));
    }
}

void TouchGestureListener::OnDragStart(const Gesture& gesture) {
    if (!Accepts(gesture)) {
        return;
    }
    // The finger is recorded only when onDragStart has a handler, and OnDrag forwards only
    // gestures whose finger equals the recorded one.
    if (!onDragStart.Empty()) {
        fingerIndex = gesture.fingerIndex;
        onDragStart(gesture);
    }
}

void TouchGestureListener::OnDrag(const Gesture& gesture) {
    if (Accepts(gesture) && gesture.fingerIndex == fingerIndex) {
        onDrag(gesture);
    }
}

// Defines the handlers that need no state of their own: they pass an accepted gesture to their
// slot. Taps, drag starts and drag moves are written out above because they do more.
#define PLOM_RELAY(Handler, slot)                                \
    void TouchGestureListener::Handler(const Gesture& gesture) { \
        if (Accepts(gesture)) {                                  \
            slot(gesture);                                       \
        }                                                        \
    }

PLOM_RELAY(OnLongTapStart, onLongTapStart)
PLOM_RELAY(OnLongTap, onLongTap)
PLOM_RELAY(OnLongTapEnd, onLongTapEnd)
PLOM_RELAY(OnTouchStart, onTouchStart)
PLOM_RELAY(OnTouchDown, onTouchDown)
PLOM_RELAY(OnTouchUp, onTouchUp)
PLOM_RELAY(OnDragEnd, onDragEnd)
PLOM_RELAY(OnSwipeStart, onSwipeStart)
PLOM_RELAY(OnSwipe, onSwipe)
PLOM_RELAY(OnSwipeEnd, onSwipeEnd)

#undef PLOM_RELAY
