#pragma once

#include <functional>

#include "engine/base/Delegate.h"
#include "engine/window/PointerEvent.h"

namespace Engine {

// Where desktop pointer events enter the game, whoever makes them (the window, a replay, a test):
// each becomes the engine's input (Input::Queue, origin bottom left) and, for touches, a record in
// the native library's touch queue as the phone's Java host makes it (start-up pixels, origin top
// left, stamped with the Java host's uptime clock). The left mouse button is finger 0 as well.
// Main thread only.
class InputFeed {
public:
    static void Deliver(const PointerEvent& event);
    // Told of every delivered event (the recorder listens here).
    static Connection OnDelivered(std::function<void(const PointerEvent&)> listener);
    // Forgets the held button and the listeners.
    static void Reset();
};

}  // namespace Engine
