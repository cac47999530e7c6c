#pragma once

// Angle helpers shared by the bone and constraint code of the skeleton runtime.

#include <cmath>

#include "engine/skeleton/Skeleton.h"

namespace Engine::SkeletonMath {

constexpr float pi = 3.14159265358979323846f;
constexpr float degRad = pi / 180.0f;
constexpr float radDeg = 180.0f / pi;

inline float CosDeg(float degrees) { return std::cos(degrees * degRad); }
inline float SinDeg(float degrees) { return std::sin(degrees * degRad); }

inline float WrapDegrees(float degrees) {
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
