/*
 * Runs the post-processing shaders on the CPU: RegisterShaders builds named shaders from lists of
 * passes, and a pass is a function that reads its inputs by property id and fills the
 * destination's texels. The effects address passes by index, so the order in those lists is part
 * of the contract. Work is split by rows. Where SSE2 is present, vector loops take whole groups of
 * texels and the scalar loops finish the row with the same arithmetic, so a texel's bytes do not
 * depend on which loop made it.
 */
#include "engine/postfx/PostFxShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/FramePool.h"
#include "engine/postfx/detail/ImageKernels.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture.h"

namespace Engine::PostFx {

namespace {

using detail::BlurKernel;

// Property ids looked up once, so that a pass does not search by name for each draw. The names
// have to match those the effects set on their materials.
struct Ids {
    int mainTex = Shader::PropertyToID("_MainTex");
    int parameter = Shader::PropertyToID("_Parameter");
    int glowParameters = Shader::PropertyToID("_GlowParameters");
    int origin = Shader::PropertyToID("_Origin");
    int outerColor = Shader::PropertyToID("_OuterColor");
    int innerColor = Shader::PropertyToID("_InnerColor");
    int gaussianTex = Shader::PropertyToID("_Gaussian_Tex");
    int firstGlowTex = Shader::PropertyToID("_FirstGlowTex");
    int secondGlowTex = Shader::PropertyToID("_SecondGlowTex");
    int innerGlowTex = Shader::PropertyToID("_InnerGlowTex");
    int pureColor = Shader::PropertyToID("_PureColor_Color");
    int backgroundColor = Shader::PropertyToID("_Background_Color");
    int activePureColor = Shader::PropertyToID("_Active_PureColor");
    int brightnessColor = Shader::PropertyToID("_Brightness_Color");
    int percent = Shader::PropertyToID("_percent");
    int bloomTex = Shader::PropertyToID("_BloomTex");
    int bloomSettings = Shader::PropertyToID("_Bloom_Settings");
    int threshold = Shader::PropertyToID("_Threshold");
    int autoExposure = Shader::PropertyToID("_AutoExposure");
};

// A function-local static is built on the first call, and the language makes that first call
// thread-proof. RegisterShaders makes it before the passes are registered.
const Ids& ids() {
    static const Ids value;
    return value;
}

// Texels of `texture` at the destination's size: the texture's own rows when the sizes agree, a
// box-filtered (or stretched) copy otherwise.
class Resized {
public:
    Resized(const Texture& texture, int width, int height) {
        // Equal sizes need no copy, but texels then points into the texture, which has to outlive
        // this object.
        if (texture.width() == width && texture.height() == height) {
            texels = texture.data();
            return;
        }
        copy.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        detail::Downsample(texture.data(), texture.width(), texture.height(), copy.data(), width, height);
        texels = copy.data();
    }
    const Color32* row(int y, int width) const { return texels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }

private:
    std::vector<Color32> copy;
    const Color32* texels = nullptr;
};

// Bilinear rows of a texture stretched over the destination: the same weights and bytes as
// Texture::SampleBilinear at each destination pixel centre (edges clamped), with the column
// weights worked out once per pass instead of once per pixel. Rows may be asked for from any
// thread at once.
class Stretcher {
public:
    // Works out which two texture columns, and in what proportion, make up each destination
    // column. Row and AlphaRow then just read these tables, which is what lets several threads
    // share one object.
    Stretcher(const Texture& texture, int width, int height) : texture(texture), width(width), height(height) {
        same = texture.width() == width && texture.height() == height;
        // The tables stay empty here: Row and AlphaRow answer from the texture's own texels before
        // they would look at them.
        if (same) {
            return;
        }
        columns.resize(static_cast<std::size_t>(width));
        // Eight entries a column: the first width * 4 hold the left texel's weight, the rest the
        // right one's. Column x starts at x * 4 in the first half and at (width + x) * 4 in the
        // second.
        weights.resize(static_cast<std::size_t>(width) * 8);
        for (int x = 0; x < width; ++x) {
            const Weight w = WeightAt((static_cast<float>(x) + 0.5f) / static_cast<float>(width), texture.width());
            columns[static_cast<std::size_t>(x)] = w;
            // Each texel's two weights four times over, as the vector loop multiplies them.
            std::fill_n(weights.begin() + static_cast<std::ptrdiff_t>(x) * 4, 4, static_cast<std::uint16_t>(256 - w.weight));
            std::fill_n(weights.begin() + static_cast<std::ptrdiff_t>(width + x) * 4, 4, static_cast<std::uint16_t>(w.weight));
        }
        // Twice the width (a picture blurred at half size) puts every texel a quarter of the way
        // between two: weights 3/4 and 1/4 that need neither a table nor a gather.
        const int tw = texture.width();
        doubled = width == 2 * tw;
        // The pattern is checked against the computed weights, not assumed, so the shortcut is
        // taken just where it gives the same bytes. For 4 texels stretched to 8, column 2 lies at
        // 0.75, giving texels 0 and 1 with weight 192, and column 3 at 1.25, giving texels 1 and 2
        // with weight 64. Columns at the edges name the same texel twice.
        for (int x = 0; x < width && doubled; ++x) {
            const int k = x / 2;
            const Weight expected = x % 2 == 0 ? Weight{std::max(k - 1, 0), k, 192} : Weight{k, std::min(k + 1, tw - 1), 64};
            const Weight& c = columns[static_cast<std::size_t>(x)];
            doubled = c.first == expected.first && c.second == expected.second && c.weight == expected.weight;
        }
    }

