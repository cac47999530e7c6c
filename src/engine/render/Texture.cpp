#include "engine/render/Texture.h"

#include <cmath>

#include "engine/base/Exception.h"

namespace Engine {

bool Texture::IsValidSize(int width, int height) {
    return width > 0 && height > 0 && width <= maxDimension && height <= maxDimension &&
           std::int64_t{width} * height <= maxPixels;
}

Texture::Texture(std::string name, int width, int height) : Object(std::move(name)) {
    Allocate(width, height, Color32{});
}

void Texture::Allocate(int width, int height, Color32 fill) {
    if (!IsValidSize(width, height)) {
        throw Exception("Texture: invalid size " + std::to_string(width) + "x" + std::to_string(height));
    }
    widthValue = width;
    heightValue = height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

int Texture::WrapX(int x) const {
    if (wrapMode == TextureWrapMode::Repeat) {
        x %= widthValue;
        return x < 0 ? x + widthValue : x;
    }
    return x < 0 ? 0 : (x >= widthValue ? widthValue - 1 : x);
}

int Texture::WrapY(int y) const {
    if (wrapMode == TextureWrapMode::Repeat) {
        y %= heightValue;
        return y < 0 ? y + heightValue : y;
    }
    return y < 0 ? 0 : (y >= heightValue ? heightValue - 1 : y);
}

namespace {

// Keeps float-to-int conversions defined for NaN and huge coordinates.
int SafeFloor(float value) {
    if (!(value > -1e9f)) {
        return -1000000000;
    }
    if (value > 1e9f) {
        return 1000000000;
    }
    return static_cast<int>(std::floor(value));
}

}  // namespace

Color32 Texture::SamplePoint(Vector2 uv) const {
    if (pixels.empty()) {
        return {};
    }
    const int x = WrapX(SafeFloor(uv.x * static_cast<float>(widthValue)));
    const int y = WrapY(SafeFloor(uv.y * static_cast<float>(heightValue)));
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthValue) + static_cast<std::size_t>(x)];
}

Color32 Texture::SampleBilinear(Vector2 uv) const {
    if (pixels.empty()) {
        return {};
    }
    const float fx = uv.x * static_cast<float>(widthValue) - 0.5f;
    const float fy = uv.y * static_cast<float>(heightValue) - 0.5f;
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

Color32 Texture::Sample(Vector2 uv) const {
    return filterMode == FilterMode::Point ? SamplePoint(uv) : SampleBilinear(uv);
}

}  // namespace Engine
