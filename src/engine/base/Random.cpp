/*
 * Expands one 32-bit seed into four state words, then steps them with shifts, xors and rotates.
 * Floats and ints both draw from NextUInt, so the order and number of calls decide what later
 * callers of the same instance get.
 */
#include "engine/base/Random.h"

namespace Engine {
namespace {

std::uint32_t RotateLeft(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

std::uint32_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

}  // namespace

void Random::InitState(std::uint32_t seed) {
    std::uint64_t s = seed;
    for (auto& word : state) {
        word = SplitMix(s);
    }
}

std::uint32_t Random::NextUInt() {
    std::uint32_t result = RotateLeft(state[1] * 5, 7) * 9;
    std::uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = RotateLeft(state[3], 11);
    return result;
}

// The top 24 bits fit a float exactly; 0xFFFFFF divides to exactly 1.
float Random::value() { return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (max <= min) {
        // An empty range returns without drawing, so the sequence does not advance.
        return min;
    }
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Scales the draw by taking the high half of the product: with span 10, a draw of 0x80000000
    // gives 5.
    return static_cast<int>(min + static_cast<std::int64_t>((static_cast<std::uint64_t>(NextUInt()) * span) >> 32));
}

Random& Random::Shared() {
    static Random shared;
    return shared;
}

}  // namespace Engine
