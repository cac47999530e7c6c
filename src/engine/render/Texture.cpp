#include "engine/render/Texture.h"

#include <cmath>
#include <cstdint>

#include <sys/mman.h>

#include "engine/base/Exception.h"

namespace Engine {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
constexpr std::size_t hugeTexture = 2 * hugePage;

// Drawing walks a texture a row at a time, a page per row on 4 KiB pages; large textures ask for
// huge pages before their first touch so those walks stop missing the TLB.
void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(hugePage - 1);
    if (end > begin) {
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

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
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count * sizeof(Color32) >= hugeTexture) {
        // Fresh storage, advised before the fill touches it.
        pixels = {};
        pixels.reserve(count);
        AdviseHugePages(pixels.data(), count * sizeof(Color32));
    }
    pixels.assign(count, fill);
}

}  // namespace Engine
