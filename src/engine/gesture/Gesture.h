#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/scene/GameObject.h"

namespace Engine {

// The events the recognizer raises for every finger. There is no double tap: listeners pair taps
// themselves within GestureRecognizer::doubleTapTime.
enum class GestureType {
    SimpleTap,
    LongTapStart,
    LongTap,
    LongTapEnd,
    TouchStart,
    TouchDown,
    TouchUp,
    DragStart,
    Drag,
    DragEnd,
    SwipeStart,
    Swipe,
    SwipeEnd,
};
inline constexpr int GestureTypeCount = static_cast<int>(GestureType::SwipeEnd) + 1;

// Dominant direction of the movement from where the finger landed; y grows upwards.
enum class SwipeDirection { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };

// One recognised gesture of one finger: a value, copied to whoever keeps it. Positions are screen
// pixels with the origin at the bottom left; times are unscaled seconds.
struct Gesture {
    GestureType type = GestureType::SimpleTap;
    // The finger's id as the engine's input reports it (0 for the first finger).
    int fingerIndex = 0;
    // Fingers down when the gesture was raised.
    int touchCount = 0;
    Vector2 position;
    Vector2 startPosition;
    // Movement since the previous frame.
    Vector2 deltaPosition;
    // Since the finger landed, and since the previous frame.
    float actionTime = 0.0f;
    float deltaTime = 0.0f;
    // From startPosition to position, with its length and average speed in pixels per second.
    SwipeDirection swipe = SwipeDirection::None;
    Vector2 swipeVector;
    float swipeLength = 0.0f;
    float swipeVelocity = 0.0f;
    // What lies under the finger at position: the first answer of the recognizer's pickers.
    Handle<GameObject> pickedObject;
};

}  // namespace Engine
