#pragma once

// Angle helpers shared by the bone and constraint code of the skeleton runtime.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/base/Mathf.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine::SkeletonMath {

constexpr float pi = Mathf::PI;
constexpr float degRad = Mathf::Deg2Rad;
constexpr float radDeg = Mathf::Rad2Deg;

// Four floats, one SSE register: the bone passes work on four bones at a time.
using Float4 = float __attribute__((vector_size(16)));
using UInt4 = std::uint32_t __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

template <class F>
struct SinCosOf {
    F sin, cos;
};
using SinCos = SinCosOf<float>;

namespace Lanes {
// One body for one angle and for four: the batch must give exactly what one at a time gives.
inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
inline UInt4 Bits(Float4 value) { return std::bit_cast<UInt4>(value); }
inline float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline Float4 FromBits(UInt4 bits) { return std::bit_cast<Float4>(bits); }
inline std::uint32_t Truncate(float value) { return static_cast<std::uint32_t>(static_cast<int>(value)); }
inline UInt4 Truncate(Float4 value) { return std::bit_cast<UInt4>(__builtin_convertvector(value, Int4)); }
inline float ToFloat(std::uint32_t whole) { return static_cast<float>(static_cast<int>(whole)); }
inline Float4 ToFloat(UInt4 whole) { return __builtin_convertvector(std::bit_cast<Int4>(whole), Float4); }
// The polynomials' constants, in every lane for Float4.
template <class F>
struct SinCosConstants {
    F perQuarter, quarter, degRad, s3, s5, s7, one, half, c4, c6, c8;
};
template <class F>
constexpr SinCosConstants<F> MakeSinCosConstants() {
    const auto all = [](float value) {
        if constexpr (std::is_same_v<F, float>) {
            return value;
        } else {
            return F{value, value, value, value};
        }
    };
    return {all(1.0f / 90.0f),           all(90.0f),
            all(SkeletonMath::degRad),   all(-1.6666654611e-1f),
            all(8.3321608736e-3f),       all(-1.9515295891e-4f),
            all(1.0f),                   all(0.5f),
            all(4.166664568298827e-2f),  all(-1.388731625493765e-3f),
            all(2.443315711809948e-5f)};
}
inline constexpr SinCosConstants<float> sinCosOne = MakeSinCosConstants<float>();
alignas(16) inline constexpr SinCosConstants<Float4> sinCosFour = MakeSinCosConstants<Float4>();
template <class F>
const SinCosConstants<F>& SinCosConstantsFor() {
    if constexpr (std::is_same_v<F, float>) {
        return sinCosOne;
    } else {
        // Hidden from the optimiser: GCC otherwise rebuilds each constant from one float with a
        // shuffle, where reading all four lanes is one operand of the multiply or add.
        const SinCosConstants<Float4>* constants = &sinCosFour;
        asm("" : "+r"(constants));
        return *constants;
    }
}
}  // namespace Lanes

// Sine and cosine of angles under 1e6 degrees without a library call or a branch: reduced
// exactly to within 45 degrees of a quarter turn, then minimax polynomials of degree seven and
// eight. Off the exact values by under 1.5e-7 (about one float step at 1). `F` is float or Float4.
template <class F>
inline SinCosOf<F> SinCosDegReduced(F degrees) {
    using Lanes::Bits;
    using Lanes::FromBits;
    const Lanes::SinCosConstants<F>& k = Lanes::SinCosConstantsFor<F>();
    // Rounded to the nearest quarter: half a quarter with the angle's sign, then truncated.
    const auto half = FromBits((Bits(degrees) & 0x80000000u) | Bits(0.5f));
    const auto turn = Lanes::Truncate(degrees * k.perQuarter + half);
    // Exact below 1e6: both terms are multiples of the larger one's last place.
    const F r = (degrees - k.quarter * Lanes::ToFloat(turn)) * k.degRad;
    const F z = r * r;
    const F s = r + r * z * (k.s3 + z * (k.s5 + z * k.s7));
    const F c = k.one - k.half * z + z * z * (k.c4 + z * (k.c6 + z * k.c8));
    // A quarter turn swaps the two; the next two negate them. In bits, not branches: the quarter
    // of a pose's bones is anyone's guess.
    const auto sBits = Bits(s), cBits = Bits(c);
    const auto swapped = (sBits ^ cBits) & (0u - (turn & 1u));
    const auto sine = (sBits ^ swapped) ^ ((turn & 2u) << 30);
    const auto cosine = (cBits ^ swapped) ^ (((turn + 1u) & 2u) << 30);
    return {FromBits(sine), FromBits(cosine)};
}

// Any angle: huge and non-finite ones take the library path.
inline SinCos SinCosDeg(float degrees) {
    if (!(std::fabs(degrees) < 1e6f)) {
        const float radians = std::fmod(degrees, 360.0f) * degRad;
        return {std::sin(radians), std::cos(radians)};
    }
    return SinCosDegReduced(degrees);
}

// Lanes whose angles SinCosDegReduced takes (under 1e6 degrees, not NaN), as all ones.
inline UInt4 ReducibleLanes(Float4 degrees) {
    const Float4 size = Lanes::FromBits(Lanes::Bits(degrees) & 0x7fffffffu);
    return std::bit_cast<UInt4>(size < 1e6f);
}

// SinCosDegReduced of eight angles, four at a time.
constexpr int sinCosBatch = 8;
inline void SinCosDegBatch(const float* __restrict degrees, float* __restrict sines,
                           float* __restrict cosines) {
    for (int k = 0; k < sinCosBatch; k += 4) {
        Float4 angles;
        std::memcpy(&angles, degrees + k, sizeof angles);
        const SinCosOf<Float4> both = SinCosDegReduced(angles);
        std::memcpy(sines + k, &both.sin, sizeof both.sin);
        std::memcpy(cosines + k, &both.cos, sizeof both.cos);
    }
}

// A bone's rotation, scales and shears as the 2x2 (a b / c d) its parent's world matrix
// multiplies: the x axis turned by rotation + shearX, the y axis a quarter turn past rotation +
// shearY (cos(r + 90) = -sin(r), sin(r + 90) = cos(r)).
template <class F>
struct Matrix2Of {
    F a, b, c, d;
};
inline Matrix2Of<float> LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY) {
    const SinCos axisX = SinCosDeg(rotation + shearX);
    const SinCos axisY = shearX == shearY ? axisX : SinCosDeg(rotation + shearY);
    return {axisX.cos * scaleX, -axisY.sin * scaleY, axisX.sin * scaleX, axisY.cos * scaleY};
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
