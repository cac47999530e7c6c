#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/Color.h"

// Row kernels of the post-processing passes: separable blurs, box down-sampling and the gray
// blend, on RGBA8 bytes in integer arithmetic. SSE2 where present, plain loops otherwise; both
// give the same bytes. Whole-image kernels share their rows out over the frame pool; every row is
// computed alone, so the bytes do not depend on how many threads took part.
namespace Engine::PostFx::detail {

// rows(begin, end) over [0, height) on FramePool::Shared(), in pieces of a few thousand texels of
// `width` each; returns when all are done.
void ForRows(int height, int width, const std::function<void(int begin, int end)>& rows);

// One tap of a separable filter: the texel `offset` steps away, weighted in 1/256 steps.
struct Tap {
    int offset = 0;
    int weight = 0;
};

enum class BlurKernel { Standard, Sgx };

// The taps of a blur whose samples lie `spread` texels apart, bilinear samples folded into whole
// texels. Weights sum to 256. Offsets are held to ±limit (beyond it every sample is the edge
// texel anyway); a NaN or infinite spread blurs nothing.
std::vector<Tap> BlurTaps(BlurKernel kernel, float spread, int limit);

// dst(x, y) = sum of w * src(x + offset, y) (horizontal) or src(x, y + offset) (vertical), edges
// clamped. src and dst are width * height texels and may not overlap.
void ConvolveRows(const Color32* src, Color32* dst, int width, int height, const std::vector<Tap>& taps);
void ConvolveColumns(const Color32* src, Color32* dst, int width, int height, const std::vector<Tap>& taps);

// Averages the block of source texels each destination texel covers.
void Downsample(const Color32* src, int srcWidth, int srcHeight, Color32* dst, int dstWidth, int dstHeight);

// rgb moves towards the luminance by percent256 / 256; alpha stays. In place.
void GrayRow(Color32* row, int count, int percent256);
inline std::uint8_t Luminance(Color32 c) {
    return static_cast<std::uint8_t>((c.r * 77 + c.g * 150 + c.b * 29 + 128) >> 8);
}

}  // namespace Engine::PostFx::detail
