#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Exception.h"
#include "host/input/Touch.h"

namespace QVEngine::Android {

// The first use of Input found the native touch record unusable; every later use says so again.
class InvalidOperationException : public ::Engine::Exception {
public:
    using Exception::Exception;
};

// Touches taken straight from the native library's queue, which the Java host fills while its
// switch (enabled) is on. Scripts drain the queue once a frame with Update and read the touches
// in the engine's current resolution with the origin at the bottom. The first use initialises:
// the native record size is checked, and on Android (Application's platform, which tests set) the
// uptime clock and the Java input class are looked up. Main thread only.
class Input {
public:
    static bool enabled();
    static void SetEnabled(bool value);
    static int touchCount();
    // A copy: changing it leaves the drained touches alone.
    static std::vector<Touch> touches();
    // Throws std::out_of_range outside 0..touchCount-1.
    static Touch GetTouch(int index);
    // The Android uptime clock through the Java host; 0 without the clock.
    static std::int64_t uptimeMillis();
    // Replaces the touches with what the native queue holds, converted from the start-up
    // resolution (GameEngine's originResolution) to the current screen. Throws Engine::Exception
    // when originResolution's width is not positive, leaving the events queued.
    static void Update();

    // Forgets the touches, the Java references and the initialisation (tests).
    static void Reset();
};

}  // namespace QVEngine::Android
