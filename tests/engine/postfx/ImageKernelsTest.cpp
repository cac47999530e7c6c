/*
 * Checks blur, gray and downsample kernels against slow scalar arithmetic spelled out in the
 * tests. Seeded noise goes through a kernel and through the plain formula, and the two must agree
 * byte for byte, with no tolerance. The taps from BlurTaps feed both the convolution under test
 * and its reference, so an error in the taps would not show there; a separate suite checks their
 * sum, reach and count. The tests here keep no state in common, since each builds its own images.
 */
#include "engine/postfx/detail/ImageKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace Engine;
using namespace Engine::PostFx::detail;

namespace {

// The generator's output is fixed by the C++ standard for a given seed, and no distribution is
// used, so a failing texel can be reproduced anywhere. One 32-bit draw fills the four channels,
// lowest byte first.
std::vector<Color32> Noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Color32> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (Color32& c : image) {
        const auto v = random();
        c = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 24)};
    }
    return image;
}

// The filter written the obvious way: per pixel, per tap, clamped index.
std::vector<Color32> Reference(const std::vector<Color32>& src, int width, int height, const std::vector<Tap>& taps,
                               bool vertical) {
    std::vector<Color32> out(src.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Starting at 128, half of 256, makes the final shift by 8 round to nearest. With
            // weights summing to 256, a flat area of 255 gives 255 * 256 + 128 = 65408, and 65408
            // >> 8 is 255 again, so no byte overflows.
            int sum[4] = {128, 128, 128, 128};
            for (const Tap& tap : taps) {
                // Taps that fall outside repeat the edge texel: at x = 1 an offset of -3 reads
                // column 0.
                const int sx = vertical ? x : std::clamp(x + tap.offset, 0, width - 1);
                const int sy = vertical ? std::clamp(y + tap.offset, 0, height - 1) : y;
                const Color32 c = src[static_cast<std::size_t>(sy * width + sx)];
                sum[0] += c.r * tap.weight;
                sum[1] += c.g * tap.weight;
                sum[2] += c.b * tap.weight;
                sum[3] += c.a * tap.weight;
            }
            out[static_cast<std::size_t>(y * width + x)] = {static_cast<std::uint8_t>(sum[0] >> 8), static_cast<std::uint8_t>(sum[1] >> 8),
                                                            static_cast<std::uint8_t>(sum[2] >> 8), static_cast<std::uint8_t>(sum[3] >> 8)};
        }
    }
    return out;
}

// One row of input to BlurTaps with what must come out. The reach is checked separately from the
// count because a limit can shorten both.
struct TapCase {
    const char* name;
    BlurKernel kernel;
    float spread;
    int limit;
    int expectedTaps;  // -1: not checked
    int widest;        // largest |offset|
};

class BlurTapsTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(BlurTapsTest, WeightsSumToOneAndStayWithinTheLimit) {
    const TapCase& c = GetParam();
    const std::vector<Tap> taps = BlurTaps(c.kernel, c.spread, c.limit);
    const int sum = std::accumulate(taps.begin(), taps.end(), 0, [](int s, const Tap& t) { return s + t.weight; });
    // Weights are fixed point with 256 standing for one. Any other total would brighten or darken
    // a flat picture.
    EXPECT_EQ(sum, 256);
    int widest = 0;
    for (const Tap& tap : taps) {
        // A tap without weight would cost a read and add nothing, so the list must not hold one.
        EXPECT_GT(tap.weight, 0);
        widest = std::max(widest, std::abs(tap.offset));
    }
    EXPECT_EQ(widest, c.widest);
    if (c.expectedTaps >= 0) {
        EXPECT_EQ(static_cast<int>(taps.size()), c.expectedTaps);
    }
}

