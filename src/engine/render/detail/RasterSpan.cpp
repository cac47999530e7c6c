#include "engine/render/detail/RasterSpan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/Rasterizer.h"

namespace Engine::detail {

namespace {

// Pixels shaded per pass: keeps the staging buffers in L1 and the fixed-point drift of the
// texture coordinates under 1/500 of a texel.
constexpr int chunk = 256;
constexpr Color32 white32{255, 255, 255, 255};

// Staging pixels left uninitialised: Color32's own constructor would clear them on every call.
struct alignas(16) Staging {
    unsigned char bytes[chunk * sizeof(Color32)];
    Color32* pixels() { return reinterpret_cast<Color32*>(bytes); }
};

// round(x / 255) for x in [0, 65535].
inline std::uint32_t Div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline std::uint8_t Byte(std::uint32_t v) {
    return static_cast<std::uint8_t>(v);
}

inline Color32 Modulate(Color32 t, Color32 c) {
    return {Byte(Div255(std::uint32_t{t.r} * c.r)), Byte(Div255(std::uint32_t{t.g} * c.g)),
            Byte(Div255(std::uint32_t{t.b} * c.b)), Byte(Div255(std::uint32_t{t.a} * c.a))};
}

// Tint black in place: the light colour over the texels' light parts, the dark one over the rest.
void TintBlackFlat(Color32* texels, int count, Color32 light, Color32 dark, bool premultiplied) {
    for (int i = 0; i < count; ++i) {
        const Color32 t = texels[i];
        const std::uint32_t white = premultiplied ? t.a : 255u;
        auto channel = [white](std::uint32_t texel, std::uint32_t l, std::uint32_t d) {
            const std::uint32_t rest = white > texel ? white - texel : 0u;
            return Byte(std::min<std::uint32_t>(Div255(texel * l + rest * d), 255u));
        };
        texels[i] = {channel(t.r, light.r, dark.r), channel(t.g, light.g, dark.g), channel(t.b, light.b, dark.b),
                     Byte(Div255(std::uint32_t{t.a} * light.a))};
    }
}

// ---- Blending: integer forms of the common blend states, the same bytes as the float form.

template <BlendKind kind>
inline Color32 BlendPixel(Color32 s, Color32 d) {
    if constexpr (kind == BlendKind::Alpha) {
        const std::uint32_t a = s.a, ia = 255 - a;
        return {Byte(Div255(s.r * a + d.r * ia)), Byte(Div255(s.g * a + d.g * ia)),
                Byte(Div255(s.b * a + d.b * ia)), Byte(Div255(a * 255 + d.a * ia))};
    } else if constexpr (kind == BlendKind::Premultiplied) {
        const std::uint32_t ia = 255u - s.a;
        return {Byte(std::min(255u, s.r + Div255(d.r * ia))), Byte(std::min(255u, s.g + Div255(d.g * ia))),
                Byte(std::min(255u, s.b + Div255(d.b * ia))), Byte(s.a + Div255(d.a * ia))};
    } else if constexpr (kind == BlendKind::Additive) {
        const std::uint32_t a = s.a;
        return {Byte(std::min(255u, d.r + Div255(s.r * a))), Byte(std::min(255u, d.g + Div255(s.g * a))),
                Byte(std::min(255u, d.b + Div255(s.b * a))), d.a};
    } else if constexpr (kind == BlendKind::Multiply) {
        return {Byte(Div255(std::uint32_t{s.r} * d.r)), Byte(Div255(std::uint32_t{s.g} * d.g)),
                Byte(Div255(std::uint32_t{s.b} * d.b)), d.a};
    } else {
        return s;
    }
}

// One load and one store of the whole texel: byte-wise updates stall on store forwarding.
inline void BlendOverChecked(Color32& d, Color32 s) {
    if (s.a == 255) {
        d = s;
    } else if (s.a != 0) {
        d = BlendPixel<BlendKind::Alpha>(s, d);
    }
}

template <BlendKind kind>
void BlendRowScalar(Color32* __restrict dst, const Color32* __restrict src, int count) {
    for (int i = 0; i < count; ++i) {
        if constexpr (kind == BlendKind::Alpha) {
            BlendOverChecked(dst[i], src[i]);
        } else {
            dst[i] = BlendPixel<kind>(src[i], dst[i]);
        }
    }
}

void ModulatedRowScalar(Color32* __restrict dst, const Color32* __restrict src, int count, Color32 color) {
    for (int i = 0; i < count; ++i) {
        BlendOverChecked(dst[i], Modulate(src[i], color));
    }
}

#if defined(__SSE2__)
inline __m128i Div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Straight-alpha over in 16-bit lanes, two pixels; the source's own alpha counts fully.
inline __m128i Over16(__m128i s16, __m128i d16) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i max = _mm_set1_epi16(255);
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inverse = _mm_sub_epi16(max, a);
    const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, max));
    return Div255x8(_mm_add_epi16(_mm_mullo_epi16(s16, factor), _mm_mullo_epi16(d16, inverse)));
}

