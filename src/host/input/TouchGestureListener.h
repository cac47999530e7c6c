#pragma once

#include "engine/base/Delegate.h"
#include "engine/gesture/Gesture.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Routine.h"

// Hears the recognizer's gestures made on its own object by the first finger (index 0) and calls
// the script function set for each; a tap waits doubleTapTime for a second one when onDoubleTap is
// set. Subscribed while enabled; disabling or destroying it cancels a waiting tap without calling
// anything, and destroying it drops every callback. A copy made by Instantiate starts without
// callbacks (they belong to whoever set them). Main thread only.
class TouchGestureListener : public Engine::Cloneable<TouchGestureListener, Engine::Behaviour> {
public:
    using VoidDelegate = Engine::Delegate<void(const Engine::Gesture&)>;

    TouchGestureListener() = default;
    TouchGestureListener(const TouchGestureListener& other) : Cloneable(other) {}

    VoidDelegate onSimpleTap;
    VoidDelegate onDoubleTap;
    VoidDelegate onLongTapStart;
    VoidDelegate onLongTap;
    VoidDelegate onLongTapEnd;
    VoidDelegate onTouchStart;
    VoidDelegate onTouchDown;
    VoidDelegate onTouchUp;
    VoidDelegate onDragStart;
    VoidDelegate onDrag;
    VoidDelegate onDragEnd;
    VoidDelegate onSwipeStart;
    VoidDelegate onSwipe;
    VoidDelegate onSwipeEnd;

    // Makes the type known to prefabs and to AddComponent by name.
    static void Register();
    // The object's listener, added when it has none. Throws Engine::Exception for no object.
    static TouchGestureListener* Get(Engine::GameObject* object);
    // Drops all fourteen callbacks.
    void Clear();

    // Whether a tap waits for a second one.
    bool IsWaitingForDoubleTap() const { return static_cast<bool>(waitingDoubleTap); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    template <class Visit>
    void ForEachHandler(Visit&& visit);
    void Subscribe();
    void Unsubscribe();
    void CancelWait();
    bool Accepts(const Engine::Gesture& gesture) const;
    Engine::Routine WaitForSecondTap(Engine::Gesture first);

    void OnSimpleTap(const Engine::Gesture& gesture);
    void OnLongTapStart(const Engine::Gesture& gesture);
    void OnLongTap(const Engine::Gesture& gesture);
    void OnLongTapEnd(const Engine::Gesture& gesture);
    void OnTouchStart(const Engine::Gesture& gesture);
    void OnTouchDown(const Engine::Gesture& gesture);
    void OnTouchUp(const Engine::Gesture& gesture);
    void OnDragStart(const Engine::Gesture& gesture);
    void OnDrag(const Engine::Gesture& gesture);
    void OnDragEnd(const Engine::Gesture& gesture);
    void OnSwipeStart(const Engine::Gesture& gesture);
    void OnSwipe(const Engine::Gesture& gesture);
    void OnSwipeEnd(const Engine::Gesture& gesture);

    // The finger that started the current drag.
    int fingerIndex = 0;
    Engine::Coroutine waitingDoubleTap;
};
