// The rasteriser against a plain reference written here: every pixel of the target tested
// against exact edge functions of the snapped vertices, attributes from double barycentrics,
// texels filtered one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/base/Random.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

using namespace Engine;

namespace {

// Per channel. Fixed-point texture coordinates may round a bilinear weight the other way (a
// 1/256 step) and tints may round a byte the other way: one step in a sample's colour and one
// in its alpha, which blends that add source to target (premultiplied, additive) add up.
constexpr int tolerance = 2;

// The reference visits every pixel inside the clip for each triangle, so the target stays small:
// 48 * 40 = 1920 pixels.
constexpr int targetWidth = 48;
constexpr int targetHeight = 40;

// Rounds a position to the 1/256 pixel grid: 20.3 * 256 = 5196.8 becomes 5197. The input must be
// finite and below about 3.6e16 in size, or the result would not fit in 64 bits.
std::int64_t Snap(float v) {
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(v) * 256.0));
}

// NaN reads as 0.
std::uint8_t Round255(double v) {
    // The negated test sends NaN as well as negatives to 0. Adding 0.5 before the truncating cast
    // rounds to nearest, so 127.5 gives 128, and the cap at 255 keeps the cast in range.
    return static_cast<std::uint8_t>((!(v > 0) ? 0.0 : std::min(v, 255.0)) + 0.5);
}

// Divides by 255 to the nearest integer, for products of two bytes: 100 * 50 = 5000 gives 5127 /
// 255 = 20, where plain division would give 19.
std::uint8_t Div255(unsigned x) {
    return static_cast<std::uint8_t>((x + 127) / 255);
}

// Maps any texel index into 0 to size - 1. C++ remainders keep the sign, so Repeat adds size and
// reduces again: -1 with size 13 becomes 12. Clamp turns -1 into 0 and 13 into 12.
std::int64_t Wrap(std::int64_t i, int size, TextureWrapMode mode) {
    if (mode == TextureWrapMode::Repeat) {
        return ((i % size) + size) % size;
    }
    return std::clamp<std::int64_t>(i, 0, size - 1);
}

// One texture lookup together with a flag that tells the comparison whether the texel choice can
// be held against the rasteriser. Bilinear lookups leave the flag false.
struct ReferenceSample {
    Color32 color;
    // Point sampling this close to a texel edge may pick either texel.
    bool ambiguous = false;
};

// Looks up one colour in double precision, so that the only integer steps are the 8-bit filter
// weights. Out-of-range coordinates are brought back per texel by Wrap, not by wrapping u and v
// first.
ReferenceSample Sample(const Texture2D& texture, double u, double v) {
    const int w = texture.width(), h = texture.height();
    auto texel = [&](std::int64_t x, std::int64_t y) {
        return texture.data()[Wrap(y, h, texture.wrapMode) * w + Wrap(x, w, texture.wrapMode)];
    };
    // Written as negated comparisons so that NaN, which fails every comparison, also enters this
    // branch.
    if (!(std::fabs(u) < 1e6) || !(std::fabs(v) < 1e6)) {
        // Coordinates that are not numbers or absurdly large sample the bottom left corner side.
        u = !(u > -1e6) ? -1e6 : std::min(u, 1e6);
        // NaN and minus infinity both end at -1e6. The limits keep the later casts to 64-bit
        // integers defined.
        v = !(v > -1e6) ? -1e6 : std::min(v, 1e6);
    }
    if (texture.filterMode == FilterMode::Point) {
        const double x = u * w, y = v * h;
        // Within a thousandth of a texel of an edge, a tiny difference in u or v moves the lookup
        // to the neighbouring texel, whose colour can be entirely different.
        const bool ambiguous = std::fabs(x - std::round(x)) < 1e-3 || std::fabs(y - std::round(y)) < 1e-3;
        return {texel(static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y))),
                ambiguous};
    }
    // Texel centres sit at half coordinates, hence the shift by 0.5. With u = 0.25 and width 13,
    // fx is 2.75, so texels 2 and 3 are blended with wx = 0.75 * 256 = 192.
    const double fx = u * w - 0.5, fy = v * h - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    // The weights run from 0 to 256 inclusive; 256 takes the right or upper neighbour alone.
    const int wx = static_cast<int>((fx - x0) * 256 + 0.5), wy = static_cast<int>((fy - y0) * 256 + 0.5);
    const auto x = static_cast<std::int64_t>(x0), y = static_cast<std::int64_t>(y0);
    // At the border x may be -1 or x + 1 may equal the width. For u = 0 both columns are texel 0
    // under Clamp, but the last and first columns under Repeat.
    const Color32 c00 = texel(x, y), c10 = texel(x + 1, y), c01 = texel(x, y + 1), c11 = texel(x + 1, y + 1);
    // The four weights add up to 256 * 256 = 65536, which the shift by 16 divides out, with 32768
    // added to round to nearest. The largest sum, 255 * 65536 + 32768, fits an int.
    auto mix = [&](int a, int b, int c, int d) {
        return static_cast<std::uint8_t>(
            ((a * (256 - wx) + b * wx) * (256 - wy) + (c * (256 - wx) + d * wx) * wy + 32768) >> 16);
    };
    return {{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
             mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)}};
}