// Four pixels at a time; runs of opaque or clear texels skip the arithmetic.
void AlphaRow(Color32* __restrict dst, const Color32* __restrict src, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xff));
    auto four = [&](const Color32* from, Color32* to) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(s, full)) & 0x8888;
        if (opaque == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), s);
            return;
        }
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) & 0x8888;
        if (clear == 0x8888) {
            return;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
        const __m128i low = Over16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = Over16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(low, high));
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        four(src + i, dst + i);
    }
    if (i < count) {
        // The last one to three pixels through the same lanes; clear padding leaves targets as they are.
        Color32 from[4], to[4];
        const int rest = count - i;
        for (int k = 0; k < 4; ++k) {
            from[k] = k < rest ? src[i + k] : Color32{};
            to[k] = k < rest ? dst[i + k] : Color32{};
        }
        four(from, to);
        for (int k = 0; k < rest; ++k) {
            dst[i + k] = to[k];
        }
    }
}

void ModulatedRow(Color32* __restrict dst, const Color32* __restrict src, int count, Color32 color) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint =
        _mm_set_epi16(color.a, color.b, color.g, color.r, color.a, color.b, color.g, color.r);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i low =
            Over16(Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), tint)), _mm_unpacklo_epi8(d, zero));
        const __m128i high =
            Over16(Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), tint)), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
    }
    ModulatedRowScalar(dst + i, src + i, count - i, color);
}

// Texels times one colour, in place.
void ModulateFlat(Color32* texels, int count, Color32 color) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint =
        _mm_set_epi16(color.a, color.b, color.g, color.r, color.a, color.b, color.g, color.r);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i low = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), tint));
        const __m128i high = Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), tint));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) {
        texels[i] = Modulate(texels[i], color);
    }
}

// Texels times a colour per texel, in place.
void ModulateEach(Color32* __restrict texels, const Color32* __restrict colors, int count) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i));
        const __m128i low = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(c, zero)));
        const __m128i high =
            Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(c, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) {
        texels[i] = Modulate(texels[i], colors[i]);
    }
}
#else
void AlphaRow(Color32* __restrict dst, const Color32* __restrict src, int count) {
    BlendRowScalar<BlendKind::Alpha>(dst, src, count);
}

void ModulatedRow(Color32* __restrict dst, const Color32* __restrict src, int count, Color32 color) {
    ModulatedRowScalar(dst, src, count, color);
}

void ModulateFlat(Color32* texels, int count, Color32 color) {
    for (int i = 0; i < count; ++i) {
        texels[i] = Modulate(texels[i], color);
    }
}

void ModulateEach(Color32* __restrict texels, const Color32* __restrict colors, int count) {
    for (int i = 0; i < count; ++i) {
        texels[i] = Modulate(texels[i], colors[i]);
    }
}
#endif

