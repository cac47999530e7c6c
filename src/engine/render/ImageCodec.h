#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Color.h"

namespace Engine {

// A decoded image: straight-alpha RGBA8, rows from the bottom up like textures.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;
};

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// PNG, JPEG and GIF decoding and PNG encoding. Every decoder treats its input as hostile: sizes
// beyond Texture::maxDimension / maxPixels, truncated or corrupt data give false and a reason in
// `error`, never a crash. Any thread.
class ImageCodec {
public:
    static ImageFormat Detect(std::span<const std::uint8_t> bytes);
    static const char* FormatName(ImageFormat format);

    // By the signature bytes.
    [[nodiscard]] static bool Decode(std::span<const std::uint8_t> bytes, Image& out, std::string& error);
    [[nodiscard]] static bool DecodePng(std::span<const std::uint8_t> bytes, Image& out, std::string& error);
    [[nodiscard]] static bool DecodeJpeg(std::span<const std::uint8_t> bytes, Image& out, std::string& error);
    // The first frame, composed on a transparent logical screen and clipped to it.
    [[nodiscard]] static bool DecodeGif(std::span<const std::uint8_t> bytes, Image& out, std::string& error);

    // Empty on failure, with the reason in `error`.
    static std::vector<std::uint8_t> EncodePng(const Image& image, std::string& error);
};

}  // namespace Engine