// The reference: returns a mask of pixels whose value is ambiguous.
std::vector<bool> ReferenceDraw(RenderTexture& target, const std::vector<RasterVertex>& vertices,
                                const std::vector<std::uint32_t>& indices, const RasterState& state) {
    std::vector<bool> ambiguous(static_cast<std::size_t>(target.width() * target.height()), false);
    // The drawn area is the clip rectangle cut to the target. The upper ends are exclusive, so an
    // empty overlap simply runs no loop.
    const int x0 = std::max(state.clip.x, 0), y0 = std::max(state.clip.y, 0);
    const int x1 = std::min(state.clip.xMax(), target.width()),
              y1 = std::min(state.clip.yMax(), target.height());
    // A null texture stays null through the cast, and the triangle is then drawn in its tint
    // alone.
    const auto* texture = dynamic_cast<const Texture2D*>(state.texture);
    // Leftover indices that do not make up a whole triangle are ignored.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // A bad index drops its own triangle only; the ones after it are still drawn.
        if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() ||
            indices[t + 2] >= vertices.size()) {
            continue;
        }
        const RasterVertex* v[3] = {&vertices[indices[t]], &vertices[indices[t + 1]],
                                    &vertices[indices[t + 2]]};
        bool finite = true;
        for (const RasterVertex* p : v) {
            finite = finite && std::isfinite(p->position.x) && std::isfinite(p->position.y);
        }
        // This must precede Snap, because converting NaN or infinity to an integer is undefined.
        if (!finite) {
            continue;
        }
        // An edge value multiplies two differences of 64-bit coordinates, which can need more than
        // 64 bits. The 128-bit type keeps the sign exact, and coverage rests on that sign.
        __extension__ typedef __int128 Wide;
        Wide sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            sx[k] = Snap(v[k]->position.x);
            sy[k] = Snap(v[k]->position.y);
        }
        // Twice the signed area of a, b and the point, in 1/256 pixel units, positive when the
        // point lies left of the direction a to b. From (0, 0) to (256, 0), the point (0, 256)
        // gives 65536.
        auto edge = [&](int a, int b, Wide px, Wide py) {
            return (sx[b] - sx[a]) * (py - sy[a]) - (sy[b] - sy[a]) * (px - sx[a]);
        };
        Wide area = edge(0, 1, sx[2], sy[2]);
        // Collinear or repeated vertices, and slivers that snapping flattened, cover nothing.
        if (area == 0) {
            continue;
        }
        int order[3] = {0, 1, 2};
        // Swapping two corners makes the winding counter-clockwise, so inside is positive for all
        // three edges whichever way the triangle came in. Only coverage uses this order; colours
        // and texture coordinates still follow v.
        if (area < 0) {
            std::swap(order[1], order[2]);
        }
        // Decides who owns a pixel centre lying exactly on an edge. In counter-clockwise order
        // with y up, left edges run downwards and top edges run leftwards. Two triangles on
        // opposite sides of an edge run along it in opposite directions, so exactly one of them
        // claims the centre.
        auto topLeft = [&](int a, int b) { return sy[b] - sy[a] < 0 || (sy[b] == sy[a] && sx[b] < sx[a]); };
        // Barycentrics from the unsnapped positions, in double.
        const double ax = v[0]->position.x, ay = v[0]->position.y, bx = v[1]->position.x,
                     by = v[1]->position.y, cx = v[2]->position.x, cy = v[2]->position.y;
        const double det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        // Tested apart from the snapped area, since the two come from different coordinates and
        // det is a divisor below.
        if (det == 0) {
            continue;
        }
        // Equal corner colours bypass interpolation, so rounding in the weighted sum cannot shift
        // a byte.
        const bool flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
        for (int py = y0; py < y1; ++py) {
            for (int px = x0; px < x1; ++px) {
                // The centre of the pixel on the same 1/256 grid as the vertices: pixel 20 gives
                // 20 * 256 + 128 = 5248, which is 20.5.
                const Wide qx = Wide{px} * 256 + 128, qy = Wide{py} * 256 + 128;
                bool covered = true;
                for (int k = 0; k < 3; ++k) {
                    const int a = order[k], b = order[(k + 1) % 3];
                    const Wide e = edge(a, b, qx, qy);
                    // An edge value of exactly zero counts only on a top or left edge, so
                    // neighbouring triangles neither overlap nor leave a gap.
                    covered = covered && (e > 0 || (e == 0 && topLeft(a, b)));
                }
                if (!covered) {
                    continue;
                }
                const double fx = px + 0.5, fy = py + 0.5;
                const double l1 = ((fx - ax) * (cy - ay) - (cx - ax) * (fy - ay)) / det;
                const double l2 = ((bx - ax) * (fy - ay) - (fx - ax) * (by - ay)) / det;
                // Taken as the remainder so that the three weights sum to one. At the second
                // vertex l1 is 1 and the other two are 0.
                const double l0 = 1.0 - l1 - l2;
                const double u = v[0]->uv.x * l0 + v[1]->uv.x * l1 + v[2]->uv.x * l2;
                const double w = v[0]->uv.y * l0 + v[1]->uv.y * l1 + v[2]->uv.y * l2;
                // White stands in for a missing texture: Div255(255 * t) is t, so the source
                // colour becomes the tint itself.
                ReferenceSample sample{Color32{255, 255, 255, 255}};
                if (texture != nullptr) {
                    sample = Sample(*texture, u, w);
                }
                Color32 tint;
                if (flat) {
                    tint = Color32(v[0]->color * state.tint);
                } else {
                    // Interpolation and the state's tint are applied in floating point and reduced
                    // to bytes once. Round255 also absorbs a NaN channel.
                    const Color c = (v[0]->color * l0 + v[1]->color * l1 + v[2]->color * l2) * state.tint;
                    tint = {Round255(c.r * 255), Round255(c.g * 255), Round255(c.b * 255),
                            Round255(c.a * 255)};
                }
                const Color32 s = sample.color;
                const Color32 source{Div255(s.r * tint.r), Div255(s.g * tint.g), Div255(s.b * tint.b),
                                     Div255(s.a * tint.a)};
                Color32& d = target.data()[py * target.width() + px];
                // Blending goes through the rasteriser's own Blend, so a difference between the
                // two images comes from coverage, sampling or tint. Triangles are applied in index
                // order, because a later one blends over an earlier one.
                d = Rasterizer::Blend(source, d, state.blend);
                // Once set, the mark stays: a later triangle may blend over the doubtful colour
                // and carry it along.
                ambiguous[static_cast<std::size_t>(py * target.width() + px)] =
                    ambiguous[static_cast<std::size_t>(py * target.width() + px)] || sample.ambiguous;
            }
        }
    }
    return ambiguous;
}