    // The texture's own row when the sizes agree (out untouched), else `out` filled.
    const Color32* Row(int y, Color32* out) const {
        // A caller has to use the returned pointer, not its own buffer, since out is not written
        // in this case.
        if (same) {
            return texture.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        }
        const std::uint16_t* v = BlendRows(y, 4);
        int x = 0;
#if defined(__SSE2__)
        if (doubled) {
            // The shortcut stops short of the right edge and returns the first column it has not
            // written; the loops below carry on from there.
            x = DoubledRow(v, out);
        }
        const std::uint16_t* keep = weights.data();
        const std::uint16_t* take = weights.data() + static_cast<std::size_t>(width) * 4;
        const __m128i half = _mm_set1_epi32(32768);
        // Two texels' channels as 32-bit sums: left * (256 - w) + right * w, rounded, >> 16.
        auto two = [&](int at) {
            // Gathers the left neighbours of two destination texels in one register and the right
            // neighbours in another, four 16-bit channels each. They are loaded one by one because
            // the two columns may refer to texels anywhere in the row.
            const Weight& c0 = columns[static_cast<std::size_t>(at)];
            const Weight& c1 = columns[static_cast<std::size_t>(at) + 1];
            const __m128i l = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c0.first * 4)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c1.first * 4)));
            const __m128i r = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c0.second * 4)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c1.second * 4)));
            const __m128i ix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + static_cast<std::size_t>(at) * 4));
            const __m128i wx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(take + static_cast<std::size_t>(at) * 4));
            // SSE2 multiplies 16-bit values into separate low and high halves, and interleaving
            // those gives the 32-bit products. Row weights and column weights each add up to 256,
            // so a full channel sums to 255 * 65536, which fits and comes back as 255 after the
            // shift by 16.
            const __m128i lLow = _mm_mullo_epi16(l, ix), lHigh = _mm_mulhi_epu16(l, ix);
            const __m128i rLow = _mm_mullo_epi16(r, wx), rHigh = _mm_mulhi_epu16(r, wx);
            const __m128i first = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lLow, lHigh), _mm_unpacklo_epi16(rLow, rHigh)), half);
            const __m128i second = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lLow, lHigh), _mm_unpackhi_epi16(rLow, rHigh)), half);
            return _mm_packs_epi32(_mm_srli_epi32(first, 16), _mm_srli_epi32(second, 16));
        };
        // Stops while four whole texels remain; the last one to three go through Generic.
        for (; x + 4 <= width; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(two(x), two(x + 2)));
        }
#endif
        for (; x < width; ++x) {
            out[x] = Generic(v, x);
        }
        return out;
    }

    // Only the alpha of Row's texels, one 16-bit value each.
    void AlphaRow(int y, std::uint16_t* out) const {
        // At equal sizes the alpha is just widened to 16 bits, so callers get the same layout
        // either way.
        if (same) {
            const Color32* row = texture.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                out[x] = row[x].a;
            }
            return;
        }
        // With one channel the blended row has one value a texel, so columns index it directly,
        // without the factor 4 that Row needs.
        const std::uint16_t* v = BlendRows(y, 1);
        int x = 0;
#if defined(__SSE2__)
        if (doubled) {
            x = DoubledAlpha(v, out);
        }
#endif
        for (; x < width; ++x) {
            const Weight& c = columns[static_cast<std::size_t>(x)];
            const std::uint32_t wx = static_cast<std::uint32_t>(c.weight), ix = 256 - wx;
            out[x] = static_cast<std::uint16_t>((v[c.first] * ix + v[c.second] * wx + 32768) >> 16);
        }
    }

