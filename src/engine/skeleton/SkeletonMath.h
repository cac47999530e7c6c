#pragma once

// Angle helpers shared by the bone and constraint code of the skeleton runtime.

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/base/Mathf.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine::SkeletonMath {

constexpr float pi = Mathf::PI;
constexpr float degRad = Mathf::Deg2Rad;
constexpr float radDeg = Mathf::Rad2Deg;

struct SinCos {
    float sin, cos;
};

// Sine and cosine of an angle under 1e6 degrees without a library call or a branch: reduced
// exactly to within 45 degrees of a quarter turn, then minimax polynomials of degree seven and
// eight. Off the exact values by under 1.5e-7 (about one float step at 1).
inline SinCos SinCosDegReduced(float degrees) {
    const int quarter = static_cast<int>(degrees * (1.0f / 90.0f) + std::copysign(0.5f, degrees));
    // Exact below 1e6: both terms are multiples of the larger one's last place.
    const float r = (degrees - 90.0f * static_cast<float>(quarter)) * degRad;
    const float z = r * r;
    const float s = r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const float c =
        1 - 0.5f * z +
        z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    // A quarter turn swaps the two; the next two negate them. In bits, not branches: the quarter
    // of a pose's bones is anyone's guess.
    const auto turn = static_cast<std::uint32_t>(quarter);
    const std::uint32_t swap = 0u - (turn & 1u);
    const auto sBits = std::bit_cast<std::uint32_t>(s), cBits = std::bit_cast<std::uint32_t>(c);
    const std::uint32_t sine = ((cBits & swap) | (sBits & ~swap)) ^ ((turn & 2u) << 30);
    const std::uint32_t cosine = ((sBits & swap) | (cBits & ~swap)) ^ (((turn + 1u) & 2u) << 30);
    return {std::bit_cast<float>(sine), std::bit_cast<float>(cosine)};
}

// Any angle: huge and non-finite ones take the library path.
inline SinCos SinCosDeg(float degrees) {
    if (!(std::fabs(degrees) < 1e6f)) {
        const float radians = std::fmod(degrees, 360.0f) * degRad;
        return {std::sin(radians), std::cos(radians)};
    }
    return SinCosDegReduced(degrees);
}

// SinCosDegReduced of eight angles in one loop, which the compiler runs four or eight wide.
constexpr int sinCosBatch = 8;
inline void SinCosDegBatch(const float* __restrict degrees, float* __restrict sines,
                           float* __restrict cosines) {
    for (int k = 0; k < sinCosBatch; ++k) {
        const SinCos both = SinCosDegReduced(degrees[k]);
        sines[k] = both.sin;
        cosines[k] = both.cos;
    }
}

inline float CosDeg(float degrees) {
    return SinCosDeg(degrees).cos;
}
inline float SinDeg(float degrees) {
    return SinCosDeg(degrees).sin;
}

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
