#pragma once

// Angle helpers shared by the bone and constraint code of the skeleton runtime.

#include <cmath>

#include "engine/skeleton/Skeleton.h"

namespace Engine::SkeletonMath {

constexpr float pi = 3.14159265358979323846f;
constexpr float degRad = pi / 180.0f;
constexpr float radDeg = 180.0f / pi;

struct SinCos {
    float sin, cos;
};

// Sine and cosine of an angle in degrees without a library call: reduced exactly to within 45
// degrees of a quarter turn, then odd and even polynomials to the ninth and eighth power. Off
// std::sin/std::cos by under 2.5e-7 (a ten-millionth of a turn's radius); huge and non-finite angles
// take the library path.
inline SinCos SinCosDeg(float degrees) {
    if (!(std::fabs(degrees) < 1e6f)) {
        const float radians = std::fmod(degrees, 360.0f) * degRad;
        return {std::sin(radians), std::cos(radians)};
    }
    const int quarter = static_cast<int>(degrees * (1.0f / 90.0f) + (degrees < 0 ? -0.5f : 0.5f));
    // Exact below 1e6: both terms are multiples of the larger one's last place.
    const float r = (degrees - 90.0f * static_cast<float>(quarter)) * degRad;
    const float r2 = r * r;
    const float s = r + r * r2 * (-1.0f / 6 + r2 * (1.0f / 120 + r2 * (-1.0f / 5040 + r2 * (1.0f / 362880))));
    const float c = 1 + r2 * (-0.5f + r2 * (1.0f / 24 + r2 * (-1.0f / 720 + r2 * (1.0f / 40320))));
    // A quarter turn swaps the two; the next two negate them.
    const bool swap = (quarter & 1) != 0;
    const float sine = swap ? c : s, cosine = swap ? s : c;
    return {(quarter & 2) != 0 ? -sine : sine, ((quarter + 1) & 2) != 0 ? -cosine : cosine};
}

inline float CosDeg(float degrees) { return SinCosDeg(degrees).cos; }
inline float SinDeg(float degrees) { return SinCosDeg(degrees).sin; }

inline float WrapDegrees(float degrees) {
    if (degrees >= -180.0f && degrees <= 180.0f) {
        return degrees;
    }
    // Truncation instead of fmod, a library call, for the values animations hold.
    degrees = std::fabs(degrees) < 1e6f ? degrees - 360.0f * static_cast<float>(static_cast<int>(degrees * (1.0f / 360.0f)))
                                        : std::fmod(degrees, 360.0f);
    if (degrees > 180.0f) {
        degrees -= 360.0f;
    } else if (degrees < -180.0f) {
        degrees += 360.0f;
    }
    return degrees;
}

inline float WrapRadians(float radians) {
    radians = std::fmod(radians, 2 * pi);
    if (radians > pi) {
        radians -= 2 * pi;
    } else if (radians < -pi) {
        radians += 2 * pi;
    }
    return radians;
}

// Turns a bone's applied rotation so its world x axis turns by `worldDelta` degrees.
inline void RotateWorld(Bone& bone, float worldDelta) {
    const Bone* parent = bone.parent;
    const float det = parent != nullptr ? parent->a * parent->d - parent->b * parent->c
                                        : bone.skeleton->scaleX * bone.skeleton->scaleY;
    bone.arotation += det < 0 ? -worldDelta : worldDelta;
}

}  // namespace Engine::SkeletonMath