private:
    struct Weight {
        int first = 0;
        int second = 0;
        int weight = 0;
    };
    // Finds the two texels around a position given as a fraction of the size, and the right one's
    // share in 1/256 steps. Texel centres lie at half coordinates, hence the - 0.5: the middle of
    // a 2-texel row gives 0.5, so texels 0 and 1 with weight 128. The weight can round up to 256,
    // which leaves the left texel a share of 0.
    static Weight WeightAt(float coordinate, int size) {
        const float f = coordinate * static_cast<float>(size) - 0.5f;
        const int truncated = static_cast<int>(f);
        // The cast rounds towards zero, so a negative position needs one less to get its floor:
        // -0.25 gives base -1 and weight 192. Both neighbours are then clamped to texel 0, and the
        // edge texel comes out unchanged.
        const int base = f < static_cast<float>(truncated) ? truncated - 1 : truncated;
        const int weight = static_cast<int>((f - static_cast<float>(base)) * 256.0f + 0.5f);
        return {std::clamp(base, 0, size - 1), std::clamp(base + 1, 0, size - 1), weight};
    }

    // The two texture rows around destination row y blended exactly (a byte times a weight of
    // 256 at most fits 16 bits), so the columns round once at the end: the same sum as blending
    // columns first. All four channels, or (channels 1) alpha alone.
    const std::uint16_t* BlendRows(int y, int channels) const {
        // The row weights follow the same rule as the columns, but are worked out per call because
        // a row is blended once for the whole width.
        const Weight row = WeightAt((static_cast<float>(y) + 0.5f) / static_cast<float>(height), texture.height());
        const std::size_t tw = static_cast<std::size_t>(texture.width());
        const auto* a = reinterpret_cast<const std::uint8_t*>(texture.data() + static_cast<std::size_t>(row.first) * tw);
        const auto* b = reinterpret_cast<const std::uint8_t*>(texture.data() + static_cast<std::size_t>(row.second) * tw);
        const int wy = row.weight, iy = 256 - wy;
        // One per thread, kept: rows are asked for from the frame pool's threads.
        thread_local std::vector<std::uint16_t> blended;
        // The buffer is shared by every Stretcher on the thread, so the returned pointer holds
        // good just until the next BlendRows there. Row and AlphaRow use it up before they return,
        // which lets the uber pass stretch several layers in turn.
        blended.resize(tw * 4);
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // The two weights add up to 256, so a sum is at most 255 * 256 = 65280. It fits an
        // unsigned 16-bit lane, and keeping the low half of each product loses nothing.
        const __m128i top = _mm_set1_epi16(static_cast<short>(iy));
        const __m128i bottom = _mm_set1_epi16(static_cast<short>(wy));
#endif
        if (channels == 1) {
#if defined(__SSE2__)
            auto alphas = [](const std::uint8_t* at) {
                // Alpha is the top byte of a texel read as a 32-bit integer, so the shift leaves
                // it alone in its lane; eight of them are then packed into 16-bit lanes.
                const __m128i p = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), 24);
                const __m128i q = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), 24);
                return _mm_packs_epi32(p, q);
            };
            for (; i + 8 <= tw; i += 8) {
                const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(alphas(a + i * 4), top), _mm_mullo_epi16(alphas(b + i * 4), bottom));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(blended.data() + i), sum);
            }
#endif
            // Handles the texels after the last group of eight, or the whole row without SSE2.
            for (; i < tw; ++i) {
                blended[i] = static_cast<std::uint16_t>(a[i * 4 + 3] * iy + b[i * 4 + 3] * wy);
            }
            return blended.data();
        }
#if defined(__SSE2__)
        // Sixteen bytes are four texels. Bytes are widened to 16 bits before the multiplication,
        // and the two halves are stored one after the other to keep the channel order.
        for (; i + 16 <= tw * 4; i += 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), top),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), bottom));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), top),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), bottom));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blended.data() + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blended.data() + i + 8), hi);
        }
#endif
        for (; i < tw * 4; ++i) {
            blended[i] = static_cast<std::uint16_t>(a[i] * iy + b[i] * wy);
        }
        return blended.data();
    }

#if defined(__SSE2__)
    // Texels 2k and 2k + 1 from blended texels k - 1, k and k + 1: (a * 64 + b * 192 + 32768) >> 16
    // is (a + 3b + 512) >> 10. From the second texel on, four at a time; returns where the
    // general loop takes over.
    static __m128i Quarter(__m128i near, __m128i far) {
        // Three times near is made by adding, as SSE2 has no 32-bit low multiplication. With near
        // 65280 and far 0 the result is (195840 + 512) >> 10 = 191, the same as 65280 * 192
        // rounded and shifted by 16.
        const __m128i three = _mm_add_epi32(_mm_add_epi32(near, near), near);
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(three, far), _mm_set1_epi32(512)), 10);
    }

    int DoubledRow(const std::uint16_t* v, Color32* out) const {
        const __m128i zero = _mm_setzero_si128();
        const int tw = texture.width();
        // Starts at 1 because a step reads texel k - 1.
        int k = 1;
        // A step also reads texel k + 2, hence the bound. With 8 texels, k takes 1, 3 and 5 and
        // fills destination texels 2 to 13; the return value 14 leaves the last two to the general
        // loops.
        for (; k + 2 < tw; k += 2) {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + static_cast<std::size_t>(k - 1) * 4));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + static_cast<std::size_t>(k + 1) * 4));
            // t0 to t3 are texels k - 1 to k + 2, widened to 32 bits with zeros because the
            // blended values can exceed the signed 16-bit range.
            const __m128i t0 = _mm_unpacklo_epi16(before, zero), t1 = _mm_unpackhi_epi16(before, zero);
            const __m128i t2 = _mm_unpacklo_epi16(after, zero), t3 = _mm_unpackhi_epi16(after, zero);
            // Texels 2k and 2k + 1 both lie nearest to k, leaning left and then right; the next
            // two do the same around k + 1.
            const __m128i first = _mm_packs_epi32(Quarter(t1, t0), Quarter(t1, t2));
            const __m128i second = _mm_packs_epi32(Quarter(t2, t1), Quarter(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packus_epi16(first, second));
        }
        // Texels 0 and 1 in the general loop, then the vector loop's, then the tail.
        for (int x = 0; x < 2; ++x) {
            out[x] = Generic(v, x);
        }
        return 2 * k;
    }

    // The one-channel form of DoubledRow: four source alphas make eight destination values a step.
    int DoubledAlpha(const std::uint16_t* v, std::uint16_t* out) const {
        const __m128i zero = _mm_setzero_si128();
        const int tw = texture.width();
        int k = 1;
        // The last load reads texels k + 1 to k + 4, so k + 4 has to lie inside the row.
        for (; k + 4 < tw; k += 4) {
            auto load = [&](int at) {
                return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + at)), zero);
            };
            const __m128i before = load(k - 1), here = load(k), after = load(k + 1);
            const __m128i even = _mm_packs_epi32(Quarter(here, before), zero);
            const __m128i odd = _mm_packs_epi32(Quarter(here, after), zero);
            // The even and odd results each sit in the low four lanes, and interleaving them puts
            // the destination values in order.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi16(even, odd));
        }
        // Columns 0 and 1 lie before the first vector step, and their left neighbour may be the
        // clamped edge, so they use the tables.
        for (int x = 0; x < 2; ++x) {
            const Weight& c = columns[static_cast<std::size_t>(x)];
            const std::uint32_t wx = static_cast<std::uint32_t>(c.weight), ix = 256 - wx;
            out[x] = static_cast<std::uint16_t>((v[c.first] * ix + v[c.second] * wx + 32768) >> 16);
        }
        return 2 * k;
    }
