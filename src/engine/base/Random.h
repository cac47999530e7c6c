#pragma once

#include <cstdint>

namespace Engine {

// Seedable pseudo-random source (xoshiro128**). Same seed, same sequence, on every platform.
class Random {
public:
    explicit Random(std::uint32_t seed = 0x9E3779B9u) { InitState(seed); }

    void InitState(std::uint32_t seed);
    std::uint32_t NextUInt();
    // Uniform in [0, 1].
    float value();
    // Inclusive of both ends for floats.
    float Range(float min, float max);
    // Exclusive of max for ints; returns min when max <= min.
    int Range(int min, int max);

    // The process-wide source the engine and scripts share.
    static Random& Shared();

private:
    std::uint32_t state[4];
};

}  // namespace Engine
