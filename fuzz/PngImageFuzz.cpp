// Feeds arbitrary bytes to the Png decoder: it must refuse or decode, never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/render/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Image image;
    std::string error;
    if (Engine::ImageCodec::DecodePng(std::span<const std::uint8_t>(data, size), image, error)) {
        // A decoded image always holds exactly width x height texels.
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
            __builtin_trap();
        }
    }
    return 0;
}