void BlendRow(Color32* dst, const Color32* src, int count, BlendKind kind, const BlendState& state) {
    switch (kind) {
        case BlendKind::Alpha:
            AlphaRow(dst, src, count);
            return;
        case BlendKind::Premultiplied:
            BlendRowScalar<BlendKind::Premultiplied>(dst, src, count);
            return;
        case BlendKind::Additive:
            BlendRowScalar<BlendKind::Additive>(dst, src, count);
            return;
        case BlendKind::Multiply:
            BlendRowScalar<BlendKind::Multiply>(dst, src, count);
            return;
        case BlendKind::Opaque:
            std::copy_n(src, count, dst);
            return;
        case BlendKind::Other:
            for (int i = 0; i < count; ++i) {
                dst[i] = Rasterizer::Blend(src[i], dst[i], state);
            }
            return;
    }
}

// ---- Sampling.

inline std::int64_t Wrap(std::int64_t i, int size, bool repeat) {
    if (repeat) {
        i %= size;
        return i < 0 ? i + size : i;
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

inline Color32 Texel(const TexelSource& t, std::int64_t x, std::int64_t y) {
    return t
        .texels[static_cast<std::size_t>(Wrap(y, t.height, t.repeat)) * static_cast<std::size_t>(t.width) +
                static_cast<std::size_t>(Wrap(x, t.width, t.repeat))];
}

// A sample whose texels may lie outside the texture: wrapped or clamped one by one.
inline Color32 SampleWrapped(const TexelSource& t, std::int64_t x, std::int64_t y, int wx, int wy) {
    if (!t.bilinear) {
        return Texel(t, x, y);
    }
    return Bilinear(Texel(t, x, y), Texel(t, x + 1, y), Texel(t, x, y + 1), Texel(t, x + 1, y + 1), wx, wy);
}

// Coordinates too large for fixed point, or not numbers: per pixel in double, held to a range
// where conversions are defined (NaN samples the bottom left corner, as huge negatives do).
void SampleSlow(const TexelSource& t, double u, double du, double v, double dv, int count, Color32* out) {
    auto bounded = [](double value) { return !(value > -1e9) ? -1e9 : (value > 1e9 ? 1e9 : value); };
    for (int i = 0; i < count; ++i) {
        const double fu = bounded(u + du * i), fv = bounded(v + dv * i);
        const double x = std::floor(fu), y = std::floor(fv);
        const int wx = static_cast<int>((fu - x) * 256.0 + 0.5),
                  wy = static_cast<int>((fv - y) * 256.0 + 0.5);
        out[i] = SampleWrapped(t, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), wx, wy);
    }
}

inline std::int32_t ToFixed(double value) {
    const double scaled = value * 65536.0;
    return static_cast<std::int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

inline int Weight(std::int32_t fixed) {
    return ((fixed & 0xffff) + 128) >> 8;
}

#if defined(__SSE2__)
// Bilinear filtering of two texel pairs (left, right in the low 64 bits of each row): rows blend
// first (multiply-add of the two rows' bytes), then columns on the 16-bit sums less 32768. The
// same integers as Bilinear, one pixel in the four 32-bit lanes.
// Weights as multiply-add pairs (256 - w, w) in every 32-bit lane.
inline __m128i Filter(__m128i top, __m128i bottom, __m128i wxv, __m128i wyv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i rounding = _mm_set1_epi32((32768 << 8) + 32768);
    const __m128i rows = _mm_unpacklo_epi8(top, bottom);
    const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(rows, zero), wyv);
    const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(rows, zero), wyv);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(left, bias), _mm_sub_epi32(right, bias));
    const __m128i pairs = _mm_unpacklo_epi16(packed, _mm_srli_si128(packed, 8));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, wxv), rounding), 16);
}

inline __m128i Filter(__m128i top, __m128i bottom, int wx, int wy) {
    return Filter(top, bottom, _mm_set1_epi32((wx << 16) | (256 - wx)),
                  _mm_set1_epi32((wy << 16) | (256 - wy)));
}

// The weight pairs of four fixed-point coordinates, one per lane.
inline __m128i WeightPairs(__m128i fixed) {
    const __m128i w =
        _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(fixed, _mm_set1_epi32(0xffff)), _mm_set1_epi32(128)), 8);
    return _mm_or_si128(_mm_slli_epi32(w, 16), _mm_sub_epi32(_mm_set1_epi32(256), w));
}

