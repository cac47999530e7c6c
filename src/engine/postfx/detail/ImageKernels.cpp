/*
 * Blurs, shrinks and grays RGBA8 images in fixed-point arithmetic where 256 stands for one.
 * BlurTaps turns a kernel and a spread into integer taps; ConvolveRows and ConvolveColumns turn
 * each tap into a row pointer, and WeightedRow sums through those pointers. That the weights sum
 * to 256 is what ties these together: it keeps flat areas unchanged and the 16-bit sums from
 * overflowing. Whole-image work goes through ForRows, whose pieces write separate destination rows
 * and share only read-only data. The vector and scalar loops round alike, so a texel's value does
 * not depend on which loop reached it.
 */
#include "engine/postfx/detail/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "engine/base/FramePool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine::PostFx::detail {

namespace {

// Binomial weights: integer Gaussians whose sums are powers of two.
constexpr int standardWeights[7] = {1, 6, 15, 20, 15, 6, 1};  // 64
constexpr int sgxWeights[5] = {1, 4, 6, 4, 1};                 // 16

// Truncates without saturating, so callers must pass values already within 0..255.
inline std::uint8_t Byte(int v) {
    return static_cast<std::uint8_t>(v);
}

#if defined(__SSE2__)
// Adds w * the 16 bytes at p into two 16-bit accumulators (products and sums stay below 2^16
// because the weights sum to 256).
inline void Accumulate(const Color32* p, __m128i weight, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weight));
    hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weight));
}

// Divides the sums by 256, rounding to nearest. The largest is 255 * 256 + 128 = 65408, which
// still fits 16 bits but sets the top bit, so the shift must be the logical one.
inline void Store(Color32* p, __m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi16(128);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
}
#endif

// The accumulators start at 128, half of the divisor, to round as Store does. Two taps of weight
// 128 over the values 10 and 13 give 128 + 1280 + 1664 = 3072, and 3072 >> 8 is 12.
inline Color32 Weighted(const Color32* const* rows, const std::vector<Tap>& taps, int x) {
    int r = 128, g = 128, b = 128, a = 128;
    for (std::size_t t = 0; t < taps.size(); ++t) {
        const Color32 c = rows[t][x];
        const int w = taps[t].weight;
        r += c.r * w;
        g += c.g * w;
        b += c.b * w;
        a += c.a * w;
    }
    return {Byte(r >> 8), Byte(g >> 8), Byte(b >> 8), Byte(a >> 8)};
}

// dst[x] = sum over taps of w * rows[t][x], for x in [0, count).
void WeightedRow(const Color32* const* rows, const std::vector<Tap>& taps, Color32* dst, int count) {
    // Each loop goes on from the x where the one before stopped: a count of 15 is done as 8, then
    // 4, then 3 single texels.
    int x = 0;
#if defined(__SSE2__)
    // Weights spread once per row, not once per tap and block; eight texels a step, two
    // independent sums.
    constexpr std::size_t mostTaps = 16;
    // BlurTaps yields at most 14 taps, two for each of seven samples; a longer list skips this
    // block and is handled four texels at a time below.
    if (taps.size() <= mostTaps) {
        __m128i weights[mostTaps];
        for (std::size_t t = 0; t < taps.size(); ++t) {
            weights[t] = _mm_set1_epi16(static_cast<short>(taps[t].weight));
        }
        for (; x + 8 <= count; x += 8) {
            __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
            __m128i lo2 = _mm_setzero_si128(), hi2 = _mm_setzero_si128();
            for (std::size_t t = 0; t < taps.size(); ++t) {
                Accumulate(rows[t] + x, weights[t], lo, hi);
                Accumulate(rows[t] + x + 4, weights[t], lo2, hi2);
            }
            Store(dst + x, lo, hi);
            Store(dst + x + 4, lo2, hi2);
        }
    }
    for (; x + 4 <= count; x += 4) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        for (std::size_t t = 0; t < taps.size(); ++t) {
            Accumulate(rows[t] + x, _mm_set1_epi16(static_cast<short>(taps[t].weight)), lo, hi);
        }
        Store(dst + x, lo, hi);
    }
