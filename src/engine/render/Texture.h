#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/LiveCount.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"

namespace Engine {

enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };

// Pixel storage shared by 2D textures and render textures: RGBA8 with straight alpha, rows from
// the bottom up (texel (0, 0) is the bottom left corner). Assets: shared through MakeObject.
// Main thread only.
class Texture : public Object {
public:
    // Caps for sizes that come from outside input (image files); anything larger is refused.
    static constexpr int maxDimension = 16384;
    static constexpr std::int64_t maxPixels = std::int64_t{1} << 26;
    static bool IsValidSize(int width, int height);
    // Textures of every kind alive now.
    static std::size_t liveCount() { return LiveCount<Texture>::value(); }

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;

    // Raw rows for the rasteriser: width * height texels, bottom row first. Empty for a released
    // render texture.
    Color32* data() { return pixels.data(); }
    const Color32* data() const { return pixels.data(); }
    bool HasPixels() const { return !pixels.empty(); }

    // Filtered sample at a texture coordinate (0..1 spans the texture), honouring filter and wrap.
    Color32 Sample(Vector2 uv) const;
    Color32 SamplePoint(Vector2 uv) const;
    Color32 SampleBilinear(Vector2 uv) const;

protected:
    Texture(std::string name, int width, int height);
    Texture(const Texture&) = delete;
    void Allocate(int width, int height, Color32 fill);
    void Free() { pixels = {}; }

    std::vector<Color32> pixels;
    int widthValue = 0;
    int heightValue = 0;

private:
    LiveCount<Texture> live;
    static int SafeFloor(float value);
    int WrapX(int x) const;
    int WrapY(int y) const;
};

// Sampling runs per pixel in the rasteriser, so it lives here to be inlined.

// Keeps float-to-int conversions defined for NaN and huge coordinates. Truncation instead of
// std::floor, which is a library call on baseline x86-64 and dominated sampling.
inline int Texture::SafeFloor(float value) {
    if (!(value > -1e9f)) {
        return -1000000000;
    }
    if (value > 1e9f) {
        return 1000000000;
    }
    const int truncated = static_cast<int>(value);
    return value < static_cast<float>(truncated) ? truncated - 1 : truncated;
}

inline int Texture::WrapX(int x) const {
    if (wrapMode == TextureWrapMode::Repeat) {
        x %= widthValue;
        return x < 0 ? x + widthValue : x;
    }
    return x < 0 ? 0 : (x >= widthValue ? widthValue - 1 : x);
}

inline int Texture::WrapY(int y) const {
    if (wrapMode == TextureWrapMode::Repeat) {
        y %= heightValue;
        return y < 0 ? y + heightValue : y;
    }
    return y < 0 ? 0 : (y >= heightValue ? heightValue - 1 : y);
}

inline Color32 Texture::SamplePoint(Vector2 uv) const {
    if (pixels.empty()) {
        return {};
    }
    const int x = WrapX(SafeFloor(uv.x * static_cast<float>(widthValue)));
    const int y = WrapY(SafeFloor(uv.y * static_cast<float>(heightValue)));
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthValue) + static_cast<std::size_t>(x)];
}

inline Color32 Texture::SampleBilinear(Vector2 uv) const {
    if (pixels.empty()) {
        return {};
    }
    // Held where the weight conversions below are defined; NaN counts as a huge negative.
    auto bounded = [](float v) { return !(v > -1e9f) ? -1e9f : (v > 1e9f ? 1e9f : v); };
    const float fx = bounded(uv.x * static_cast<float>(widthValue) - 0.5f);
    const float fy = bounded(uv.y * static_cast<float>(heightValue) - 0.5f);
    const int x0 = SafeFloor(fx);
    const int y0 = SafeFloor(fy);
    // Weights in 1/256 steps, as integer filtering keeps exact texel hits exact.
    const int wx = static_cast<int>((fx - static_cast<float>(x0)) * 256.0f + 0.5f);
    const int wy = static_cast<int>((fy - static_cast<float>(y0)) * 256.0f + 0.5f);
    const std::size_t w = static_cast<std::size_t>(widthValue);
    const int xa = WrapX(x0), xb = WrapX(x0 + 1), ya = WrapY(y0), yb = WrapY(y0 + 1);
    const Color32 c00 = pixels[static_cast<std::size_t>(ya) * w + static_cast<std::size_t>(xa)];
    const Color32 c10 = pixels[static_cast<std::size_t>(ya) * w + static_cast<std::size_t>(xb)];
    const Color32 c01 = pixels[static_cast<std::size_t>(yb) * w + static_cast<std::size_t>(xa)];
    const Color32 c11 = pixels[static_cast<std::size_t>(yb) * w + static_cast<std::size_t>(xb)];
    auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const int top = a * (256 - wx) + b * wx;
        const int bottom = c * (256 - wx) + d * wx;
        return static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

inline Color32 Texture::Sample(Vector2 uv) const {
    return filterMode == FilterMode::Point ? SamplePoint(uv) : SampleBilinear(uv);
}

}  // namespace Engine
