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

}  // namespace Engine
