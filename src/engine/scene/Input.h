#pragma once

#include <span>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Vector2.h"

namespace Engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// One finger as this frame sees it, in screen pixels with the origin at the bottom left.
struct Touch {
    int fingerId = 0;
    Vector2 position;
    // Movement since the previous frame's position.
    Vector2 deltaPosition;
    // Seconds since the finger last changed (unscaled).
    float deltaTime = 0.0f;
    TouchPhase phase = TouchPhase::Began;
    float pressure = 1.0f;
};

// What a window (or a recording) tells the engine: one raw event, in the order it happened, with
// the position in screen pixels (Screen's size) and the origin at the bottom left.
struct InputEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, MouseDown, MouseUp, MouseMove, MouseWheel };

    Kind kind = Kind::TouchDown;
    // The finger for touch kinds, the button for mouse buttons (0 left, 1 right, 2 middle).
    int id = 0;
    Vector2 position;
    float pressure = 1.0f;
    // Wheel movement (positive: away from the user); MouseWheel only.
    float wheelDelta = 0.0f;
};

// The engine's own input. Windows and tests queue events between frames; the player's input step
// applies them (Update) before any input hook runs, so a frame's touches are the events queued
// before it. A finger changes phase at most once a frame: once it began or ended in a frame, its
// later events wait for the next frame (a tap queued in one go shows as Began, then Ended), moves
// in between merge. A desktop without a touch screen queues its left button both as a mouse
// button and as finger 0. Main thread only.
class Input {
public:
    static void Queue(const InputEvent& event);
    static void Queue(std::span<const InputEvent> events);

    // Fingers down this frame (or lifted in it), in the order they landed.
    static int touchCount();
    static const std::vector<Touch>& touches();
    // Throws std::out_of_range outside 0..touchCount-1.
    static const Touch& GetTouch(int index);

    static Vector2 mousePosition();
    static Vector2 mouseScrollDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // Told of every queued event as it is queued, before the frame applies it: the desktop host
    // mirrors touches into the native library's queue here.
    static Connection OnQueued(std::function<void(const InputEvent&)> listener);

    // Player only: applies the queued events to this frame.
    static void Update();
    // Forgets queued events, fingers, buttons and listeners.
    static void Reset();
};

}  // namespace Engine