inline Color32 Store(__m128i lanes) {
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes));
    Color32 out;
    std::memcpy(static_cast<void*>(&out), &bits, 4);
    return out;
}

inline __m128i TexelPair(Color32 a, Color32 b) {
    std::int32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(y));
}

// Bilinear samples whose four texels all lie inside the texture.
void BilinearInterior(const TexelSource& t, std::int32_t u, std::int32_t du, std::int32_t v, std::int32_t dv,
                      int count, Color32* out) {
    const std::size_t stride = static_cast<std::size_t>(t.width);
    auto sample = [&](std::int32_t su, std::int32_t sv) {
        const Color32* p =
            t.texels + static_cast<std::size_t>(sv >> 16) * stride + static_cast<std::size_t>(su >> 16);
        return Filter(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), Weight(su), Weight(sv));
    };
    auto sampleWith = [&](std::int32_t su, std::int32_t sv, __m128i wxv, __m128i wyv) {
        const Color32* p =
            t.texels + static_cast<std::size_t>(sv >> 16) * stride + static_cast<std::size_t>(su >> 16);
        return Filter(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), wxv, wyv);
    };
    const __m128i stepsU = _mm_set_epi32(3 * du, 2 * du, du, 0),
                  stepsV = _mm_set_epi32(3 * dv, 2 * dv, dv, 0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // Four pixels' weights at once, each then spread over its pixel's lanes.
        const __m128i wx = WeightPairs(_mm_add_epi32(_mm_set1_epi32(u), stepsU));
        const __m128i wy = WeightPairs(_mm_add_epi32(_mm_set1_epi32(v), stepsV));
        const __m128i a = sampleWith(u, v, _mm_shuffle_epi32(wx, 0x00), _mm_shuffle_epi32(wy, 0x00));
        const __m128i b =
            sampleWith(u + du, v + dv, _mm_shuffle_epi32(wx, 0x55), _mm_shuffle_epi32(wy, 0x55));
        const __m128i c =
            sampleWith(u + 2 * du, v + 2 * dv, _mm_shuffle_epi32(wx, 0xaa), _mm_shuffle_epi32(wy, 0xaa));
        const __m128i d =
            sampleWith(u + 3 * du, v + 3 * dv, _mm_shuffle_epi32(wx, 0xff), _mm_shuffle_epi32(wy, 0xff));
        u += 4 * du;
        v += 4 * dv;
        const __m128i pixels = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pixels);
    }
    for (; i < count; ++i, u += du, v += dv) {
        out[i] = Store(sample(u, v));
    }
}

// Texel columns a row of samples may read past the columns it spans; more than this and the
// column pass costs more than it saves.
constexpr int rowColumns = 2 * chunk + 8;