#endif
    for (; x < count; ++x) {
        dst[x] = Weighted(rows, taps, x);
    }
}

}  // namespace

// Places the samples around the centre, splits each between the two texels beside it, and scales
// the totals to 256. Sgx with spread 1 has step 1.5 and samples at -3, -1.5, 0, 1.5 and 3; with a
// limit of 3 or more the taps at -3 to 3 weigh 16, 32, 32, 96, 32, 32 and 16.
std::vector<Tap> BlurTaps(BlurKernel kernel, float spread, int limit) {
    const int* weights = kernel == BlurKernel::Standard ? standardWeights : sgxWeights;
    const int count = kernel == BlurKernel::Standard ? 7 : 5;
    const double total = kernel == BlurKernel::Standard ? 64.0 : 16.0;
    // The cheaper kernel reaches as far with fewer, wider-spaced samples.
    double step = std::isfinite(spread) ? std::fabs(static_cast<double>(spread)) : 0.0;
    if (kernel == BlurKernel::Sgx) {
        step *= 1.5;
    }
    // std::clamp needs its low bound not above its high one. With a limit of 0 all weight lands on
    // the centre texel, an identity filter.
    limit = std::max(limit, 0);
    std::map<int, double> folded;
    for (int k = 0; k < count; ++k) {
        const double at = (k - count / 2) * step;
        // Floor, not truncation, keeps the fraction in 0..1 on the negative side: -1.5 becomes
        // base -2 and fraction 0.5.
        const double base = std::floor(at);
        const double fraction = at - base;
        const double weight = weights[k] / total;
        auto add = [&](double offset, double w) {
            // A sample exactly on a texel gives its right neighbour no weight, so no tap is made
            // for it. The offset is clamped as a double, before the cast, because a huge spread
            // would not fit an int.
            if (w > 0.0) {
                folded[static_cast<int>(std::clamp(offset, -static_cast<double>(limit), static_cast<double>(limit)))] += w;
            }
        };
        add(base, weight * (1.0 - fraction));
        add(base + 1.0, weight * fraction);
    }
    std::vector<Tap> taps;
    int sum = 0;
    for (const auto& [offset, w] : folded) {
        const int weight = static_cast<int>(std::lround(w * 256.0));
        if (weight > 0) {
            taps.push_back({offset, weight});
            sum += weight;
        }
    }
    // Rounding may leave the sum a little off 256; the heaviest tap takes the difference.
    auto heaviest = std::max_element(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
    // At most 14 entries, each rounded by no more than a half, leave the sum at most 7 off, and
    // the heaviest weighs at least 18, so it stays positive. This also means the list is never
    // empty here.
    heaviest->weight += 256 - sum;
    return taps;
}

void ForRows(int height, int width, const std::function<void(int begin, int end)>& rows) {
    // Enough texels per piece that handing it over costs little next to the work.
    constexpr int texelsPerPiece = 16384;
    // A width of 1920 gives pieces of 8 rows; rows wider than 16384 texels go one at a time.
    FramePool::Shared().For(height, std::max(1, texelsPerPiece / std::max(width, 1)), rows);
}

void ConvolveColumns(const Color32* src, Color32* dst, int width, int height, const std::vector<Tap>& taps) {
    const std::size_t w = static_cast<std::size_t>(width);
    ForRows(height, width, [&](int begin, int end) {
        // Made inside the piece, so pieces running at once do not overwrite each other's pointers.
        std::vector<const Color32*> rows(taps.size());
        for (int y = begin; y < end; ++y) {
            for (std::size_t t = 0; t < taps.size(); ++t) {
                // Rows beyond the picture become the edge row: at y = 0 a tap of offset -3 reads
                // row 0. Source rows are read again for later y, which is why dst must be separate
                // memory.
                rows[t] = src + static_cast<std::size_t>(std::clamp(y + taps[t].offset, 0, height - 1)) * w;
            }
            WeightedRow(rows.data(), taps, dst + static_cast<std::size_t>(y) * w, width);
        }
    });
}

void ConvolveRows(const Color32* src, Color32* dst, int width, int height, const std::vector<Tap>& taps) {
    int margin = 0;
    for (const Tap& tap : taps) {
        margin = std::max(margin, std::abs(tap.offset));
    }
    const std::size_t w = static_cast<std::size_t>(width);
    ForRows(height, width, [&](int begin, int end) {
        // One row with its edge texels repeated on both sides, so the taps read without clamping.
        std::vector<Color32> padded(static_cast<std::size_t>(width + 2 * margin));
        std::vector<const Color32*> rows(taps.size());
        for (std::size_t t = 0; t < taps.size(); ++t) {
            // The pointers stay valid for the whole piece because padded is refilled but never
            // resized. With margin 3, the tap of offset -3 starts at padded[0] and the tap of
            // offset 3 ends on the last element.
            rows[t] = padded.data() + margin + taps[t].offset;
        }
        for (int y = begin; y < end; ++y) {
            const Color32* row = src + static_cast<std::size_t>(y) * w;
            // Needs a width of at least 1, since the first and last texels of the row are read for
            // the margins.
            std::fill_n(padded.begin(), margin, row[0]);
            std::copy_n(row, width, padded.begin() + margin);
            std::fill_n(padded.begin() + margin + width, margin, row[width - 1]);
            WeightedRow(rows.data(), taps, dst + static_cast<std::size_t>(y) * w, width);
        }
    });
}

namespace {

// Each destination texel the rounded mean of a 2x2 block.
void HalveRows(const Color32* src, int srcWidth, Color32* dst, int dstWidth, int begin, int end) {
    for (int y = begin; y < end; ++y) {
        const Color32* a = src + static_cast<std::size_t>(2 * y) * static_cast<std::size_t>(srcWidth);
        const Color32* b = a + srcWidth;
        Color32* out = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(dstWidth);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        // Both rows of a texel pair summed as 16-bit channels.
        auto column = [&](int at) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            return std::pair{_mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero)),
                             _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero))};
        };
        // Regroups the column sums so that left texels lie in one register and right texels in the
        // other; adding them gives two finished 2x2 sums. Each is at most 1020, and adding 2
        // before the shift rounds: 1 + 2 + 2 + 2 = 7 becomes 2.
        auto mean = [&](__m128i first, __m128i second) {
            const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
            return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        };
        // Four results use eight source texels, so the loads end at 2 * dstWidth at the latest,
        // inside the source row.
        for (; x + 4 <= dstWidth; x += 4) {
            const auto [s01, s23] = column(2 * x);
            const auto [s45, s67] = column(2 * x + 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(mean(s01, s23), mean(s45, s67)));
        }
