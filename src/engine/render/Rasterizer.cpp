#include "engine/render/Rasterizer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/RenderTexture.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture.h"

namespace Engine {

namespace {

bool fastPaths = true;
std::uint64_t fastDraws = 0;

float Factor(BlendFactor factor, float sourceChannel, float sourceAlpha, float destChannel, float destAlpha) {
    switch (factor) {
        case BlendFactor::Zero:
            return 0.0f;
        case BlendFactor::One:
            return 1.0f;
        case BlendFactor::SrcColor:
            return sourceChannel;
        case BlendFactor::OneMinusSrcColor:
            return 1.0f - sourceChannel;
        case BlendFactor::SrcAlpha:
            return sourceAlpha;
        case BlendFactor::OneMinusSrcAlpha:
            return 1.0f - sourceAlpha;
        case BlendFactor::DstColor:
            return destChannel;
        case BlendFactor::OneMinusDstColor:
            return 1.0f - destChannel;
        case BlendFactor::DstAlpha:
            return destAlpha;
        case BlendFactor::OneMinusDstAlpha:
            return 1.0f - destAlpha;
    }
    return 0.0f;
}

std::uint8_t ToByte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// round(x / 255) for x in [0, 65535].
inline std::uint32_t Div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Straight-alpha "over" with the target's alpha accumulating coverage; integer form of
// BlendState::Alpha() giving the same bytes as the float path.
inline void BlendOver(Color32& target, Color32 s) {
    // One load and one store of the whole texel: byte-wise updates stall on store forwarding.
    const Color32 d = target;
    const std::uint32_t a = s.a;
    const std::uint32_t ia = 255 - a;
    target = Color32{static_cast<std::uint8_t>(Div255(s.r * a + d.r * ia)),
                     static_cast<std::uint8_t>(Div255(s.g * a + d.g * ia)),
                     static_cast<std::uint8_t>(Div255(s.b * a + d.b * ia)),
                     static_cast<std::uint8_t>(Div255(a * 255 + d.a * ia))};
}

// A texel times an 8-bit colour, rounded: what the built-in program gives for a flat colour.
inline Color32 Modulate(Color32 texel, Color32 color) {
    return {static_cast<std::uint8_t>(Div255(std::uint32_t{texel.r} * color.r)),
            static_cast<std::uint8_t>(Div255(std::uint32_t{texel.g} * color.g)),
            static_cast<std::uint8_t>(Div255(std::uint32_t{texel.b} * color.b)),
            static_cast<std::uint8_t>(Div255(std::uint32_t{texel.a} * color.a))};
}

constexpr Color32 white32{255, 255, 255, 255};

inline void BlendOverChecked(Color32& d, Color32 s) {
    if (s.a == 255) {
        d = s;
    } else if (s.a != 0) {
        BlendOver(d, s);
    }
}

void ModulatedRowScalar(Color32* __restrict dst, const Color32* __restrict src, int count, int step, Color32 color) {
    for (int i = 0; i < count; ++i, src += step) {
        BlendOverChecked(dst[i], Modulate(*src, color));
    }
}

void BlendRowScalar(Color32* __restrict dst, const Color32* __restrict src, int count, int step) {
    for (int i = 0; i < count; ++i, src += step) {
        const Color32 s = *src;
        if (s.a == 255) {
            dst[i] = s;
        } else if (s.a != 0) {
            BlendOver(dst[i], s);
        }
    }
}

#if defined(__SSE2__)
// Four pixels at a time, the same arithmetic as BlendOver in 16-bit lanes.
void BlendRow(Color32* __restrict dst, const Color32* __restrict src, int count, int step) {
    if (step != 1) {
        BlendRowScalar(dst, src, count, step);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xff));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i max = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(s, full)) & 0x8888;
        if (opaque == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) & 0x8888;
        if (clear == 0x8888) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        auto blend = [&](__m128i s16, __m128i d16) {
            __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i inverse = _mm_sub_epi16(max, a);
            // The source's own alpha counts fully: factor 255 in the alpha lane.
            const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, max));
            __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, factor), _mm_mullo_epi16(d16, inverse));
            x = _mm_add_epi16(x, half);
            return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        };
        const __m128i low = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
    }
    BlendRowScalar(dst + i, src + i, count - i, 1);
}