// Bilinear samples along one texture row (dv = 0, as in screen-aligned quads at any scale and
// offset): the two texel rows blend once per column, then each sample blends two columns. The
// columns and rows wrap or clamp here, so samples on the texture's border need no check. The same
// integers as Bilinear.
bool BilinearRow(const TexelSource& t, std::int32_t u, std::int32_t du, std::int32_t v, int count,
                 Color32* out) {
    const int firstColumn = u >> 16, lastColumn = (u + (count - 1) * du) >> 16;
    const int low = std::min(firstColumn, lastColumn), columns = std::max(firstColumn, lastColumn) - low + 2;
    if (columns > rowColumns) {
        return false;
    }
    auto wrap = [&](int i, int size) {
        if (t.repeat) {
            i %= size;
            return i < 0 ? i + size : i;
        }
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    };
    const std::size_t stride = static_cast<std::size_t>(t.width);
    const Color32* top = t.texels + static_cast<std::size_t>(wrap(v >> 16, t.height)) * stride;
    const Color32* bottom = t.texels + static_cast<std::size_t>(wrap((v >> 16) + 1, t.height)) * stride;
    const int wy = Weight(v);
    const __m128i zero = _mm_setzero_si128();
    // Row-blended columns as 16-bit sums less 32768, four channels each: top * (256 - wy) +
    // bottom * wy never passes 255 * 256, so it fits an unsigned 16-bit lane.
    const __m128i topWeight = _mm_set1_epi16(static_cast<std::int16_t>(256 - wy));
    const __m128i bottomWeight = _mm_set1_epi16(static_cast<std::int16_t>(wy));
    const __m128i flip = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
    alignas(16) std::int16_t sums[(rowColumns + 3) * 4];
    auto blendColumns = [&](__m128i topTexels, __m128i bottomTexels, int at) {
        const __m128i first =
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(topTexels, zero), topWeight),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(bottomTexels, zero), bottomWeight));
        const __m128i second =
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(topTexels, zero), topWeight),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(bottomTexels, zero), bottomWeight));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + at * 4), _mm_xor_si128(first, flip));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + at * 4 + 8), _mm_xor_si128(second, flip));
    };
    // Columns come in runs of neighbouring texels: up to the texture's edge, or a run of one
    // clamped texel repeated.
    int k = 0;
    while (k < columns) {
        const int texel = low + k;
        const int from = wrap(texel, t.width);
        const bool clamped = !t.repeat && (texel < 0 || texel >= t.width);
        const int run = clamped ? (texel < 0 ? std::min(columns - k, -texel) : columns - k)
                                : std::min(columns - k, t.width - from);
        const int length = clamped ? 1 : run;
        int j = 0;
        for (; j + 4 <= length; j += 4) {
            blendColumns(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + from + j)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + from + j)), k + j);
        }
        if (j < length) {
            // The last few columns: loads of exactly those texels keep reads inside the texture.
            alignas(16) std::int32_t topRest[4] = {}, bottomRest[4] = {};
            std::memcpy(topRest, top + from + j, static_cast<std::size_t>(length - j) * 4);
            std::memcpy(bottomRest, bottom + from + j, static_cast<std::size_t>(length - j) * 4);
            blendColumns(_mm_load_si128(reinterpret_cast<const __m128i*>(topRest)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(bottomRest)), k + j);
        }
        for (int repeat = 1; repeat < run - length + 1; ++repeat) {
            std::memcpy(sums + (k + repeat) * 4, sums + k * 4, 4 * sizeof(std::int16_t));
        }
        k += run;
    }
    const __m128i rounding = _mm_set1_epi32((32768 << 8) + 32768);
    int i = 0;
    if (du == 65536 || du == -65536) {
        // One texel per pixel (an offset at 1:1, flipped or not): one weight for the row, columns
        // in order; the columns of neighbouring pixels overlap, so two loads serve two pixels.
        const __m128i wxv = _mm_set1_epi32((Weight(u) << 16) | (256 - Weight(u)));
        const std::int16_t* column = sums + ((u >> 16) - low) * 4;
        const bool flipped = du < 0;
        auto two = [&](int at, __m128i& a, __m128i& b) {
            // Forwards pixels at and at + 1 read columns at, at + 1, at + 2; backwards, -at, -at + 1
            // and -at - 1.
            const std::int16_t* from = flipped ? column - (at + 1) * 4 : column + at * 4;
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4));
            const __m128i lower = _mm_srli_epi32(
                _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(left, right), wxv), rounding), 16);
            const __m128i upper = _mm_srli_epi32(
                _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(left, right), wxv), rounding), 16);
            a = flipped ? upper : lower;
            b = flipped ? lower : upper;
        };
        for (; i + 4 <= count; i += 4) {
            __m128i a, b, c, d;
            two(i, a, b);
            two(i + 2, c, d);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
        }
        u += i * du;
    }
    auto sampleWith = [&](std::int32_t su, __m128i wxv) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + ((su >> 16) - low) * 4));
        const __m128i pairs = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, wxv), rounding), 16);
    };
    auto sample = [&](std::int32_t su) {
        const int wx = Weight(su);
        return sampleWith(su, _mm_set1_epi32((wx << 16) | (256 - wx)));
    };
    // Weights of four samples at once, each then spread over its pixel's lanes.
    const __m128i steps = _mm_set_epi32(3 * du, 2 * du, du, 0);
    const __m128i fraction = _mm_set1_epi32(0xffff);
    const __m128i half = _mm_set1_epi32(128);
    const __m128i full = _mm_set1_epi32(256);
    for (; i + 4 <= count; i += 4) {
        const __m128i us = _mm_add_epi32(_mm_set1_epi32(u), steps);
        const __m128i wx = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(us, fraction), half), 8);
        const __m128i weights = _mm_or_si128(_mm_slli_epi32(wx, 16), _mm_sub_epi32(full, wx));
        const __m128i a = sampleWith(u, _mm_shuffle_epi32(weights, 0x00));
        const __m128i b = sampleWith(u + du, _mm_shuffle_epi32(weights, 0x55));
        const __m128i c = sampleWith(u + 2 * du, _mm_shuffle_epi32(weights, 0xaa));
        const __m128i d = sampleWith(u + 3 * du, _mm_shuffle_epi32(weights, 0xff));
        u += 4 * du;
        const __m128i pixels = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pixels);
    }
    for (; i < count; ++i, u += du) {
        const __m128i p = sample(u);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p, p), zero);
        const std::int32_t bits = _mm_cvtsi128_si32(packed);
        std::memcpy(static_cast<void*>(out + i), &bits, 4);
    }
    return true;
}
#else
bool BilinearRow(const TexelSource&, std::int32_t, std::int32_t, std::int32_t, int, Color32*) {
    return false;
}