#endif
        for (; x < dstWidth; ++x) {
            const Color32 p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], t = b[2 * x + 1];
            out[x] = {Byte((p.r + q.r + r.r + t.r + 2) >> 2), Byte((p.g + q.g + r.g + t.g + 2) >> 2),
                      Byte((p.b + q.b + r.b + t.b + 2) >> 2), Byte((p.a + q.a + r.a + t.a + 2) >> 2)};
        }
    }
}

}  // namespace

void Downsample(const Color32* src, int srcWidth, int srcHeight, Color32* dst, int dstWidth, int dstHeight) {
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcWidth) * static_cast<std::size_t>(srcHeight) * sizeof(Color32));
        return;
    }
    if (srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight) {
        // Halving, the common case.
        ForRows(dstHeight, 4 * dstWidth, [&](int begin, int end) { HalveRows(src, srcWidth, dst, dstWidth, begin, end); });
        return;
    }
    // The width passed on is roughly the source texels read per destination row, so pieces are
    // sized by work done rather than by output.
    ForRows(dstHeight, srcWidth * std::max(1, srcHeight / dstHeight), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Neighbouring blocks share a boundary, so shrinking skips no row and counts none
            // twice: 5 rows into 2 give 0..2 and 2..5, ends excluded. The product is 64-bit so
            // that large sizes do not overflow.
            const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * srcHeight / dstHeight);
            // When the destination is larger than the source a block could come out empty; taking
            // at least one row repeats texels and keeps n from being zero.
            const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * srcHeight / dstHeight));
            for (int x = 0; x < dstWidth; ++x) {
                const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * srcWidth / dstWidth);
                const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * srcWidth / dstWidth));
                std::uint64_t r = 0, g = 0, b = 0, a = 0;
                for (int sy = y0; sy < y1; ++sy) {
                    const Color32* row = src + static_cast<std::size_t>(sy) * static_cast<std::size_t>(srcWidth);
                    for (int sx = x0; sx < x1; ++sx) {
                        r += row[sx].r;
                        g += row[sx].g;
                        b += row[sx].b;
                        a += row[sx].a;
                    }
                }
                const std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
                dst[static_cast<std::size_t>(y) * static_cast<std::size_t>(dstWidth) + static_cast<std::size_t>(x)] = {
                    static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                    static_cast<std::uint8_t>((b + n / 2) / n), static_cast<std::uint8_t>((a + n / 2) / n)};
            }
        }
    });
}

