// Feeds arbitrary bytes to the Png decoder: it must refuse or decode, never crash or overrun. What
// decodes is encoded again and must read back texel for texel.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Image image;
    std::string error;
    if (!Engine::ImageCodec::DecodePng(std::span<const std::uint8_t>(data, size), image, error)) {
        return 0;
    }
    // A decoded image always holds exactly width x height texels.
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        __builtin_trap();
    }
    const std::vector<std::uint8_t> written = Engine::ImageCodec::EncodePng(image, error);
    Engine::Image again;
    if (written.empty() || !Engine::ImageCodec::DecodePng(written, again, error) || again.width != image.width ||
        again.height != image.height || again.pixels != image.pixels) {
        __builtin_trap();
    }
    return 0;
}
