#pragma once

#include <functional>
#include <span>

#include "engine/base/Delegate.h"
#include "engine/gesture/Gesture.h"
#include "engine/gesture/GestureHandlerQueue.h"

namespace Engine {

class Player;
struct Touch;

// Turns the engine's touches into gestures, per finger, in the frame's input step, and raises
// them on process-wide events. A finger that lands raises TouchStart, then TouchDown every frame
// it stays down and TouchUp when it lifts. Held within movementThreshold pixels of where it landed
// for longTapTime it is a long tap (start, every frame, end); lifted before that, a simple tap.
// Once it leaves the threshold it drags, or swipes when it got there faster than swipeSpeed; a
// long tap that moves away ends and drags. A cancelled touch ends its gesture without a tap.
// What lies under the finger comes from pickers (the UI camera, 2D colliders), asked in the order
// they were added, once per finger and frame. Main thread only.
class GestureRecognizer {
public:
    // A second tap within this many seconds makes a double tap (listeners pair taps themselves).
    static inline float doubleTapTime = 0.3f;
    static inline float longTapTime = 1.0f;
    static inline float movementThreshold = 10.0f;
    static inline float swipeSpeed = 600.0f;

    static GestureHandlerQueue& On(GestureType type);

    // The object under a screen point, or nullptr for none.
    using Picker = std::function<GameObject*(Vector2 screenPosition)>;
    static Connection AddPicker(Picker picker);
    static GameObject* Pick(Vector2 screenPosition);

    // Recognises the engine's touches in each frame's input step.
    [[nodiscard]] static Connection Attach(Player& player);
    // One frame of touches at unscaled time now.
    static void Process(std::span<const Touch> touches, double now);
    // Raises a gesture as if recognised (tests).
    static void Raise(const Gesture& gesture);

    // Forgets fingers, handlers, pickers and settings.
    static void Reset();
};

}  // namespace Engine
