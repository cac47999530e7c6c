/*
 * Provides a float colour for arithmetic and a byte colour for storage, with implicit conversion
 * both ways. Float maths is not clamped, so values may leave [0, 1] until they are turned into
 * bytes.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace Engine {

struct Color32;

// Linear RGBA colour with float components, nominally in [0, 1].
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    // Alpha defaults to opaque here, while the default constructor leaves it at 0.
    constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

    // The operators treat alpha like the other channels, so adding two opaque colours gives alpha
    // 2.
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr bool operator==(const Color&) const = default;

    // Extrapolates outside [0, 1]: from 0 to 1 with t = 1.5 gives 1.5.
    static constexpr Color LerpUnclamped(Color x, Color y, float t) { return x + (y - x) * t; }
    static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, t < 0 ? 0 : (t > 1 ? 1 : t)); }
    // The tolerance applies to each channel separately and is inclusive; a NaN channel makes the
    // result false.
    static bool Approximately(Color x, Color y, float tolerance = 1e-4f) {
        return std::fabs(x.r - y.r) <= tolerance && std::fabs(x.g - y.g) <= tolerance &&
               std::fabs(x.b - y.b) <= tolerance && std::fabs(x.a - y.a) <= tolerance;
    }
};

// 8-bit RGBA colour, the storage format of textures.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : r(r), g(g), b(b), a(a) {}
    // Components are clamped to [0, 1] and rounded to the nearest byte; NaN counts as 0.
    constexpr Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
    // Dividing by 255 maps the full byte to exactly 1, and ToByte brings each byte back unchanged.
    constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    constexpr bool operator==(const Color32&) const = default;

private:
    static constexpr std::uint8_t ToByte(float v) {
        // Written so NaN fails the first test: converting it to an integer is undefined.
        v = v > 0 ? (v < 1 ? v : 1) : 0;
        // Adding 0.5 before the cast truncates makes it round: 0.5 becomes 127.5, then 128. The
        // largest input gives 255.5, which still fits as 255.
        return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
    }
};

}  // namespace Engine
