/*
 * Stateless scalar maths for interpolation, wrapping and rounding. The wrapping functions build on
 * each other: PingPong and DeltaAngle fold their input through Repeat, and LerpAngle takes its
 * direction from DeltaAngle.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine {

// Scalar helpers. Rounding is half to even throughout, so Round(2.5) == 2 and Round(3.5) == 4.
struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    // The smallest positive float, not the rounding step near 1 that Approximately uses.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static float Round(float value) { return std::nearbyint(value); }
    static double Round(double value) { return std::nearbyint(value); }
    static int RoundToInt(float value) { return static_cast<int>(std::nearbyint(value)); }
    // Rounds towards negative infinity, where a bare cast would truncate: -0.5 gives -1.
    static int FloorToInt(float value) { return static_cast<int>(std::floor(value)); }
    static int CeilToInt(float value) { return static_cast<int>(std::ceil(value)); }

    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int Clamp(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }
    static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static float InverseLerp(float a, float b, float value) {
        // Equal ends give 0 instead of dividing by zero. Reversed ends work: from 10 to 0, the
        // value 2.5 gives 0.75.
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }
    static float Sign(float value) { return value >= 0.0f ? 1.0f : -1.0f; }
    static bool Approximately(float a, float b) {
        // The tolerance is relative for large values, about 0.001 near 1000, with a fixed floor so
        // that values near zero can still match.
        return std::fabs(b - a) <
               std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::epsilon() * 8);
    }
    static float MoveTowards(float current, float target, float maxDelta) {
        // Returning the target itself stops overshoot: with a step of 3, 9 moves to exactly 10,
        // not 12.
        if (std::fabs(target - current) <= maxDelta) {
            return target;
        }
        return current + Sign(target - current) * maxDelta;
    }
    // Floor makes negative input wrap upwards: Repeat(-30, 360) is 330. The clamp catches rounding
    // that lands just outside the range. The length must not be zero.
    static float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        // With length 3, t = 5 stays 5 in the doubled period and gives 3 - |5 - 3| = 1, on the way
        // back down.
        return length - std::fabs(t - length);
    }
    static float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }
    // Shortest signed difference between two angles in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float delta = Repeat(target - current, 360.0f);
        return delta > 180.0f ? delta - 360.0f : delta;
    }
    // The result is not wrapped: halfway from 350 to 10 is 360.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    static int NextPowerOfTwo(int value) {
        int result = 1;
        while (result < value) {
            result <<= 1;
        }
        return result;
    }
};

}  // namespace Engine