void GrayRow(Color32* row, int count, int percent256) {
    const int p = std::clamp(percent256, 0, 256);
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumWeights = _mm_setr_epi16(77, 150, 29, 0, 77, 150, 29, 0);
    // For every channel keep and take add up to 256, so the blend fits 16 bits. Alpha has 256 and
    // 0, which returns it unchanged after rounding.
    const __m128i keep = _mm_setr_epi16(static_cast<short>(256 - p), static_cast<short>(256 - p),
                                        static_cast<short>(256 - p), 256, static_cast<short>(256 - p),
                                        static_cast<short>(256 - p), static_cast<short>(256 - p), 256);
    const __m128i take = _mm_setr_epi16(static_cast<short>(p), static_cast<short>(p), static_cast<short>(p), 0,
                                        static_cast<short>(p), static_cast<short>(p), static_cast<short>(p), 0);
    const __m128i half32 = _mm_set1_epi32(128);
    const __m128i half16 = _mm_set1_epi16(128);
    auto two = [&](__m128i c) {
        __m128i m = _mm_madd_epi16(c, lumWeights);
        // The multiply-add leaves red plus green in one 32-bit lane and blue in the next; adding
        // the swapped lanes puts the full luminance sum in both.
        m = _mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_srli_epi32(_mm_add_epi32(m, half32), 8);
        __m128i lum = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(0, 0, 0, 0));
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(c, keep), _mm_mullo_epi16(lum, take));
        return _mm_srli_epi16(_mm_add_epi16(v, half16), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = two(_mm_unpacklo_epi8(bytes, zero));
        const __m128i hi = two(_mm_unpackhi_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < count; ++x) {
        Color32& c = row[x];
        // Read before the channels are overwritten in place. Pure red has luminance 77; at p = 128
        // red becomes (255 * 128 + 77 * 128 + 128) >> 8 = 166, and green and blue become 39.
        const int lum = Luminance(c);
        c.r = Byte((c.r * (256 - p) + lum * p + 128) >> 8);
        c.g = Byte((c.g * (256 - p) + lum * p + 128) >> 8);
        c.b = Byte((c.b * (256 - p) + lum * p + 128) >> 8);
    }
}

}  // namespace Engine::PostFx::detail