#endif

    // One texel by the column tables. This is the reference the vector loops have to match: both
    // rounding and shift are the same as theirs.
    Color32 Generic(const std::uint16_t* v, int x) const {
        const Weight& c = columns[static_cast<std::size_t>(x)];
        const std::uint32_t wx = static_cast<std::uint32_t>(c.weight), ix = 256 - wx;
        const std::uint16_t* l = v + static_cast<std::size_t>(c.first) * 4;
        const std::uint16_t* r = v + static_cast<std::size_t>(c.second) * 4;
        return {static_cast<std::uint8_t>((l[0] * ix + r[0] * wx + 32768) >> 16),
                static_cast<std::uint8_t>((l[1] * ix + r[1] * wx + 32768) >> 16),
                static_cast<std::uint8_t>((l[2] * ix + r[2] * wx + 32768) >> 16),
                static_cast<std::uint8_t>((l[3] * ix + r[3] * wx + 32768) >> 16)};
    }

    // Held by reference, so the texture has to outlive the object and keep its texels unchanged
    // while rows are read.
    const Texture& texture;
    int width;
    int height;
    bool same = false;
    bool doubled = false;
    std::vector<Weight> columns;
    // 256 - weight for every column, then weight, each repeated for the four channels.
    std::vector<std::uint16_t> weights;
};

// Gives null for an input that is absent or has no pixels; the passes then return without writing
// to the destination.
const Texture* Source(const ShaderInputs& inputs) {
    const Texture* source = inputs.GetTexture(ids().mainTex);
    return source != nullptr && source->HasPixels() ? source : nullptr;
}

BlitProgram DownsamplePass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        if (const Texture* source = Source(inputs)) {
            detail::Downsample(source->data(), source->width(), source->height(), destination.data(),
                               destination.width(), destination.height());
        }
    };
}

// Builds one direction of the separable blur. The values are captured by copy because the returned
// function is called long after this one has ended.
BlitProgram BlurPass(BlurKernel kernel, bool vertical, int parameterId) {
    return [=](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        // Brings the source to the destination's size before blurring, so the taps count
        // destination texels. In BlurDown the sizes already agree and nothing is copied.
        const Resized input(*source, w, h);
        const float spread = inputs.GetVector(parameterId).x;
        // Just x of the vector is the spread. The taps are made for the length of the axis being
        // blurred, so the height goes with the vertical pass and the width with the horizontal
        // one.
        const std::vector<detail::Tap> taps = detail::BlurTaps(kernel, spread, vertical ? h : w);
        if (vertical) {
            // Row 0 points at the start of the whole picture, whose rows lie one after another.
            detail::ConvolveColumns(input.row(0, w), destination.data(), w, h, taps);
        } else {
            detail::ConvolveRows(input.row(0, w), destination.data(), w, h, taps);
        }
    };
}