// Fills a texture with repeatable noise. The fixed seed gives the same pixels on each call with
// the same size, so a failing case can be run again unchanged.
std::shared_ptr<Texture2D> TestTexture(int w, int h, FilterMode filter, TextureWrapMode wrap) {
    auto texture = std::make_shared<Texture2D>(w, h);
    Random random(11);
    std::vector<Color32> pixels(static_cast<std::size_t>(w * h));
    for (Color32& p : pixels) {
        // Opaque, clear and partial alphas all occur.
        const int alpha = random.Range(0, 6);
        // A braced list evaluates left to right, so the random calls happen in the same order with
        // any compiler. An alpha draw of 3 or more means opaque, 0 means clear, and 1 or 2 draws a
        // partial value.
        p = Color32{static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(random.Range(0, 256)),
                    static_cast<std::uint8_t>(alpha >= 3   ? 255
                                              : alpha == 0 ? 0
                                                           : random.Range(1, 255))};
    }
    // EXPECT rather than ASSERT, as the function returns a value and a failing ASSERT needs a void
    // return.
    EXPECT_TRUE(texture->SetPixels32(pixels));
    texture->filterMode = filter;
    texture->wrapMode = wrap;
    return texture;
}

// A textured quad as sprites make it: corners around (cx, cy), turned and scaled, uv rect mapped.
std::vector<RasterVertex> Quad(float cx, float cy, float w, float h, float degrees, Rect uv = {0, 0, 1, 1},
                               Color color = Color::white()) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    // Corners run counter-clockwise from the bottom left. A negative width or height mirrors them
    // while the texture coordinates stay with their corner, which flips the image; flipping one
    // axis also reverses the winding.
    const Vector2 corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    const Vector2 uvs[4] = {
        {uv.xMin(), uv.yMin()}, {uv.xMax(), uv.yMin()}, {uv.xMax(), uv.yMax()}, {uv.xMin(), uv.yMax()}};
    std::vector<RasterVertex> out;
    for (int i = 0; i < 4; ++i) {
        // Turns the corner about the origin first and moves it to (cx, cy) after, so the quad
        // spins about its own centre. At 90 degrees the corner (-1, -1) lands at (1, -1) from the
        // centre.
        out.push_back({{cx + corners[i].x * c - corners[i].y * s, cy + corners[i].x * s + corners[i].y * c},
                       uvs[i],
                       color});
    }
    return out;
}