// Spread 1 puts the outermost tap at 3, and 1.5 moves it to 4.5, which must land on 5. Zero and
// NaN must leave a single tap at offset 0; by the sum check its weight is 256, so (v * 256 + 128)
// >> 8 gives v back. A spread of 1e30 must stop at the limit of 8 instead of overflowing the
// integer offset.
INSTANTIATE_TEST_SUITE_P(
    Kernels, BlurTapsTest,
    ::testing::Values(TapCase{"StandardWholeTexels", BlurKernel::Standard, 1.0f, 100, 7, 3},
                      TapCase{"StandardHalfTexels", BlurKernel::Standard, 1.5f, 100, -1, 5},
                      TapCase{"SgxWholeTexels", BlurKernel::Sgx, 2.0f, 100, 5, 6},
                      TapCase{"NoSpreadIsIdentity", BlurKernel::Standard, 0.0f, 100, 1, 0},
                      TapCase{"NegativeSpreadMirrors", BlurKernel::Standard, -1.0f, 100, 7, 3},
                      TapCase{"NaNSpreadIsIdentity", BlurKernel::Standard, std::numeric_limits<float>::quiet_NaN(), 100, 1, 0},
                      TapCase{"HugeSpreadHeldToTheImage", BlurKernel::Standard, 1e30f, 8, 3, 8}),
    [](const auto& row) { return std::string(row.param.name); });

struct ConvolveCase {
    const char* name;
    BlurKernel kernel;
    float spread;
    int width;
    int height;
};

class ConvolveTest : public ::testing::TestWithParam<ConvolveCase> {};

// The vector kernels against the obvious loop: odd widths reach the scalar tail, wide spreads the
// clamped edges.
TEST_P(ConvolveTest, MatchesThePlainLoopInBothDirections) {
    const ConvolveCase& c = GetParam();
    const std::vector<Color32> src = Noise(c.width, c.height, 7);
    for (bool vertical : {false, true}) {
        // The limit is the image's extent along the direction of the pass, so a picture that is
        // not square can get different taps for its rows and its columns.
        const std::vector<Tap> taps = BlurTaps(c.kernel, c.spread, vertical ? c.height : c.width);
        std::vector<Color32> out(src.size());
        if (vertical) {
            ConvolveColumns(src.data(), out.data(), c.width, c.height, taps);
        } else {
            ConvolveRows(src.data(), out.data(), c.width, c.height, taps);
        }
        EXPECT_EQ(out, Reference(src, c.width, c.height, taps, vertical)) << (vertical ? "vertical" : "horizontal");
    }
}

// A width of 37 or 301 leaves a remainder for any even vector width, while 16 divides evenly into
// vectors of 4, 8 or 16 pixels. In the one pixel image each tap clamps to the same texel, so the
// output must equal the input.
INSTANTIATE_TEST_SUITE_P(Sizes, ConvolveTest,
                         ::testing::Values(ConvolveCase{"Standard", BlurKernel::Standard, 1.5f, 37, 11},
                                           ConvolveCase{"Sgx", BlurKernel::Sgx, 3.0f, 16, 9},
                                           ConvolveCase{"OnePixel", BlurKernel::Standard, 3.0f, 1, 1},
                                           ConvolveCase{"SpreadBeyondTheImage", BlurKernel::Standard, 50.0f, 5, 3},
                                           ConvolveCase{"ManyRowsOnThePool", BlurKernel::Standard, 1.5f, 301, 203}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GrayRowTest, VectorAndTailAgreeWithTheFormula) {
    std::vector<Color32> row = Noise(7, 1, 3);
    const std::vector<Color32> original = row;
    // The row is changed in place, hence the copy taken before. An amount of 128 out of 256 is an
    // even mix: red 200 with luminance 100 gives (25600 + 12800 + 128) >> 8 = 150. Alpha must pass
    // through unchanged.
    GrayRow(row.data(), 7, 128);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Color32 c = original[i];
        const int lum = Luminance(c);
        EXPECT_EQ(row[i].r, (c.r * 128 + lum * 128 + 128) >> 8) << i;
        EXPECT_EQ(row[i].b, (c.b * 128 + lum * 128 + 128) >> 8) << i;
        EXPECT_EQ(row[i].a, c.a) << i;
    }
    // Out of range percentages are held to 0..256.
    std::vector<Color32> full = original;
    // Held to 256, the amount leaves no share for the original colour, so each channel becomes the
    // luminance exactly.
    GrayRow(full.data(), 7, 100000);
    EXPECT_EQ(full[0].r, Luminance(original[0]));
    EXPECT_EQ(full[0].g, Luminance(original[0]));
}