// round(x / 255) for x in [0, 65535].
inline int Div255(int x) {
    // Avoids a division: 65025 becomes 65153, then (65153 + 254) >> 8 = 255, and 127 gives 0 where
    // 128 gives 1.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Rounded and held to 0..255, as Color32 converts.
inline std::uint8_t ToByte(float v) {
    return Color32(Color{v, 0, 0, 0}).r;
}

// Multiplies by the reciprocal, as OverFour does, instead of dividing: the two ways can differ in
// the last bit, and Over and OverFour have to agree.
inline float Unit(std::uint8_t v) {
    return static_cast<float>(v) * (1.0f / 255.0f);
}

// The glow's alpha at each pixel from the blurred shapes (the source) and the sharp ones.
BlitProgram GlowComposePass(bool inner) {
    // For an outer glow the result is strong where the blurred shape reaches but the sharp one
    // does not; for an inner glow it is strong inside the shape where the blurred alpha has
    // dropped. The colour is constant and just the alpha varies.
    return [=](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* blurred = Source(inputs);
        const Texture* origin = inputs.GetTexture(ids().origin);
        if (blurred == nullptr || origin == nullptr || !origin->HasPixels()) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        const Color color = inputs.GetColor(inner ? ids().innerColor : ids().outerColor);
        // The y component is free for this because GlowComponent rewrites the vector after the
        // blur passes have run.
        const float enhance = inputs.GetVector(ids().glowParameters).y;
        const Resized sharp(*origin, w, h);
        const Color32 tint(Color{color.r, color.g, color.b, 1.0f});
        // Integer weights: enhance in 1/256 steps (held where the products stay in 32 bits; a NaN
        // one, a script's 0/0, glows nothing), the glow colour's alpha in bytes.
        const int enhance256 = std::isnan(enhance) ? 0 : static_cast<int>(std::clamp(enhance, 0.0f, 4096.0f) * 256.0f + 0.5f);
        const int colorAlpha = ToByte(color.a);
        // From 65535 on, any alpha above 0 is at full strength already: the same bytes in 16 bits.
        const int enhance16 = std::min(enhance256, 65535);
        // Scales the alpha by enhance and holds it to 255. An enhance of 2 is 512 in 1/256 steps:
        // an outer alpha of 100 gives (51200 + 128) >> 8 = 200, and 200 is held at 255. The inner
        // glow inverts the alpha first.
        auto strengthOf = [&](int spreadAlpha) {
            return std::min(255, static_cast<int>(((inner ? 255 - spreadAlpha : spreadAlpha) * static_cast<std::int64_t>(enhance16) + 128) >> 8));
        };
        const Stretcher stretch(*blurred, w, h);
        detail::ForRows(h, w, [&](int begin, int end) {
            // Allocated inside the row callback, so concurrent ranges do not share a scratch row.
            std::vector<std::uint16_t> soft(static_cast<std::size_t>(w));
            for (int y = begin; y < end; ++y) {
                stretch.AlphaRow(y, soft.data());
                const Color32* shape = sharp.row(y, w);
                Color32* out = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                int x = 0;
#if defined(__SSE2__)
                // Products of two bytes and their rounded /255 stay within 16 bits.
                const __m128i zero = _mm_setzero_si128();
                const __m128i full = _mm_set1_epi16(255);
                const __m128i half = _mm_set1_epi16(128);
                const __m128i half32 = _mm_set1_epi32(128);
                // A value above 32767 turns negative in the cast but keeps its bits, and the
                // unsigned high multiplication below reads them as intended.
                const __m128i enhanceVector = _mm_set1_epi16(static_cast<short>(enhance16));
                const __m128i alphaOfColor = _mm_set1_epi16(static_cast<short>(colorAlpha));
                const __m128i rgb = _mm_set1_epi32(static_cast<int>(tint.r | (tint.g << 8) | (tint.b << 16)));
                auto div255 = [&](__m128i v) {
                    v = _mm_add_epi16(v, half);
                    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
                };
                for (; x + 8 <= w; x += 8) {
                    const __m128i p = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shape + x)), 24);
                    const __m128i q = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shape + x + 4)), 24);
                    __m128i coverage = _mm_packs_epi32(p, q);
                    __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i*>(soft.data() + x));
                    if (inner) {
                        // One of the two factors is inverted: the inner glow measures how far the
                        // blurred shape has faded, the outer one how much the sharp shape leaves
                        // free.
                        spread = _mm_sub_epi16(full, spread);
                    } else {
                        coverage = _mm_sub_epi16(full, coverage);
                    }
                    // (spread * enhance + 128) >> 8 in 32 bits, held to 255.
                    const __m128i low = _mm_mullo_epi16(spread, enhanceVector);
                    const __m128i high = _mm_mulhi_epu16(spread, enhanceVector);
                    const __m128i s0 = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half32), 8);
                    const __m128i s1 = _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half32), 8);
                    // The pack saturates at 32767 while s0 and s1 can reach 65279. That does no
                    // harm, as anything over 255 is cut to 255 right after.
                    const __m128i s = _mm_min_epi16(_mm_packs_epi32(s0, s1), full);
                    // Strength times coverage, then times the colour's alpha, each brought back to
                    // a byte before the next product so that it stays within 16 bits.
                    const __m128i alpha = div255(_mm_mullo_epi16(div255(_mm_mullo_epi16(s, coverage)), alphaOfColor));
                    // The eight alphas are widened to 32 bits and moved to the top byte, above the
                    // constant red, green and blue.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                                     _mm_or_si128(rgb, _mm_slli_epi32(_mm_unpacklo_epi16(alpha, zero), 24)));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4),
                                     _mm_or_si128(rgb, _mm_slli_epi32(_mm_unpackhi_epi16(alpha, zero), 24)));
                }