// Two triangles sharing the diagonal from corner 0 to corner 2.
const std::vector<std::uint32_t> quadIndices = {0, 1, 2, 0, 2, 3};
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One row of the comparison table. Cases are filled in by position, so the field order matters and
// a case must spell out every field before the last one it changes. The vertices come from a
// function that the test body calls.
struct DrawCase {
    const char* name;
    std::function<std::vector<RasterVertex>()> vertices;
    std::vector<std::uint32_t> indices = quadIndices;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
    BlendState blend = BlendState::Alpha();
    Color tint = Color::white();
    // Far larger than the target, so by default only the target's own edges cut the drawing.
    RectInt clip{0, 0, 1 << 30, 1 << 30};
    bool textured = true;
    int textureWidth = 13;
    int textureHeight = 11;
};

// GoogleTest finds this by argument lookup and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const DrawCase& c, std::ostream* out) {
    *out << c.name;
}

// Carries no state of its own; each case builds its texture and both targets afresh.
class RasterizerMatchesReference : public ::testing::TestWithParam<DrawCase> {};

// Draws the same vertices with the rasteriser and with ReferenceDraw, then compares the two
// targets channel by channel.
TEST_P(RasterizerMatchesReference, WithinTolerance) {
    const DrawCase& c = GetParam();
    auto texture = TestTexture(c.textureWidth, c.textureHeight, c.filter, c.wrap);
    const std::vector<RasterVertex> vertices = c.vertices();
    RasterState state;
    // The state keeps a plain pointer, so the shared texture above has to outlive both draws.
    state.texture = c.textured ? texture.get() : nullptr;
    state.blend = c.blend;
    state.tint = c.tint;
    state.clip = c.clip;
    RenderTexture drawn(targetWidth, targetHeight), expected(targetWidth, targetHeight);
    // Partly transparent, so blend states that read or write the target's alpha have something to
    // show. Both targets must start from it, as blending depends on what is already there.
    const Color32 background{40, 90, 160, 200};
    drawn.Clear(background);
    expected.Clear(background);
    Rasterizer::DrawTriangles(drawn, vertices, c.indices, state);
    const std::vector<bool> ambiguous = ReferenceDraw(expected, vertices, c.indices, state);
    int changed = 0;
    for (int i = 0; i < targetWidth * targetHeight; ++i) {
        const Color32 a = drawn.data()[i], b = expected.data()[i];
        // Counted on the reference image and before the ambiguity check, so skipped pixels still
        // prove that the case drew something.
        changed += b == background ? 0 : 1;
        if (ambiguous[static_cast<std::size_t>(i)]) {
            continue;
        }
        // Bytes promote to int before the subtraction, so the differences can be negative and
        // std::abs works as intended.
        const int worst =
            std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        ASSERT_LE(worst, tolerance) << "pixel " << i % targetWidth << ", " << i / targetWidth << ": drawn "
                                    << int(a.r) << " " << int(a.g) << " " << int(a.b) << " " << int(a.a)
                                    << ", expected " << int(b.r) << " " << int(b.g) << " " << int(b.b) << " "
                                    << int(b.a);
    }
    // Every case draws something, or its match would prove nothing.
    EXPECT_GT(changed, 0);
}

