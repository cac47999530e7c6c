/*
 * Turns GIF bytes into engine textures. The image codec does the decoding and reports failure by a
 * false return and a text, which becomes an exception here, so a caller gets a complete result or
 * a throw. Single pictures and animation frames go through the same helper and so share size
 * handling and sampling settings.
 */
#include "host/render/GifExtension.h"

#include <string>

#include "engine/base/Exception.h"
#include "engine/render/ImageCodec.h"

namespace {

std::shared_ptr<::Engine::Texture2D> TextureOf(const ::Engine::Image& image) {
    auto texture = ::Engine::MakeObject<::Engine::Texture2D>(image.width, image.height);
    texture->SetPixels32(image.pixels);
    texture->filterMode = ::Engine::FilterMode::Point;
    texture->wrapMode = ::Engine::TextureWrapMode::Clamp;
    texture->Apply();
    return texture;
}

}  // namespace

bool GifExtension::IsGif(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        throw ::Engine::Exception("GifExtension.IsGif: fewer than two bytes");
    }
    // 'G' is 71 and 'I' is 73, which join to "7173". Two bytes give at most six digits ("255255"),
    // so the conversion cannot overflow.
    const std::string joined = std::to_string(bytes[0]) + std::to_string(bytes[1]);
    return std::stol(joined) == static_cast<long>(FileExtension::GIF);
}

std::shared_ptr<::Engine::Texture2D> GifExtension::GetTextureFromGif(std::span<const std::uint8_t> bytes) {
    ::Engine::Image image;
    std::string error;
    if (!::Engine::ImageCodec::DecodeGif(bytes, image, error)) {
        throw ::Engine::Exception("GifExtension.GetTextureFromGif: " + error);
    }
    return TextureOf(image);
}

std::vector<GifExtension::Frame> GifExtension::GetFramesFromGif(std::span<const std::uint8_t> bytes) {
    std::vector<::Engine::GifFrame> frames;
    std::string error;
    if (!::Engine::ImageCodec::DecodeGifFrames(bytes, frames, error)) {
        throw ::Engine::Exception("GifExtension.GetFramesFromGif: " + error);
    }
    std::vector<Frame> result;
    result.reserve(frames.size());
    for (const ::Engine::GifFrame& frame : frames) {
        result.push_back({TextureOf(frame.image), frame.delay});
    }
    return result;
}