#endif
                for (; x < w; ++x) {
                    const int shapeAlpha = shape[x].a;
                    const int coverage = inner ? shapeAlpha : 255 - shapeAlpha;
                    Color32 c = tint;
                    // The same two steps for one texel. For an outer glow with strength 200 over a
                    // shape alpha of 55, coverage is 200 and 40000 / 255 rounds to 157; a colour
                    // alpha of 128 then gives 79. A fully opaque shape has coverage 0 and gets no
                    // outer glow.
                    c.a = static_cast<std::uint8_t>(Div255(Div255(strengthOf(soft[static_cast<std::size_t>(x)]) * coverage) * colorAlpha));
                    out[x] = c;
                }
            }
        });
    };
}

BlitProgram BloomPrefilterPass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        const Resized input(*source, w, h);
        // BloomComponent puts the threshold in x and the soft knee, as a share of the threshold,
        // in y.
        const Vector4 threshold = inputs.GetVector(ids().threshold);
        const Texture* exposureTexture = inputs.GetTexture(ids().autoExposure);
        // The exposure is the red of the first texel alone, so it scales the whole picture evenly
        // and lies between 0 and 1.
        const float exposure =
            exposureTexture != nullptr && exposureTexture->HasPixels() ? Unit(exposureTexture->data()[0].r) : 1.0f;
        // The floor keeps the division by 4 * knee defined when the threshold or the knee setting
        // is 0.
        const float knee = std::max(threshold.x * threshold.y, 1e-5f);
        detail::ForRows(h, w, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const Color32* in = input.row(y, w);
                Color32* out = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                for (int x = 0; x < w; ++x) {
                    const float r = Unit(in[x].r) * exposure, g = Unit(in[x].g) * exposure, b = Unit(in[x].b) * exposure;
                    const float brightness = std::max({r, g, b});
                    // A soft knee below the threshold, then everything above it.
                    float soft = std::clamp(brightness - threshold.x + knee, 0.0f, 2.0f * knee);
                    // A parabola that leaves 0 at threshold - knee and meets the straight line at
                    // threshold + knee. With threshold 0.8 and knee 0.4, a brightness of 0.8 gives
                    // 0.4 * 0.4 / 1.6 = 0.1 instead of 0.
                    soft = soft * soft / (4.0f * knee);
                    // The kept brightness becomes a factor for all three channels, which preserves
                    // their ratios: 0.1 of 0.8 is 0.125, so (0.8, 0.4, 0) turns into (0.1, 0.05,
                    // 0). The floor of the divisor covers black pixels.
                    const float contribution = std::max(soft, brightness - threshold.x) / std::max(brightness, 1e-5f);
                    out[x] = Color32(Color{r * contribution, g * contribution, b * contribution, 1.0f});
                }
            }
        });
    };
}

// Puts a layer beneath the pixel c, with colours that are not premultiplied by alpha. The pixel
// keeps its full weight and the layer shows through what its alpha leaves open.
void Over(Color32& c, Color32 under) {
    // Most pixels are opaque pictures or have no glow under them.
    if (c.a == 255 || under.a == 0) {
        return;
    }
    const float a = Unit(c.a), b = Unit(under.a);
    const float outA = a + b * (1.0f - a);
    if (outA <= 0.0f) {
        c = {};
        return;
    }
    auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
        // The division by outA undoes the alpha weighting of the sum. A pixel of alpha 0 over a
        // glow therefore takes the glow's colour and alpha unchanged.
        return ToByte((Unit(top) * a + Unit(bottom) * b * (1.0f - a)) / outA);
    };
    c = {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), ToByte(outA)};
}

#if defined(__SSE2__)
// Over for four texels, with the same float operations in the same order as Over, so the same
// bytes; texels Over leaves alone are kept.
void OverFour(Color32* row, const Color32* layer) {
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer));
    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128 unit = _mm_set1_ps(1.0f / 255.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    // Shifts the wanted channel to the low byte of each lane and scales it to 0..1: 0, 8 and 16
    // are red, green and blue, 24 is alpha.
    auto channel = [&](__m128i texels, int shift) {
        return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, shift), byte)), unit);
    };
    auto toByte = [&](__m128 v) {
        // Held to 0..1 first, then scaled, with 0.5 added so that the truncating conversion rounds
        // to the nearest byte.
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), one);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    };
    const __m128 a = channel(top, 24), b = channel(bottom, 24);
    const __m128 rest = _mm_sub_ps(one, a);
    const __m128 outA = _mm_add_ps(a, _mm_mul_ps(b, rest));
    auto mix = [&](int shift) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(channel(top, shift), a), _mm_mul_ps(_mm_mul_ps(channel(bottom, shift), b), rest));
        // Where both alphas are 0 this divides 0 by 0. Such a lane has nothing under it, so the
        // keep mask below discards its result.
        return _mm_slli_epi32(toByte(_mm_div_ps(sum, outA)), shift);
    };
    const __m128i blended = _mm_or_si128(_mm_or_si128(mix(0), mix(8)), _mm_or_si128(mix(16), _mm_slli_epi32(toByte(outA), 24)));
    // Opaque on top or nothing under: kept. Otherwise outA > 0, so Over's cleared case cannot arise.
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(top, alphaMask), alphaMask),
                                      _mm_cmpeq_epi32(_mm_and_si128(bottom, alphaMask), _mm_setzero_si128()));
    // SSE2 has no blend instruction, so the choice is made with masks: the original texel where
    // keep is all ones, the blended one where it is all zeros.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_or_si128(_mm_and_si128(keep, top), _mm_andnot_si128(keep, blended)));
}
#endif

