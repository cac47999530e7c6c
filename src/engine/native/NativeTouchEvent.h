#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine {

// One queued touch as the native library hands it out: a fixed 32-byte little-endian record that
// both sides copy byte for byte, so the layout is pinned below. ActionType: 1 down, 2 move, 3 up,
// 4 cancel; X and Y are pixels with the origin at the top.
struct NativeTouchEvent {
    std::int32_t FingerId = 0;
    std::int32_t ActionType = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    float Pressure = 0.0f;
    std::int32_t padding = 0;
    // Milliseconds of the device's uptime clock.
    std::int64_t EventTime = 0;
};

static_assert(sizeof(NativeTouchEvent) == 32);
static_assert(offsetof(NativeTouchEvent, FingerId) == 0);
static_assert(offsetof(NativeTouchEvent, ActionType) == 4);
static_assert(offsetof(NativeTouchEvent, X) == 8);
static_assert(offsetof(NativeTouchEvent, Y) == 12);
static_assert(offsetof(NativeTouchEvent, Pressure) == 16);
static_assert(offsetof(NativeTouchEvent, EventTime) == 24);

}  // namespace Engine
