/*
 * Gives checked access to a texture's texels, singly, by block, from the active render texture or
 * through encoded images. Operations that can be refused test their input first and write
 * afterwards, so a refusal logs an error and leaves the texels alone. All of them rely on the
 * pixel vector holding exactly width times height texels, bottom row first. Allocate and TakeImage
 * are the two places here where size and storage change, and they change them together.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderTexture.h"

namespace Engine {

namespace {

std::string RectText(RectInt r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// Sums are taken in 64 bits, so an x near the int maximum plus a width cannot wrap round and pass.
// Empty blocks are accepted even on the far edge: x = 4 with width 0 fits a texture 4 wide, while
// width 1 there does not.
bool Contains(RectInt block, int width, int height) {
    return block.width >= 0 && block.height >= 0 && block.x >= 0 && block.y >= 0 &&
           std::int64_t{block.x} + block.width <= width && std::int64_t{block.y} + block.height <= height;
}

}  // namespace

Texture2D::Texture2D(int width, int height) : Texture2D(width, height, {}) {}

Texture2D::Texture2D(int width, int height, std::string name) : Texture(std::move(name), width, height) {}

std::shared_ptr<Texture2D> Texture2D::whiteTexture() {
    // Built on the first call and then shared by every caller, so writing to this texture changes
    // it for all of them.
    static const std::shared_ptr<Texture2D> white = [] {
        auto texture = MakeObject<Texture2D>(1, 1, "white");
        texture->pixels[0] = Color32{255, 255, 255, 255};
        return texture;
    }();
    return white;
}

bool Texture2D::InBounds(RectInt block) const { return Contains(block, widthValue, heightValue); }

Color32 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= widthValue || y >= heightValue) {
        Log::Error("Texture2D::GetPixel: (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside " +
                   std::to_string(widthValue) + "x" + std::to_string(heightValue));
        // The same value can be a real texel, so only the log tells a refused read from a genuine
        // one.
        return {};
    }
    // Rows are stored one after another: texel (2, 1) of a texture 4 wide is at 1 * 4 + 2 = 6.
    // Widening before the multiplication keeps the index out of int arithmetic.
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthValue) + static_cast<std::size_t>(x)];
}

bool Texture2D::SetPixel(int x, int y, Color32 color) {
    if (x < 0 || y < 0 || x >= widthValue || y >= heightValue) {
        Log::Error("Texture2D::SetPixel: (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside " +
                   std::to_string(widthValue) + "x" + std::to_string(heightValue));
        return false;
    }
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthValue) + static_cast<std::size_t>(x)] = color;
    return true;
}

// An empty result means either a refused block or one with no area; the error line is what
// separates them.
std::vector<Color32> Texture2D::GetPixels32(RectInt block) const {
    if (!InBounds(block)) {
        Log::Error("Texture2D::GetPixels32: block " + RectText(block) + " is outside " + std::to_string(widthValue) +
                   "x" + std::to_string(heightValue));
        return {};
    }
    std::vector<Color32> out;
    out.reserve(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height));
    for (int y = block.y; y < block.yMax(); ++y) {
        // Each step moves down the storage by the full texture width, not the block width, since a
        // block's rows are not adjacent in memory.
        const Color32* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(widthValue);
        out.insert(out.end(), row + block.x, row + block.xMax());
    }
    return out;
}

bool Texture2D::SetPixels32(std::span<const Color32> colors) {
    return SetPixels32(RectInt{0, 0, widthValue, heightValue}, colors);
}

bool Texture2D::SetPixels32(RectInt block, std::span<const Color32> colors) {
    if (!InBounds(block)) {
        Log::Error("Texture2D::SetPixels32: block " + RectText(block) + " is outside " + std::to_string(widthValue) +
                   "x" + std::to_string(heightValue));
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
    // The count must match exactly. The copy below trusts it and would otherwise read past the end
    // of the span.
    if (colors.size() != count) {
        Log::Error("Texture2D::SetPixels32: " + std::to_string(colors.size()) + " colours for a block of " +
                   std::to_string(count));
        return false;
    }
    // The source is packed at the block's width and the target strides by the texture's width. For
    // a 2x2 block at (1, 1) in a texture 4 wide, colours 0-1 land at 5-6 and colours 2-3 at 9-10.
    for (int row = 0; row < block.height; ++row) {
        std::copy_n(colors.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(block.width),
                    block.width,
                    pixels.data() + static_cast<std::size_t>(block.y + row) * static_cast<std::size_t>(widthValue) +
                        block.x);
    }
    return true;
}

bool Texture2D::ReadPixels(RectInt source, int destX, int destY) {
    RenderTexture* active = RenderTexture::active();
    // A released render texture has no pixels, so it is refused like a missing one before its data
    // is read.
    if (active == nullptr || !active->HasPixels()) {
        Log::Error("Texture2D::ReadPixels: no active render texture");
        return false;
    }
    if (!Contains(source, active->width(), active->height())) {
        Log::Error("Texture2D::ReadPixels: source " + RectText(source) + " is outside the render texture " +
                   std::to_string(active->width()) + "x" + std::to_string(active->height()));
        return false;
    }
    // The target borrows the source's size, so the copy is one to one and never scales. Both
    // rectangles are checked before the first row is written.
    const RectInt target{destX, destY, source.width, source.height};
    if (!InBounds(target)) {
        Log::Error("Texture2D::ReadPixels: destination " + RectText(target) + " is outside " +
                   std::to_string(widthValue) + "x" + std::to_string(heightValue));
        return false;
    }
    const std::size_t sourceWidth = static_cast<std::size_t>(active->width());
    for (int row = 0; row < source.height; ++row) {
        std::copy_n(active->data() + static_cast<std::size_t>(source.y + row) * sourceWidth + source.x, source.width,
                    pixels.data() + static_cast<std::size_t>(destY + row) * static_cast<std::size_t>(widthValue) +
                        destX);
    }
    return true;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    Image image;
    std::string error;
    if (!ImageCodec::Decode(bytes, image, error)) {
        Log::Error("Texture2D::LoadImage: " + error);
        return false;
    }
    // Decoding went into a local image, so a failure above has not touched this texture, and
    // TakeImage checks the size once more.
    return TakeImage(std::move(image));
}

bool Texture2D::TakeImage(Image&& image) {
    // The size test has to come first: -2 by -2 cast to unsigned multiplies to 4 and would match
    // an image with four pixels.
    if (!IsValidSize(image.width, image.height) ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        Log::Error("Texture2D::TakeImage: invalid image of " + std::to_string(image.width) + "x" +
                   std::to_string(image.height) + " with " + std::to_string(image.pixels.size()) + " pixels");
        return false;
    }
    widthValue = image.width;
    heightValue = image.height;
    // The old storage is replaced, so pointers obtained earlier from data() must not be used after
    // this.
    pixels = std::move(image.pixels);
    return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    // The image holds its own copy of the texels, so encoding costs a full copy of the texture in
    // memory.
    Image image{widthValue, heightValue, pixels};
    std::string error;
    std::vector<std::uint8_t> bytes = ImageCodec::EncodePng(image, error);
    if (bytes.empty()) {
        Log::Error("Texture2D::EncodeToPNG: " + error);
    }
    return bytes;
}

// Tests the size itself because Allocate throws on a bad one, whereas callers here get false. On
// success the old contents are gone, even if the size is unchanged.
bool Texture2D::Reinitialize(int width, int height) {
    if (!IsValidSize(width, height)) {
        Log::Error("Texture2D::Reinitialize: invalid size " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    Allocate(width, height, Color32{});
    return true;
}

}  // namespace Engine
