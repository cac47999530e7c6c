#pragma once

#include <cstdint>

#include "engine/base/Vector2.h"
#include "host/input/AndroidTouchEvent.h"

namespace QVEngine::Android {

// One drained touch as scripts read it: the event with its phase in the engine's codes (0 began,
// 1 moved, 3 ended, 4 cancelled) and how long ago it happened. A value; main thread only.
class Touch {
public:
    Touch() = default;
    explicit Touch(const AndroidTouchEvent& touchEvent) : touchEvent(touchEvent) {}

    std::int32_t fingerId() const { return touchEvent.FingerId; }
    // An ActionType outside 1..4 logs "Unknown Action Type" on each read and gives 4.
    int phase() const;
    ::Engine::Vector2 position() const;
    std::int64_t eventTime() const { return touchEvent.EventTime; }
    float pressure() const { return touchEvent.Pressure; }
    // Milliseconds since the event on the uptime clock, never negative; 0 without the clock.
    std::int64_t delay() const;

    const AndroidTouchEvent& Event() const { return touchEvent; }

private:
    AndroidTouchEvent touchEvent;
};

}  // namespace QVEngine::Android
