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

// One frame of an animation as it shows: the whole logical screen after the frame is drawn over
// what the previous frames' disposal left, and how long it stays, in seconds.
struct GifFrame {
    Image image;
    float delay = 0.0f;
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
    // Every frame, composed with the frames' disposal (keep, clear to transparent, restore the
    // previous screen). Corrupt data anywhere fails the whole; more than Texture::maxPixels in all
    // is refused.
    [[nodiscard]] static bool DecodeGifFrames(std::span<const std::uint8_t> bytes, std::vector<GifFrame>& out,
                                              std::string& error);

    // Empty on failure, with the reason in `error`.
    static std::vector<std::uint8_t> EncodePng(const Image& image, std::string& error);
};

}  // namespace Engine