void BilinearInteriorScalar(const TexelSource& t, std::int32_t u, std::int32_t du, std::int32_t v,
                            std::int32_t dv, int count, Color32* out) {
    const std::size_t stride = static_cast<std::size_t>(t.width);
    for (int i = 0; i < count; ++i, u += du, v += dv) {
        const Color32* p =
            t.texels + static_cast<std::size_t>(v >> 16) * stride + static_cast<std::size_t>(u >> 16);
        out[i] = Bilinear(p[0], p[1], p[stride], p[stride + 1], Weight(u), Weight(v));
    }
}

void BilinearInterior(const TexelSource& t, std::int32_t u, std::int32_t du, std::int32_t v, std::int32_t dv,
                      int count, Color32* out) {
    BilinearInteriorScalar(t, u, du, v, dv, count, out);
}
#endif

void PointInterior(const TexelSource& t, std::int32_t u, std::int32_t du, std::int32_t v, std::int32_t dv,
                   int count, Color32* out) {
    const std::size_t stride = static_cast<std::size_t>(t.width);
    for (int i = 0; i < count; ++i, u += du, v += dv) {
        out[i] = t.texels[static_cast<std::size_t>(v >> 16) * stride + static_cast<std::size_t>(u >> 16)];
    }
}

// A sample at the texture's border (texels outside it wrap or clamp) from fixed-point
// coordinates, whose texel indices fit an int.
inline Color32 SampleEdge(const TexelSource& t, std::int32_t su, std::int32_t sv) {
    auto wrap = [&](int i, int size) {
        if (t.repeat) {
            i %= size;
            return i < 0 ? i + size : i;
        }
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    };
    const int x = su >> 16, y = sv >> 16;
    const std::size_t stride = static_cast<std::size_t>(t.width);
    const std::size_t x0 = static_cast<std::size_t>(wrap(x, t.width));
    const std::size_t y0 = static_cast<std::size_t>(wrap(y, t.height)) * stride;
    if (!t.bilinear) {
        return t.texels[y0 + x0];
    }
    const std::size_t x1 = static_cast<std::size_t>(wrap(x + 1, t.width));
    const std::size_t y1 = static_cast<std::size_t>(wrap(y + 1, t.height)) * stride;
#if defined(__SSE2__)
    return Store(Filter(TexelPair(t.texels[y0 + x0], t.texels[y0 + x1]),
                        TexelPair(t.texels[y1 + x0], t.texels[y1 + x1]), Weight(su), Weight(sv)));
#else
    return Bilinear(t.texels[y0 + x0], t.texels[y0 + x1], t.texels[y1 + x0], t.texels[y1 + x1], Weight(su),
                    Weight(sv));
#endif
}