void ModulatedRow(Color32* __restrict dst, const Color32* __restrict src, int count, int step, Color32 color) {
    if (step != 1) {
        ModulatedRowScalar(dst, src, count, step, color);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i max = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i tint = _mm_set_epi16(color.a, color.b, color.g, color.r, color.a, color.b, color.g, color.r);
    auto div255 = [&](__m128i x) {
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        auto blend = [&](__m128i s16, __m128i d16) {
            s16 = div255(_mm_mullo_epi16(s16, tint));
            __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i inverse = _mm_sub_epi16(max, a);
            const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, max));
            return div255(_mm_add_epi16(_mm_mullo_epi16(s16, factor), _mm_mullo_epi16(d16, inverse)));
        };
        const __m128i low = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
    }
    ModulatedRowScalar(dst + i, src + i, count - i, 1, color);
}
#else
void ModulatedRow(Color32* __restrict dst, const Color32* __restrict src, int count, int step, Color32 color) {
    ModulatedRowScalar(dst, src, count, step, color);
}

void BlendRow(Color32* __restrict dst, const Color32* __restrict src, int count, int step) {
    BlendRowScalar(dst, src, count, step);
}
#endif

bool NearInteger(float value, float& snapped) {
    snapped = std::round(value);
    return std::fabs(value - snapped) < 1e-4f;
}

// A quad with two triangles split along a diagonal, screen aligned, one texel per pixel, plain
// colour, alpha blending: blended row by row.
bool TryAlignedQuad(RenderTexture& target, std::span<const RasterVertex> vertices,
                    std::span<const std::uint32_t> indices, const RasterState& state, RectInt clip) {
    if (vertices.size() != 4 || indices.size() != 6 || state.fragment != nullptr || state.texture == nullptr ||
        !state.texture->HasPixels() || !(state.blend == BlendState::Alpha())) {
        return false;
    }
    for (const RasterVertex& v : vertices) {
        if (!(v.color == vertices[0].color)) {
            return false;
        }
    }
    const Color32 color(vertices[0].color * state.tint);
    float minX = vertices[0].position.x, maxX = minX, minY = vertices[0].position.y, maxY = minY;
    for (const RasterVertex& v : vertices) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    if (!(maxX > minX) || !(maxY > minY) || !std::isfinite(maxX - minX) || !std::isfinite(maxY - minY)) {
        return false;
    }
    // Corner bits: 1 = at maxX, 2 = at maxY; each vertex must sit on a distinct corner.
    int cornerOf[4];
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = vertices[static_cast<std::size_t>(i)].position;
        const bool left = p.x == minX, right = p.x == maxX, bottom = p.y == minY, top = p.y == maxY;
        if (!(left || right) || !(bottom || top)) {
            return false;
        }
        cornerOf[i] = (right ? 1 : 0) | (top ? 2 : 0);
        seen |= 1 << cornerOf[i];
    }
    if (seen != 0xf) {
        return false;
    }
    // The triangles must leave out opposite corners, or they overlap.
    int omitted[2];
    for (int t = 0; t < 2; ++t) {
        int mask = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = indices[static_cast<std::size_t>(t * 3 + k)];
            if (index >= 4) {
                return false;
            }
            mask |= 1 << cornerOf[index];
        }
        if (__builtin_popcount(static_cast<unsigned>(mask)) != 3) {
            return false;
        }
        omitted[t] = __builtin_ctz(static_cast<unsigned>(~mask & 0xf));
    }
    if ((omitted[0] ^ omitted[1]) != 3) {
        return false;
    }
    // u must depend on x only and v on y only.
    float uAt[2] = {0, 0}, vAt[2] = {0, 0};
    bool uSet[2] = {false, false}, vSet[2] = {false, false};
    for (int i = 0; i < 4; ++i) {
        const int column = cornerOf[i] & 1, row = (cornerOf[i] >> 1) & 1;
        const Vector2 uv = vertices[static_cast<std::size_t>(i)].uv;
        if (uSet[column] && uAt[column] != uv.x) {
            return false;
        }
        if (vSet[row] && vAt[row] != uv.y) {
            return false;
        }
        uAt[column] = uv.x;
        vAt[row] = uv.y;
        uSet[column] = vSet[row] = true;
    }
    float x0, x1, y0, y1;
    if (!NearInteger(minX, x0) || !NearInteger(maxX, x1) || !NearInteger(minY, y0) || !NearInteger(maxY, y1)) {
        return false;
    }
    const Texture& texture = *state.texture;
    const float texW = static_cast<float>(texture.width()), texH = static_cast<float>(texture.height());
    const float stepU = (uAt[1] - uAt[0]) * texW / (x1 - x0);
    const float stepV = (vAt[1] - vAt[0]) * texH / (y1 - y0);
    if (std::fabs(std::fabs(stepU) - 1.0f) > 1e-4f || std::fabs(std::fabs(stepV) - 1.0f) > 1e-4f) {
        return false;
    }
    // Texel under the first pixel centre; it must be a texel centre.
    float firstU, firstV;
    if (!NearInteger(uAt[0] * texW + 0.5f * stepU - 0.5f, firstU) ||
        !NearInteger(vAt[0] * texH + 0.5f * stepV - 0.5f, firstV)) {
        return false;
    }
    const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);
    const int su = stepU > 0 ? 1 : -1, sv = stepV > 0 ? 1 : -1;
    const int tu0 = static_cast<int>(firstU), tv0 = static_cast<int>(firstV);
    const int tuLast = tu0 + su * (width - 1), tvLast = tv0 + sv * (height - 1);
    if (std::min(tu0, tuLast) < 0 || std::max(tu0, tuLast) >= texture.width() || std::min(tv0, tvLast) < 0 ||
        std::max(tv0, tvLast) >= texture.height()) {
        return false;
    }
    const int px0 = static_cast<int>(x0), py0 = static_cast<int>(y0);
    const int startX = std::max(px0, clip.x), endX = std::min(px0 + width, clip.xMax());
    const int startY = std::max(py0, clip.y), endY = std::min(py0 + height, clip.yMax());
    const std::size_t targetWidth = static_cast<std::size_t>(target.width());
    const std::size_t textureWidth = static_cast<std::size_t>(texture.width());
    for (int y = startY; y < endY; ++y) {
        const int tv = tv0 + sv * (y - py0);
        const int tu = tu0 + su * (startX - px0);
        Color32* row = target.data() + static_cast<std::size_t>(y) * targetWidth + static_cast<std::size_t>(startX);
        const Color32* texels = texture.data() + static_cast<std::size_t>(tv) * textureWidth + static_cast<std::size_t>(tu);
        // Rows are a target width apart, a stride the hardware prefetcher picks up late.
        if (y + 2 < endY) {
            const char* ahead = reinterpret_cast<const char*>(row + 2 * targetWidth);
            for (int offset = 0; offset < (endX - startX) * 4; offset += 64) {
                __builtin_prefetch(ahead + offset, 1);
            }
        }
        if (color == white32) {
            BlendRow(row, texels, endX - startX, su);
        } else if (color.a != 0) {
            ModulatedRow(row, texels, endX - startX, su, color);
        }
    }
    return true;
}

