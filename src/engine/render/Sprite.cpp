/*
 * Checks and builds sprites, then derives their quad in local units and in texture coordinates.
 * Create validates its input, while the constructor takes values as given. The corners from
 * vertices() and uv() run in the same order, so they pair up by index.
 */
#include "engine/render/Sprite.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace Engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
    if (texture == nullptr) {
        Log::Error("Sprite::Create: the texture is null");
        return nullptr;
    }
    // Written as negated comparisons so that NaN fails as well. A rect may touch the texture's
    // edge: x 192 plus width 64 fits a width of 256.
    if (!(rect.width > 0) || !(rect.height > 0) || !(rect.x >= 0) || !(rect.y >= 0) ||
        rect.x + rect.width > static_cast<float>(texture->width()) ||
        rect.y + rect.height > static_cast<float>(texture->height())) {
        Log::Error("Sprite::Create: rect (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                   std::to_string(rect.width) + ", " + std::to_string(rect.height) + ") is outside the texture \"" +
                   texture->name + "\"");
        return nullptr;
    }
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) {
        Log::Error("Sprite::Create: pixels per unit " + std::to_string(pixelsPerUnit) + " is not positive");
        return nullptr;
    }
    return MakeObject<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit, border);
}

// The base reads the texture's name before the pointer is moved into its member.
Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, Vector4 border)
    : Object(texture != nullptr ? texture->name : std::string()),
      textureValue(std::move(texture)),
      rectValue(rect),
      pivotPixels{pivot.x * rect.width, pivot.y * rect.height},
      unitPixels(pixelsPerUnit),
      borderValue(border) {}

// Dividing by pixels per unit needs it non-zero. A 200 by 100 rect with a centred pivot has its
// pivot at (100, 50); at 100 pixels per unit the result is x -1, y -0.5, width 2, height 1.
Rect Sprite::bounds() const {
    return {-pivotPixels.x / unitPixels, -pivotPixels.y / unitPixels, rectValue.width / unitPixels,
            rectValue.height / unitPixels};
}

std::array<Vector2, 4> Sprite::vertices() const {
    const Rect b = bounds();
    return {Vector2{b.xMin(), b.yMin()}, Vector2{b.xMax(), b.yMin()}, Vector2{b.xMax(), b.yMax()},
            Vector2{b.xMin(), b.yMax()}};
}

// Pixel edges divided by the texture's size: x 64 with width 64 in a texture 256 wide gives u from
// 0.25 to 0.5. Without a texture the divisor is 1, leaving pixel values.
std::array<Vector2, 4> Sprite::uv() const {
    const float w = textureValue != nullptr ? static_cast<float>(textureValue->width()) : 1.0f;
    const float h = textureValue != nullptr ? static_cast<float>(textureValue->height()) : 1.0f;
    const float u0 = rectValue.xMin() / w, u1 = rectValue.xMax() / w;
    const float v0 = rectValue.yMin() / h, v1 = rectValue.yMax() / h;
    return {Vector2{u0, v0}, Vector2{u1, v0}, Vector2{u1, v1}, Vector2{u0, v1}};
}

}  // namespace Engine