// Samples `count` pixels whose texture coordinates start at (u, v) texels and step by (du, dv).
void Sample(const TexelSource& t, double u, double du, double v, double dv, int count, Color32* out) {
    if (t.repeat) {
        u -= std::floor(u / t.width) * t.width;
        v -= std::floor(v / t.height) * t.height;
    }
    // 16.16 fixed point must hold every coordinate of the row.
    constexpr double limit = 16384.0;
    const double uEnd = u + du * count, vEnd = v + dv * count;
    if (!(std::fabs(u) < limit && std::fabs(v) < limit && std::fabs(uEnd) < limit &&
          std::fabs(vEnd) < limit)) {
        SampleSlow(t, u, du, v, dv, count, out);
        return;
    }
    // Repeating rows move back a tile at a time; their coordinates must stay in range after that.
    if (t.repeat && !(std::fabs(uEnd - u) < limit && std::fabs(vEnd - v) < limit)) {
        SampleSlow(t, u, du, v, dv, count, out);
        return;
    }
    std::int32_t fu = ToFixed(u), fv = ToFixed(v);
    const std::int32_t fdu = ToFixed(du), fdv = ToFixed(dv);
    // Samples needing no wrap (all four texels inside) form one run along the row, since the
    // coordinates are linear in x: walk in from both ends, then take the run without checks.
    const int spanX = t.bilinear ? t.width - 1 : t.width, spanY = t.bilinear ? t.height - 1 : t.height;
    const auto limitU = static_cast<std::uint32_t>(spanX) << 16, limitV = static_cast<std::uint32_t>(spanY)
                                                                          << 16;
    auto inside = [&](int i) {
        return static_cast<std::uint32_t>(fu + i * fdu) < limitU &&
               static_cast<std::uint32_t>(fv + i * fdv) < limitV;
    };
    auto wrapped = [&](int i) {
        const std::int32_t su = fu + i * fdu, sv = fv + i * fdv;
        out[i] = SampleEdge(t, su, sv);
    };
    // Rows along the texture's x axis take the row kernel whole, border samples included.
    if (t.bilinear && fdv == 0 && BilinearRow(t, fu, fdu, fv, count, out)) {
        return;
    }
    auto interior = [&](int first, int last) {
        const std::int32_t su = fu + first * fdu, sv = fv + first * fdv;
        if (!t.bilinear) {
            PointInterior(t, su, fdu, sv, fdv, last - first, out + first);
        } else if (fdv != 0 || !BilinearRow(t, su, fdu, sv, last - first, out + first)) {
            BilinearInterior(t, su, fdu, sv, fdv, last - first, out + first);
        }
    };
    if (!t.repeat) {
        int first = 0;
        while (first < count && !inside(first)) {
            wrapped(first++);
        }
        int last = count;
        while (last > first && !inside(last - 1)) {
            wrapped(--last);
        }
        if (first < last) {
            interior(first, last);
        }
        return;
    }
    // Repeating textures: one run per tile crossed, the coordinates moved back into the tile
    // (whole textures at a time, which changes no sample) before each.
    const std::int32_t tileU = t.width << 16, tileV = t.height << 16;
    int i = 0;
    while (i < count) {
        const std::int32_t su = fu + i * fdu, sv = fv + i * fdv;
        fu -= (su >= 0 ? su / tileU : (su + 1) / tileU - 1) * tileU;
        fv -= (sv >= 0 ? sv / tileV : (sv + 1) / tileV - 1) * tileV;
        if (!inside(i)) {
            wrapped(i++);
            continue;
        }
        int end = i + 1;
        while (end < count && inside(end)) {
            ++end;
        }
        interior(i, end);
        i = end;
    }
}

inline double At(const Plane& p, double x, double y) {
    return p.at + p.dx * x + p.dy * y;
}