inline float Edge(Vector2 a, Vector2 b, float cx, float cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// With counter-clockwise winding (y up) the interior is left of each edge.
inline bool IsTopLeft(Vector2 a, Vector2 b) {
    const float dy = b.y - a.y;
    return dy < 0.0f || (dy == 0.0f && b.x < a.x);
}

inline bool Covers(float w, bool topLeft) { return w > 0.0f || (w == 0.0f && topLeft); }

void DrawTriangle(RenderTexture& target, const RasterVertex& a, const RasterVertex& b0, const RasterVertex& c0,
                  const RasterState& state, RectInt clip) {
    const RasterVertex* pb = &b0;
    const RasterVertex* pc = &c0;
    float area = Edge(a.position, pb->position, pc->position.x, pc->position.y);
    if (!std::isfinite(area) || area == 0.0f) {
        return;
    }
    if (area < 0.0f) {
        std::swap(pb, pc);
        area = -area;
    }
    const RasterVertex& b = *pb;
    const RasterVertex& c = *pc;
    const Vector2 p0 = a.position, p1 = b.position, p2 = c.position;
    const float minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
    const float minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) {
        return;
    }
    auto clampTo = [](float v, int lo, int hi) {
        return v < static_cast<float>(lo) ? lo : (v > static_cast<float>(hi) ? hi : static_cast<int>(v));
    };
    const int startX = clampTo(std::floor(minX), clip.x, clip.xMax());
    const int endX = clampTo(std::ceil(maxX), clip.x, clip.xMax());
    const int startY = clampTo(std::floor(minY), clip.y, clip.yMax());
    const int endY = clampTo(std::ceil(maxY), clip.y, clip.yMax());
    if (startX >= endX || startY >= endY) {
        return;
    }
    const bool topLeft0 = IsTopLeft(p1, p2), topLeft1 = IsTopLeft(p2, p0), topLeft2 = IsTopLeft(p0, p1);
    const bool flatColor = a.color == b.color && a.color == c.color;
    const float inverseArea = 1.0f / area;
    const std::size_t targetWidth = static_cast<std::size_t>(target.width());
    const Texture* texture = state.texture != nullptr && state.texture->HasPixels() ? state.texture : nullptr;
    const bool alphaBlend = state.blend == BlendState::Alpha();
    // The built-in program with one colour runs on bytes, as the row-copy path does.
    const bool flatProgram = flatColor && (state.fragment == nullptr || state.inputs == nullptr);
    const Color32 flatColor32(a.color * state.tint);
    for (int y = startY; y < endY; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        Color32* row = target.data() + static_cast<std::size_t>(y) * targetWidth;
        bool entered = false;
        for (int x = startX; x < endX; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const float w0 = Edge(p1, p2, cx, cy);
            const float w1 = Edge(p2, p0, cx, cy);
            const float w2 = Edge(p0, p1, cx, cy);
            if (!Covers(w0, topLeft0) || !Covers(w1, topLeft1) || !Covers(w2, topLeft2)) {
                // A triangle is convex: past its span the rest of the row is outside too.
                if (entered) {
                    break;
                }
                continue;
            }
            entered = true;
            const float l0 = w0 * inverseArea, l1 = w1 * inverseArea, l2 = w2 * inverseArea;
            const Vector2 uv{a.uv.x * l0 + b.uv.x * l1 + c.uv.x * l2, a.uv.y * l0 + b.uv.y * l1 + c.uv.y * l2};
            const Color vertexColor = flatColor ? a.color : a.color * l0 + b.color * l1 + c.color * l2;
            if (flatProgram) {
                const Color32 texel = texture != nullptr ? texture->Sample(uv) : white32;
                const Color32 source = flatColor32 == white32 ? texel : Modulate(texel, flatColor32);
                if (alphaBlend) {
                    BlendOverChecked(row[x], source);
                } else {
                    row[x] = Rasterizer::Blend(source, row[x], state.blend);
                }
                continue;
            }
            Color source;
            if (state.fragment != nullptr && state.inputs != nullptr) {
                source = (*state.fragment)(FragmentInput{uv, vertexColor, {cx, cy}}, *state.inputs);
            } else {
                const Color texel = texture != nullptr ? Color(texture->Sample(uv)) : Color::white();
                source = texel * vertexColor * state.tint;
            }
            Color32& destination = row[x];
            if (alphaBlend && source.a >= 1.0f) {
                destination = Color32(source);
            } else {
                destination = Rasterizer::Blend(source, destination, state.blend);
            }
        }
    }
}

}  // namespace