// Composes the final picture a row at a time, in a fixed order: the picture or its blurred form,
// bloom added, colours adjusted, outer glows beneath, inner glow on top, gray last. The order
// matters, since the outer glows go by the alpha that bloom may have raised, and they are not
// recoloured by the colour step.
BlitProgram UberPass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const Ids& id = ids();
        const int w = destination.width(), h = destination.height();
        // A layer counts when its keyword is on and its texture has pixels, so an effect that
        // enabled its keyword but made no picture is passed over.
        auto texture = [&](const char* keyword, int property) -> const Texture* {
            if (!inputs.IsKeywordEnabled(keyword)) {
                return nullptr;
            }
            const Texture* t = inputs.GetTexture(property);
            return t != nullptr && t->HasPixels() ? t : nullptr;
        };
        const Texture* base = texture(Keywords::gaussianBlur, id.gaussianTex);
        const Texture* bloom = texture(Keywords::bloom, id.bloomTex);
        const Texture* outerGlows[2] = {texture(Keywords::firstOuterGlow, id.firstGlowTex),
                                        texture(Keywords::secondOuterGlow, id.secondGlowTex)};
        const Texture* inner = texture(Keywords::innerGlow, id.innerGlowTex);
        const bool enhance = inputs.IsKeywordEnabled(Keywords::colorEnhance);
        const bool gray = inputs.IsKeywordEnabled(Keywords::grayEffect);
        const float bloomIntensity = inputs.GetVector(id.bloomSettings).x;
        const bool pure = inputs.GetFloat(id.activePureColor) > 0.5f;
        const Color pureColor = inputs.GetColor(id.pureColor);
        const Color background = inputs.GetColor(id.backgroundColor);
        const Color brightness = inputs.GetColor(id.brightnessColor);
        // 256 steps rather than 255, so that a full percentage is exactly 256: 0.5 gives 128.
        const int percent256 =
            static_cast<int>(std::lround(std::clamp(inputs.GetFloat(id.percent), 0.0f, 1.0f) * 256.0f));

        // The blurred picture takes the place of the source, and is stretched back up if it was
        // made smaller.
        const Stretcher picture(base != nullptr ? *base : *source, w, h);
        // Optional because a Stretcher cannot exist without a texture. They are filled before the
        // rows are handed out, and the row callbacks just read them.
        std::optional<Stretcher> bloomRows, innerRows, outerRows[2];
        if (bloom != nullptr) {
            bloomRows.emplace(*bloom, w, h);
        }
        if (inner != nullptr) {
            innerRows.emplace(*inner, w, h);
        }
        for (int i = 0; i < 2; ++i) {
            if (outerGlows[i] != nullptr) {
                outerRows[i].emplace(*outerGlows[i], w, h);
            }
        }
        detail::ForRows(h, w, [&](int begin, int end) {
            // One scratch row for each range of rows, reused by the layers in turn: a layer is
            // fully applied before the next overwrites it.
            std::vector<Color32> layerRow(static_cast<std::size_t>(w));
            Color32* const layerData = layerRow.data();
            for (int y = begin; y < end; ++y) {
                Color32* row = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                // Row writes straight into the destination when it has to stretch; at equal sizes
                // it returns the texture's own row, which still has to be copied.
                if (const Color32* same = picture.Row(y, row); same != row) {
                    std::memcpy(row, same, static_cast<std::size_t>(w) * sizeof(Color32));
                }
                if (bloomRows) {
                    const Color32* layer = bloomRows->Row(y, layerData);
                    for (int x = 0; x < w; ++x) {
                        Color32& c = row[x];
                        const Color32 add = layer[x];
                        // Additive light, saturating at white: 200 plus 100 at intensity 0.5 gives
                        // 250, and at intensity 1 it is held at 255.
                        c.r = ToByte(Unit(c.r) + Unit(add.r) * bloomIntensity);
                        c.g = ToByte(Unit(c.g) + Unit(add.g) * bloomIntensity);
                        c.b = ToByte(Unit(c.b) + Unit(add.b) * bloomIntensity);
                        // Light spilling over a cleared background covers it as much as it shines.
                        c.a = ToByte(Unit(c.a) + Unit(std::max({add.r, add.g, add.b})) * bloomIntensity);
                    }
                }
                if (enhance) {
                    for (int x = 0; x < w; ++x) {
                        Color32& c = row[x];
                        float r = Unit(c.r), g = Unit(c.g), b = Unit(c.b);
                        if (pure) {
                            // Shapes take the pure colour; the cleared background keeps its own.
                            const float a = Unit(c.a);
                            // Mixes from the background colour to the pure one by the picture's
                            // alpha. The picture's own colours drop out, and just its shape
                            // remains.
                            r = background.r + (pureColor.r - background.r) * a;
                            g = background.g + (pureColor.g - background.g) * a;
                            b = background.b + (pureColor.b - background.b) * a;
                        }
                        // The alpha of this colour is the multiplier and its red, green and blue
                        // are offsets, as ColorEnhanceComponent packs them. The pixel's alpha is
                        // left alone for the glows that follow.
                        c.r = ToByte(r * brightness.a + brightness.r);
                        c.g = ToByte(g * brightness.a + brightness.g);
                        c.b = ToByte(b * brightness.a + brightness.b);
                    }
                }
                // Over slides a layer beneath what is already there, so the second outer glow ends
                // up beneath the first.
                for (const std::optional<Stretcher>& glow : outerRows) {
                    if (glow) {
                        const Color32* layer = glow->Row(y, layerData);
                        int x = 0;
#if defined(__SSE2__)
                        // Opaque picture or no glow under it, four texels at a time.
                        const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
                        const __m128i zero = _mm_setzero_si128();
                        for (; x + 4 <= w; x += 4) {
                            const __m128i top = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), alphaMask);
                            const __m128i under = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + x)), alphaMask);
                            const __m128i untouched = _mm_or_si128(_mm_cmpeq_epi32(top, alphaMask), _mm_cmpeq_epi32(under, zero));
                            // All sixteen mask bytes set means none of the four texels would
                            // change, and the costly float blend is skipped. In a mixed group
                            // OverFour keeps the unaffected texels itself.
                            if (_mm_movemask_epi8(untouched) != 0xffff) {
                                OverFour(row + x, layer + x);
                            }
                        }
