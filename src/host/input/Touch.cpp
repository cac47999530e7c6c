/*
 * Translates a stored native record into the values scripts read, mapping action codes 1 to 4 to
 * phases 0, 1, 3 and 4.
 */
#include "host/input/Touch.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "host/input/Input.h"

namespace QVEngine::Android {

int Touch::phase() const {
    switch (touchEvent.ActionType) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            ::Engine::Log::Error("Unknown Action Type");
            return 4;
    }
}

::Engine::Vector2 Touch::position() const {
    return {static_cast<float>(touchEvent.X), static_cast<float>(touchEvent.Y)};
}

std::int64_t Touch::delay() const {
    // Without the clock uptimeMillis gives 0, so an event time of 5000 yields -5000, which max
    // lifts to 0.
    return std::max<std::int64_t>(0, Input::uptimeMillis() - touchEvent.EventTime);
}

}  // namespace QVEngine::Android