Color32 Rasterizer::Blend(Color s, Color32 destination, const BlendState& blend) {
    const Color d = destination;
    s = Color(std::clamp(s.r, 0.0f, 1.0f), std::clamp(s.g, 0.0f, 1.0f), std::clamp(s.b, 0.0f, 1.0f),
              std::clamp(s.a, 0.0f, 1.0f));
    auto channel = [&](float sc, float dc) {
        return sc * Factor(blend.srcColor, sc, s.a, dc, d.a) + dc * Factor(blend.dstColor, sc, s.a, dc, d.a);
    };
    const float alpha = s.a * Factor(blend.srcAlpha, s.a, s.a, d.a, d.a) + d.a * Factor(blend.dstAlpha, s.a, s.a, d.a, d.a);
    return {ToByte(channel(s.r, d.r)), ToByte(channel(s.g, d.g)), ToByte(channel(s.b, d.b)), ToByte(alpha)};
}

void Rasterizer::DrawTriangles(RenderTexture& target, std::span<const RasterVertex> vertices,
                               std::span<const std::uint32_t> indices, const RasterState& state) {
    target.Create();
    RectInt clip = state.clip;
    const int x0 = std::max(clip.x, 0), y0 = std::max(clip.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(clip.x) + clip.width, target.width());
    const long long y1 = std::min<long long>(static_cast<long long>(clip.y) + clip.height, target.height());
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    clip = {x0, y0, static_cast<int>(x1) - x0, static_cast<int>(y1) - y0};
    if (fastPaths && TryAlignedQuad(target, vertices, indices, state, clip)) {
        ++fastDraws;
        return;
    }
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) {
            continue;
        }
        DrawTriangle(target, vertices[i0], vertices[i1], vertices[i2], state, clip);
    }
}

void Rasterizer::SetFastPathsEnabled(bool enabled) { fastPaths = enabled; }
bool Rasterizer::fastPathsEnabled() { return fastPaths; }
std::uint64_t Rasterizer::fastPathDraws() { return fastDraws; }

}  // namespace Engine
