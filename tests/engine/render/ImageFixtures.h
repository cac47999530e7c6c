#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Color.h"

namespace RenderTest {

// Small images made at test time with the codec libraries themselves.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // top row first
    // Written in the four-pass interlaced row order.
    bool interlace = false;
    // A graphics control block with these values (delay in centiseconds; disposal 1 keep,
    // 2 clear, 3 restore) when set.
    bool control = false;
    int delay = 0;
    int disposal = 0;
};

// A GIF89a with a 4-colour global palette; the first frame carries `transparentIndex` (-1: none).
std::vector<std::uint8_t> MakeGif(int screenWidth, int screenHeight, const std::vector<Engine::Color32>& palette,
                                  const std::vector<GifFrame>& frames, int transparentIndex);
// Top row first, opaque RGB.
std::vector<std::uint8_t> MakeJpeg(int width, int height, const std::vector<Engine::Color32>& pixels, int quality = 100);
// RGBA, top row first, written with libpng directly.
std::vector<std::uint8_t> MakePng(int width, int height, const std::vector<Engine::Color32>& pixels);
// A PNG signature, an IHDR chunk claiming this size and an empty IDAT (valid CRCs), then nothing.
std::vector<std::uint8_t> MakePngHeader(std::uint32_t width, std::uint32_t height);

}  // namespace RenderTest
