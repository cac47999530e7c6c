#pragma once

#include <cstddef>
#include <cstdint>

namespace QVEngine::Android {

// One touch as the native library queues it; the host side of the library's 32-byte record, byte
// for byte. ActionType: 1 down, 2 move, 3 up, 4 cancel. X and Y are pixels of the start-up
// resolution with the origin at the top until Input::Update converts them.
struct AndroidTouchEvent {
    std::int32_t FingerId = 0;
    std::int32_t ActionType = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    float Pressure = 0.0f;
    std::int32_t padding = 0;
    // Milliseconds of the Android uptime clock.
    std::int64_t EventTime = 0;
};

static_assert(sizeof(AndroidTouchEvent) == 32);
static_assert(offsetof(AndroidTouchEvent, Pressure) == 16);
static_assert(offsetof(AndroidTouchEvent, EventTime) == 24);

}  // namespace QVEngine::Android