TEST(DownsampleTest, AveragesEachBlockAndCopiesAtTheSameSize) {
    const std::vector<Color32> src = {{0, 0, 0, 0}, {100, 0, 0, 255}, {200, 0, 0, 255}, {100, 0, 0, 255},
                                      {0, 0, 0, 0}, {0, 0, 0, 0},     {0, 0, 0, 0},     {40, 0, 0, 255}};
    // The left block has red 0 + 100 + 0 + 0, mean 25, and alpha (255 + 2) / 4 = 64. The right has
    // red 340 / 4 = 85 and alpha (765 + 2) / 4 = 191. Channels are averaged independently:
    // weighting by alpha would give the left block red 100.
    Color32 two[2];
    Downsample(src.data(), 4, 2, two, 2, 1);
    EXPECT_EQ(two[0], (Color32{25, 0, 0, 64}));
    EXPECT_EQ(two[1], (Color32{85, 0, 0, 191}));
    std::vector<Color32> same(src.size());
    Downsample(src.data(), 4, 2, same.data(), 4, 2);
    EXPECT_EQ(same, src);
}

struct DownsampleCase {
    const char* name;
    int srcWidth, srcHeight;
    int dstWidth, dstHeight;
};

class DownsampleSizes : public ::testing::TestWithParam<DownsampleCase> {};

// Each destination texel is the rounded mean of the source block it covers, whichever path
// (halving four texels at a time, any other ratio) and however many rows.
TEST_P(DownsampleSizes, EachTexelIsItsBlocksRoundedMean) {
    const DownsampleCase& c = GetParam();
    const std::vector<Color32> src = Noise(c.srcWidth, c.srcHeight, 11);
    std::vector<Color32> out(static_cast<std::size_t>(c.dstWidth) * static_cast<std::size_t>(c.dstHeight));
    Downsample(src.data(), c.srcWidth, c.srcHeight, out.data(), c.dstWidth, c.dstHeight);
    for (int y = 0; y < c.dstHeight; ++y) {
        // Integer bounds leave no gap between blocks: from 75 columns to 37, the last block covers
        // 72 to 74 and the others two columns each. When stretching, the bounds can coincide, and
        // max keeps one row: 2 rows spread over 5 are read as 0, 0, 0, 1, 1. Without it n would be
        // 0 and the mean would divide by zero.
        const int y0 = y * c.srcHeight / c.dstHeight, y1 = std::max(y0 + 1, (y + 1) * c.srcHeight / c.dstHeight);
        for (int x = 0; x < c.dstWidth; ++x) {
            const int x0 = x * c.srcWidth / c.dstWidth, x1 = std::max(x0 + 1, (x + 1) * c.srcWidth / c.dstWidth);
            int sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const Color32 t = src[static_cast<std::size_t>(sy * c.srcWidth + sx)];
                    sum[0] += t.r;
                    sum[1] += t.g;
                    sum[2] += t.b;
                    sum[3] += t.a;
                }
            }
            const int n = (x1 - x0) * (y1 - y0);
            // Adding half the count rounds to nearest: a sum of 6 over 4 texels gives (6 + 2) / 4
            // = 2.
            auto mean = [&](int v) { return static_cast<std::uint8_t>((v + n / 2) / n); };
            ASSERT_EQ(out[static_cast<std::size_t>(y * c.dstWidth + x)], (Color32{mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])}))
                << "at " << x << "," << y;
        }
    }
}

// The 6 to 3 case has fewer destination texels in a row than one step of four, and 75 to 37 just
// misses an exact half. The single texel case averages 63 texels, an odd count.
INSTANTIATE_TEST_SUITE_P(Sizes, DownsampleSizes,
                         ::testing::Values(DownsampleCase{"Halved", 74, 22, 37, 11}, DownsampleCase{"HalvedManyRows", 602, 406, 301, 203},
                                           DownsampleCase{"HalvedNarrow", 6, 4, 3, 2}, DownsampleCase{"OddSourceWidth", 75, 22, 37, 11},
                                           DownsampleCase{"Quartered", 80, 40, 20, 10}, DownsampleCase{"ToOneTexel", 9, 7, 1, 1},
                                           DownsampleCase{"Stretched", 3, 2, 7, 5}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
