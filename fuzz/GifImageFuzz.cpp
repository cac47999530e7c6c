// Feeds arbitrary bytes to the Gif decoders (first frame, all frames): they must refuse or decode,
// never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Image image;
    std::string error;
    if (Engine::ImageCodec::DecodeGif(std::span<const std::uint8_t>(data, size), image, error)) {
        // A decoded image always holds exactly width x height texels.
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
            __builtin_trap();
        }
    }
    std::vector<Engine::GifFrame> frames;
    if (Engine::ImageCodec::DecodeGifFrames(std::span<const std::uint8_t>(data, size), frames, error)) {
        // Every frame is the whole screen, the same size as the first.
        for (const Engine::GifFrame& frame : frames) {
            if (frame.image.width != frames.front().image.width || frame.image.height != frames.front().image.height ||
                frame.image.pixels.size() !=
                    static_cast<std::size_t>(frame.image.width) * static_cast<std::size_t>(frame.image.height)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
