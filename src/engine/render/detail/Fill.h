#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/Color.h"

namespace Engine::detail {

// Fills texels as 32-bit words, which compilers turn into wide stores (a struct fill is not).
inline void FillPixels(Color32* first, std::size_t count, Color32 color) {
    std::uint32_t word;
    std::memcpy(&word, &color, sizeof word);
    if (word == 0) {
        std::memset(static_cast<void*>(first), 0, count * sizeof(Color32));
        return;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(first);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + i * 4, &word, 4);
    }
}

}  // namespace Engine::detail
