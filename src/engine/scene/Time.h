#pragma once

#include <memory>

#include "engine/base/Clock.h"

namespace Engine {

// Frame time of the player. Scaled values follow timeScale; unscaled and real-time values do not.
// realtimeSinceStartup reads the injected clock (a steady clock unless set); the player gives
// headless runs a manual clock so every value is deterministic. Main thread only.
class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time() { return static_cast<float>(timeAsDouble()); }
    static double timeAsDouble();
    static float unscaledTime() { return static_cast<float>(unscaledTimeAsDouble()); }
    static double unscaledTimeAsDouble();
    static float fixedTime();
    static float fixedDeltaTime();
    // Values <= 0 are refused with an error line.
    static void SetFixedDeltaTime(float seconds);
    // Largest unscaled step a frame may take (a long stall does not become a huge step).
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static float timeScale();
    // Negative values are refused with an error line.
    static void SetTimeScale(float scale);
    static float realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
    static double realtimeSinceStartupAsDouble();
    // Frames begun so far; 1 during the first frame.
    static int frameCount();
    // True while the player runs fixed steps; deltaTime then reads fixedDeltaTime.
    static bool inFixedTimeStep();

    // Start-up is now; the clock must outlive its use (shared).
    static void SetClock(std::shared_ptr<Clock> clock);
    static const Clock& clock();
    // Everything back to the defaults, with a steady clock.
    static void Reset();

    // Player only.
    static void BeginFrame(double unscaledDelta);
    // Advances fixed time by one step when one is due; player only.
    static bool BeginFixedStep();
    static void EndFixedSteps();
};

}  // namespace Engine
