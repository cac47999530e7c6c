#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/render/Texture2D.h"

// GIF pictures for the scripts. Main thread only.
class GifExtension {
public:
    GifExtension() = delete;

    // File signatures: the decimal values of the first two bytes, joined.
    enum class FileExtension : std::int32_t {
        JPG = 255216,
        GIF = 7173,
        PNG = 13780,
        SWF = 6787,
        RAR = 8297,
        ZIP = 8075,
        _7Z = 55122,
        VALIDFILE = 9999999,
    };

    struct Frame {
        std::shared_ptr<::Engine::Texture2D> texture;
        // Seconds the frame shows.
        float delay = 0.0f;
    };

    // By the joined decimal text of the first two bytes, so bytes 7 and 173 count as well as
    // "GI". Fewer than two bytes throw.
    static bool IsGif(std::span<const std::uint8_t> bytes);
    // The first frame, point-filtered with clamped edges. Bytes that are no GIF throw.
    static std::shared_ptr<::Engine::Texture2D> GetTextureFromGif(std::span<const std::uint8_t> bytes);
    // Every frame as it shows (earlier frames' disposal applied), with its delay, filtered as above.
    static std::vector<Frame> GetFramesFromGif(std::span<const std::uint8_t> bytes);
};