#endif
                        for (; x < w; ++x) {
                            Over(row[x], layer[x]);
                        }
                    }
                }
                if (innerRows) {
                    const Color32* layer = innerRows->Row(y, layerData);
                    for (int x = 0; x < w; ++x) {
                        Color32& c = row[x];
                        const Color32 g = layer[x];
                        const int a = g.a;
                        // An ordinary mix by the glow's alpha, rounded by the added 127: 100 under
                        // a glow of 200 with alpha 51 gives (20400 + 10200 + 127) / 255 = 120. The
                        // pixel's alpha does not change.
                        c.r = static_cast<std::uint8_t>((c.r * (255 - a) + g.r * a + 127) / 255);
                        c.g = static_cast<std::uint8_t>((c.g * (255 - a) + g.g * a + 127) / 255);
                        c.b = static_cast<std::uint8_t>((c.b * (255 - a) + g.b * a + 127) / 255);
                    }
                }
                // Last, so that bloom and glows turn gray with the picture.
                if (gray) {
                    detail::GrayRow(row, w, percent256);
                }
            }
        });
    };
}

ShaderPass Pass(const char* name, BlitProgram program) {
    ShaderPass pass;
    pass.name = name;
    pass.blend = BlendState::Opaque();
    pass.blit = std::move(program);
    return pass;
}

ShaderDefinition Definition(const char* name, std::vector<ShaderPass> passes) {
    ShaderDefinition definition;
    definition.name = name;
    definition.passes = std::move(passes);
    return definition;
}

}  // namespace

void RegisterShaders() {
    // The initialiser of a local static runs once, so enabling further effects registers nothing
    // again.
    static const bool registered = [] {
        // The pool's threads start here, with the first effect enabled, not inside a frame.
        (void)FramePool::Shared();
        const Ids& id = ids();
        Shader::Register(Definition(ShaderNames::uber, {Pass("Uber", UberPass())}));
        // The positions are the indexes the effects use: 0 reduces, 1 and 2 are the standard blur,
        // 3 and 4 the Sgx one, which BlurDown reaches with a pass offset of 2. Inserting a pass
        // would shift them.
        Shader::Register(Definition(ShaderNames::fastBlur,
                                    {Pass("Downsample", DownsamplePass()),
                                     Pass("BlurVertical", BlurPass(BlurKernel::Standard, true, id.parameter)),
                                     Pass("BlurHorizontal", BlurPass(BlurKernel::Standard, false, id.parameter)),
                                     Pass("BlurVerticalSgx", BlurPass(BlurKernel::Sgx, true, id.parameter)),
                                     Pass("BlurHorizontalSgx", BlurPass(BlurKernel::Sgx, false, id.parameter))}));
        // Both glow shaders start with the same three passes as the fast blur, so BlurDown and
        // Reduce work with them too, but they take the spread from their own property. Index 3 is
        // the composition that GlowComponent draws last.
        for (bool inner : {false, true}) {
            Shader::Register(Definition(inner ? ShaderNames::innerGlow : ShaderNames::outerGlow,
                                        {Pass("Downsample", DownsamplePass()),
                                         Pass("BlurVertical", BlurPass(BlurKernel::Standard, true, id.glowParameters)),
                                         Pass("BlurHorizontal", BlurPass(BlurKernel::Standard, false, id.glowParameters)),
                                         Pass("Glow", GlowComposePass(inner))}));
        }
        Shader::Register(Definition(ShaderNames::bloom, {Pass("Prefilter", BloomPrefilterPass())}));
        return true;
    }();
    (void)registered;
}

}  // namespace Engine::PostFx