// All three colour channels and alpha differ between corners, so each interpolated channel has a
// slope to get right.
const Color gradient[4] = {Color(1, 0.2f, 0.1f, 1), Color(0.1f, 1, 0.3f, 0.7f), Color(0.2f, 0.3f, 1, 0.4f),
                           Color(1, 1, 0.2f, 0.9f)};

// The name field becomes the test's suffix, so names must be unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerMatchesReference,
    ::testing::Values(
        DrawCase{"SubPixelOffset", [] { return Quad(20.3f, 18.7f, 13, 11, 0); }},
        DrawCase{"FlippedOffset", [] { return Quad(20.3f, 18.7f, -13, 11, 0); }},
        DrawCase{"FlippedBothScaled", [] { return Quad(20.6f, 18.2f, -13 * 1.3f, -11 * 1.3f, 0); }},
        DrawCase{"ScaledUp", [] { return Quad(23.1f, 19.4f, 13 * 2.37f, 11 * 2.37f, 0); }},
        DrawCase{"ScaledDown", [] { return Quad(20.6f, 15.2f, 13 * 0.61f, 11 * 0.61f, 0); }},
        DrawCase{"SlightScale", [] { return Quad(24.2f, 20.1f, 13 * 1.05f, 11 * 1.05f, 0); }},
        DrawCase{"Rotated", [] { return Quad(24.4f, 19.6f, 26, 22, 30); }},
        DrawCase{"RotatedFlipped", [] { return Quad(24.4f, 19.6f, -26, 22, 117); }},
        DrawCase{"PointSampled", [] { return Quad(22.3f, 19.9f, 31, 27, 12); }, quadIndices, FilterMode::Point},
        DrawCase{"RepeatTiles", [] { return Quad(24, 20, 40, 30, 8, Rect(-1.3f, -0.6f, 3.1f, 2.4f)); }, quadIndices,
                 FilterMode::Bilinear, TextureWrapMode::Repeat},
        DrawCase{"RepeatPoint", [] { return Quad(24, 20, 40, 30, 0, Rect(-1.3f, -0.6f, 3.1f, 2.4f)); }, quadIndices,
                 FilterMode::Point, TextureWrapMode::Repeat},
        DrawCase{"ClampOutsideUv", [] { return Quad(24, 20, 40, 30, 0, Rect(-0.5f, -0.5f, 2, 2)); }},
        DrawCase{"CutByTargetEdges", [] { return Quad(2.3f, 37.6f, 30, 25, 20); }},
        DrawCase{"CutByClip", [] { return Quad(24.5f, 20.5f, 40, 34, 5); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Alpha(), Color::white(), RectInt{7, 5, 29, 21}},
        DrawCase{"Tinted", [] { return Quad(20.3f, 18.7f, 29, 23, 10, {0, 0, 1, 1}, Color(0.9f, 0.5f, 0.2f, 0.8f)); },
                 quadIndices, FilterMode::Bilinear, TextureWrapMode::Clamp, BlendState::Alpha(), Color(1, 0.7f, 1, 0.9f)},
        DrawCase{"VertexColours",
                 [] {
                     auto q = Quad(24.3f, 20.2f, 36, 30, 15);
                     for (int i = 0; i < 4; ++i) {
                         q[static_cast<std::size_t>(i)].color = gradient[i];
                     }
                     return q;
                 }},
        DrawCase{"VertexColoursUntextured",
                 [] {
                     auto q = Quad(24.3f, 20.2f, 36, 30, 15);
                     for (int i = 0; i < 4; ++i) {
                         // With no texture the sample is white, so the interpolated colour alone
                         // decides the source pixel.
                         q[static_cast<std::size_t>(i)].color = gradient[i];
                     }
                     return q;
                 },
                 quadIndices, FilterMode::Bilinear, TextureWrapMode::Clamp, BlendState::Alpha(), Color::white(),
                 RectInt{0, 0, 1 << 30, 1 << 30}, false},
        DrawCase{"NaNVertexColour",
                 [] {
                     auto q = Quad(24.3f, 20.2f, 36, 30, 15);
                     for (int i = 0; i < 4; ++i) {
                         q[static_cast<std::size_t>(i)].color = gradient[i];
                     }
                     // Corner 2 belongs to both triangles, and NaN times any weight is NaN, so
                     // green reads as 0 over the whole quad while the other channels still
                     // interpolate.
                     q[2].color.g = nan;
                     return q;
                 }},
        // Triangles of a mesh with their own texture coordinates: planes differ per triangle.
        DrawCase{"MeshWithOwnUvs",
                 [] {
                     // The third triangle, 1 3 2, is wound the other way and overlaps the first
                     // two, so both winding and blending order matter.
                     return std::vector<RasterVertex>{{{3.2f, 4.1f}, {0.1f, 0.0f}, gradient[0]},
                                                      {{44.7f, 7.3f}, {0.9f, 0.2f}, gradient[1]},
                                                      {{30.1f, 36.6f}, {0.6f, 1.0f}, gradient[2]},
                                                      {{5.5f, 30.2f}, {-0.2f, 0.8f}, gradient[3]}};
                 },
                 {0, 1, 2, 0, 2, 3, 1, 3, 2}},
        DrawCase{"Premultiplied", [] { return Quad(24.3f, 20.4f, 30, 26, 22); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Premultiplied(), Color(1, 1, 1, 0.8f)},
        DrawCase{"Additive", [] { return Quad(24.3f, 20.4f, 30, 26, 22); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Additive()},
        DrawCase{"Multiply", [] { return Quad(24.3f, 20.4f, 30, 26, 22); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Multiply()},
        DrawCase{"Opaque", [] { return Quad(24.3f, 20.4f, 30, 26, 22); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Opaque()},
        DrawCase{"OtherBlendState", [] { return Quad(24.3f, 20.4f, 30, 26, 22); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp,
                 BlendState{BlendFactor::OneMinusDstColor, BlendFactor::One, BlendFactor::One, BlendFactor::Zero}},
        // Textures one texel wide or high: every bilinear sample lies on the border.
        DrawCase{"OneTexelWideRepeat", [] { return Quad(24.3f, 20.4f, 30, 26, 0, Rect(-0.7f, -0.2f, 2.3f, 1.6f)); },
                 quadIndices, FilterMode::Bilinear, TextureWrapMode::Repeat, BlendState::Alpha(), Color::white(),
                 RectInt{0, 0, 1 << 30, 1 << 30}, true, 1, 7},
        DrawCase{"OneTexelRotated", [] { return Quad(24.3f, 20.4f, 30, 26, 40); }, quadIndices, FilterMode::Bilinear,
                 TextureWrapMode::Clamp, BlendState::Alpha(), Color::white(), RectInt{0, 0, 1 << 30, 1 << 30}, true, 1,
                 1},
        // Past the fixed-point range: clipped to the guard band first.
        DrawCase{"HugeTriangle",
                 [] {
                     // Texture coordinates are the position divided by 26 and 22, so the 13x11
                     // texture repeats every 26 by 22 pixels, two pixels to a texel, even though
                     // the corners lie millions of pixels away.
                     return std::vector<RasterVertex>{{{-3e6f, -2e6f}, {-3e6f / 26, -2e6f / 22}},
                                                      {{5e6f, -2e6f}, {5e6f / 26, -2e6f / 22}},
                                                      {{-3e6f, 4e6f}, {-3e6f / 26, 4e6f / 22}}};
                 },
                 {0, 1, 2}, FilterMode::Bilinear, TextureWrapMode::Repeat},
        // Hostile input: NaN texture coordinates sample a corner, NaN or infinite positions and
        // collinear or repeated vertices draw nothing, bad indices are skipped.
        DrawCase{"HostileVertices",
                 [] {
                     const float inf = std::numeric_limits<float>::infinity();
                     // Only the first triple, 0 1 2, puts down pixels, and these satisfy the check
                     // that something changed. The rest are, in order, a NaN position, an infinite
                     // one, three collinear points, a repeated vertex and index 99 of 8 vertices.
                     return std::vector<RasterVertex>{{{4.2f, 3.3f}, {nan, 0.5f}},  {{40.6f, 8.1f}, {1, nan}},
                                                      {{20.2f, 35.5f}, {nan, nan}}, {{nan, 3}, {0, 0}},
                                                      {{inf, 9}, {0, 0}},           {{10, 10}, {0, 0}},
                                                      {{20, 20}, {0, 0}},           {{30, 30}, {0, 0}}};
                 },
                 {0, 1, 2, 3, 1, 2, 4, 0, 1, 5, 6, 7, 5, 5, 6, 0, 1, 99}}),
    [](const auto& row) { return std::string(row.param.name); });

// A quad's two triangles shaded as one run per row cover exactly the pixels of the triangles
// drawn one call each, with the same colours within the tolerance.
TEST(RasterizerQuads, PairedTrianglesMatchSeparateDraws) {
    auto texture = TestTexture(13, 11, FilterMode::Bilinear, TextureWrapMode::Clamp);
    RasterState textured;
    textured.texture = texture.get();
    // Turns the red channel into a counter: all blend factors are One and the source red is 1/255,
    // so each time a pixel is covered its red byte grows by 1.
    RasterState counting;
    counting.blend = {BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One};
    counting.tint = Color(1 / 255.0f, 0, 0, 0);
    for (const float degrees : {0.0f, 30.0f, 90.0f, 200.0f}) {
        const std::vector<RasterVertex> quad = Quad(23.7f, 19.2f, 29.3f, 21.1f, degrees);
        // Looped by pointer, so the comparison below can tell which state is in use from its
        // address.
        for (const RasterState* state : {&counting, &textured}) {
            RenderTexture paired(targetWidth, targetHeight), separate(targetWidth, targetHeight);
            // The counters have to start at zero for the red byte to mean a number of hits.
            paired.Clear(Color32{});
            separate.Clear(Color32{});
            Rasterizer::DrawTriangles(paired, quad, quadIndices, *state);
            const std::uint32_t first[] = {0, 1, 2}, second[] = {0, 2, 3};
            // One triangle per call leaves the rasteriser nothing to pair up.
            Rasterizer::DrawTriangles(separate, quad, first, *state);
            Rasterizer::DrawTriangles(separate, quad, second, *state);
            for (int i = 0; i < targetWidth * targetHeight; ++i) {
                const Color32 a = paired.data()[i], b = separate.data()[i];
                if (state == &counting) {
                    // Coverage must agree exactly: a pixel shaded twice along the diagonal would
                    // read 2 and a missed one 0. The tolerance applies to textured colours only.
                    ASSERT_EQ(a, b) << "pixel " << i << " at " << degrees << " degrees";
                } else {
                    ASSERT_LE(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                        std::abs(a.a - b.a)}),
                              tolerance)
                        << "pixel " << i << " at " << degrees << " degrees";
                }
            }
        }
    }
}

// Meshes with sub-pixel vertices cover each pixel inside exactly once, whatever the triangle
// order or winding, and whether neighbours pair up as quads or not.
TEST(RasterizerQuads, JitteredGridCoversEachPixelOnce) {
    constexpr int cells = 5;
    Random random(3);
    std::vector<RasterVertex> vertices;
    for (int y = 0; y <= cells; ++y) {
        for (int x = 0; x <= cells; ++x) {
            // Vertices on the border stay put, so the outline remains a known rectangle whatever
            // the random offsets are.
            const bool border = x == 0 || y == 0 || x == cells || y == cells;
            const float jitter = border ? 0.0f : 1.0f;
            // Columns are 8 apart and rows 7, so offsets of up to 2.5 each way still leave
            // neighbours at least 3 and 2 pixels apart, in their original order.
            vertices.push_back({{4.0f + x * 8.0f + jitter * random.Range(-2.5f, 2.5f),
                                 3.0f + y * 7.0f + jitter * random.Range(-2.5f, 2.5f)}});
        }
    }
    std::vector<std::uint32_t> quads, shuffled;
    for (std::uint32_t y = 0; y < cells; ++y) {
        for (std::uint32_t x = 0; x < cells; ++x) {
            // Each vertex row holds cells + 1 = 6 entries, so the first cell has a = 0, b = 1, c =
            // 7 and d = 6.
            const std::uint32_t a = y * (cells + 1) + x, b = a + 1, c = a + cells + 2, d = a + cells + 1;
            quads.insert(quads.end(), {a, b, c, a, c, d});
        }
    }
    // Counts down from the last of the 50 triangles. The test comes before the decrement, so the
    // unsigned counter reaches 0 inside the loop without wrapping first.
    for (std::size_t t = quads.size() / 3; t-- > 0;) {
        // Reversed order, every other triangle wound the other way.
        if (t % 2 == 0) {
            shuffled.insert(shuffled.end(), {quads[t * 3], quads[t * 3 + 1], quads[t * 3 + 2]});
        } else {
            // Exchanging the last two corners reverses the winding and keeps the same triangle.
            shuffled.insert(shuffled.end(), {quads[t * 3], quads[t * 3 + 2], quads[t * 3 + 1]});
        }
    }
    RasterState counting;
    // Same counting state as in the paired test: the red byte ends up as the number of times a
    // pixel was covered.
    counting.blend = {BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One};
    counting.tint = Color(1 / 255.0f, 0, 0, 0);
    for (const auto* indices : {&quads, &shuffled}) {
        RenderTexture target(targetWidth, targetHeight);
        target.Clear(Color32{});
        Rasterizer::DrawTriangles(target, vertices, *indices, counting);
        for (int y = 0; y < targetHeight; ++y) {
            for (int x = 0; x < targetWidth; ++x) {
                // The outline is the unjittered rectangle from (4, 3) to (44, 38).
                const int expected = (x >= 4 && x < 44 && y >= 3 && y < 38) ? 1 : 0;
                // A red of 2 would mean neighbouring triangles overlap there, and 0 inside the
                // outline would mean a gap between them.
                ASSERT_EQ(target.data()[y * targetWidth + x].r, expected) << "pixel " << x << ", " << y;
            }
        }
    }
}

// Two huge triangles sharing a diagonal through the target, far past the fixed-point range,
// still draw every pixel exactly once.
TEST(RasterizerQuads, HugeQuadCoversEachPixelOnce) {
    // The diagonal y = 0.8 x crosses the target corner to corner.
    const std::vector<RasterVertex> vertices = {
        {{-1e30f, -0.8e30f}}, {{1e30f, -1e30f}}, {{1e30f, 0.8e30f}}, {{-1e30f, 1e30f}}};
    // The count replaces ReferenceDraw here, because 1e30 * 256 is far beyond the 64-bit integers
    // that Snap returns.
    RasterState counting;
    counting.blend = {BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One};
    counting.tint = Color(1 / 255.0f, 0, 0, 0);
    RenderTexture target(targetWidth, targetHeight);
    target.Clear(Color32{});
    Rasterizer::DrawTriangles(target, vertices, quadIndices, counting);
    for (int i = 0; i < targetWidth * targetHeight; ++i) {
        // The quad surrounds the whole target, so there is no outside to allow for: each pixel
        // must read 1, the ones along the shared diagonal included.
        ASSERT_EQ(target.data()[i].r, 1) << "pixel " << i;
    }
}

}  // namespace