void VaryingColors(const SpanShader& s, double x, double y, int count, Color32* out) {
    float c[4], d[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = static_cast<float>(At(s.color[k], x, y));
        d[k] = static_cast<float>(s.color[k].dx);
    }
#if defined(__SSE2__)
    // The four channels of a pixel in one register; max before min sends NaN to 0.
    const __m128 start = _mm_loadu_ps(c), step = _mm_loadu_ps(d);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (int i = 0; i < count; ++i) {
        __m128 value = _mm_add_ps(start, _mm_mul_ps(step, _mm_set1_ps(static_cast<float>(i))));
        value = _mm_add_ps(_mm_min_ps(_mm_max_ps(value, zero), top), half);
        const __m128i lanes = _mm_cvttps_epi32(value);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
        const std::int32_t bits = _mm_cvtsi128_si32(bytes);
        std::memcpy(static_cast<void*>(out + i), &bits, 4);
    }
#else
    for (int i = 0; i < count; ++i) {
        std::uint8_t b[4];
        for (int k = 0; k < 4; ++k) {
            const float value = c[k] + d[k] * static_cast<float>(i);
            // NaN colours read as 0 rather than reaching an undefined conversion.
            b[k] = static_cast<std::uint8_t>((!(value > 0.0f) ? 0.0f : (value > 255.0f ? 255.0f : value)) +
                                             0.5f);
        }
        out[i] = {b[0], b[1], b[2], b[3]};
    }
#endif
}

}  // namespace

BlendKind KindOf(const BlendState& blend) {
    if (blend == BlendState::Alpha()) {
        return BlendKind::Alpha;
    }
    if (blend == BlendState::Premultiplied()) {
        return BlendKind::Premultiplied;
    }
    if (blend == BlendState::Additive()) {
        return BlendKind::Additive;
    }
    if (blend == BlendState::Multiply()) {
        return BlendKind::Multiply;
    }
    if (blend == BlendState::Opaque()) {
        return BlendKind::Opaque;
    }
    return BlendKind::Other;
}

void ShadeSpan(const SpanShader& s, Color32* row, int y, int x0, int x1) {
    Staging sourceBuffer, colorBuffer;
    Color32* source = sourceBuffer.pixels();
    Color32* colors = colorBuffer.pixels();
    const double cy = static_cast<double>(y) + 0.5 - s.originY;
    for (int x = x0; x < x1; x += chunk) {
        const int count = std::min(chunk, x1 - x);
        const double cx = static_cast<double>(x) + 0.5 - s.originX;
        if (s.texture.texels == nullptr) {
            std::fill_n(source, count, s.tint == TintMode::Flat ? s.flat : white32);
        } else {
            Sample(s.texture, At(s.u, cx, cy), s.u.dx, At(s.v, cx, cy), s.v.dx, count, source);
            if (s.tintBlack != TintBlackTexels::None) {
                TintBlackFlat(source, count, s.flat, s.dark, s.tintBlack == TintBlackTexels::Premultiplied);
            } else if (s.tint == TintMode::Flat) {
                ModulateFlat(source, count, s.flat);
            }
        }
        if (s.tint == TintMode::Varying) {
            VaryingColors(s, cx, cy, count, colors);
            ModulateEach(source, colors, count);
        }
        BlendRow(row + x, source, count, s.blend, s.state);
    }
}

void BlendTexels(Color32* dst, const Color32* src, int count, int step, Color32 flat, BlendKind kind,
                 const BlendState& state) {
    if (kind == BlendKind::Alpha && flat.a == 0) {
        return;
    }
    if (kind == BlendKind::Alpha && step == 1) {
        if (flat == white32) {
            AlphaRow(dst, src, count);
        } else {
            ModulatedRow(dst, src, count, flat);
        }
        return;
    }
    // Flipped rows and the other blends go through a forward copy.
    Staging buffer;
    Color32* source = buffer.pixels();
    for (int x = 0; x < count; x += chunk) {
        const int n = std::min(chunk, count - x);
        for (int i = 0; i < n; ++i) {
            source[i] = src[static_cast<std::ptrdiff_t>(x + i) * step];
        }
        if (!(flat == white32)) {
            ModulateFlat(source, n, flat);
        }
        BlendRow(dst + x, source, n, kind, state);
    }
}

}  // namespace Engine::detail
