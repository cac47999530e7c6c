#include "engine/render/Rasterizer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderTexture.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture.h"
#include "engine/render/detail/RasterSpan.h"

namespace Engine {

namespace {

using detail::BlendKind;
using detail::Plane;
using detail::SpanShader;
using detail::TintMode;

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

constexpr Color32 white32{255, 255, 255, 255};

// What every triangle of one draw shares.
struct DrawSetup {
    RenderTexture& target;
    RectInt clip;
    const RasterState& state;
    const Texture* texture;
    detail::TexelSource texels;
    BlendKind blend;
    bool program;
};

bool NearInteger(float value, float& snapped) {
    snapped = std::round(value);
    return std::fabs(value - snapped) < 1e-4f;
}

// A quad with two triangles split along a diagonal, screen aligned, one texel per pixel, plain
// colour: blended row by row straight from the texture.
bool TryAlignedQuad(const DrawSetup& setup, std::span<const RasterVertex> vertices,
                    std::span<const std::uint32_t> indices) {
    if (vertices.size() != 4 || indices.size() != 6 || setup.program || setup.texture == nullptr ||
        setup.blend == BlendKind::Other) {
        return false;
    }
    for (const RasterVertex& v : vertices) {
        if (!(v.color == vertices[0].color)) {
            return false;
        }
    }
    const Color32 color(vertices[0].color * setup.state.tint);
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
        if (mask != 0x7 && mask != 0xb && mask != 0xd && mask != 0xe) {
            return false;
        }
        omitted[t] = mask == 0x7 ? 3 : (mask == 0xb ? 2 : (mask == 0xd ? 1 : 0));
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
    if (!NearInteger(minX, x0) || !NearInteger(maxX, x1) || !NearInteger(minY, y0) ||
        !NearInteger(maxY, y1)) {
        return false;
    }
    const Texture& texture = *setup.texture;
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
    const RectInt clip = setup.clip;
    const int px0 = static_cast<int>(x0), py0 = static_cast<int>(y0);
    const int startX = std::max(px0, clip.x), endX = std::min(px0 + width, clip.xMax());
    const int startY = std::max(py0, clip.y), endY = std::min(py0 + height, clip.yMax());
    const std::size_t targetWidth = static_cast<std::size_t>(setup.target.width());
    const std::size_t textureWidth = static_cast<std::size_t>(texture.width());
    for (int y = startY; y < endY; ++y) {
        const int tv = tv0 + sv * (y - py0);
        const int tu = tu0 + su * (startX - px0);
        Color32* row = setup.target.data() + static_cast<std::size_t>(y) * targetWidth +
                       static_cast<std::size_t>(startX);
        const Color32* texels =
            texture.data() + static_cast<std::size_t>(tv) * textureWidth + static_cast<std::size_t>(tu);
        // Rows are a target width apart, a stride the hardware prefetcher picks up late.
        if (y + 2 < endY) {
            const char* ahead = reinterpret_cast<const char*>(row + 2 * targetWidth);
            for (int offset = 0; offset < (endX - startX) * 4; offset += 64) {
                __builtin_prefetch(ahead + offset, 1);
            }
        }
        detail::BlendTexels(row, texels, endX - startX, su, color, setup.blend, setup.state.blend);
    }
    return true;
}

// ---- Coverage: vertices snap to 1/256 pixel; edges are evaluated exactly in integers at pixel
// centres, so the top-left rule holds without exception.

constexpr int subpixelBits = 8;
constexpr std::int64_t subpixel = std::int64_t{1} << subpixelBits;
// Fixed-point edge terms stay inside 64 bits for coordinates within this many pixels; larger
// triangles are clipped to it first.
constexpr double guard = 1048576.0;

struct Point2d {
    double x;
    double y;
};

struct Fixed2 {
    std::int64_t x;
    std::int64_t y;
};

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(numerator / denominator) for a numerator that grows by `step` per row.
struct Stepper {
    std::int64_t quotient = 0;
    std::int64_t remainder = 0;
    std::int64_t denominator = 1;
    std::int64_t stepQuotient = 0;
    std::int64_t stepRemainder = 0;

    void Start(std::int64_t numerator, std::int64_t denom, std::int64_t step) {
        denominator = denom;
        quotient = FloorDiv(numerator, denom);
        remainder = numerator - quotient * denom;
        stepQuotient = FloorDiv(step, denom);
        stepRemainder = step - stepQuotient * denom;
    }
    void Next() {
        quotient += stepQuotient;
        remainder += stepRemainder;
        if (remainder >= denominator) {
            ++quotient;
            remainder -= denominator;
        }
    }
};

enum class EdgeKind { Left, Right, Horizontal };

struct EdgeWalk {
    EdgeKind kind = EdgeKind::Horizontal;
    Stepper bound;
    std::int64_t value = 0;
    std::int64_t step = 0;
};

// For edge a->b of a counter-clockwise triangle (y up), pixel px of row py is covered when
// N = dx * (Py - ay) - dy * (Px - ax) + bias >= 0 at its centre (Px, Py); bias -1 excludes the
// edge itself unless it is a top or left edge.
EdgeWalk StartEdge(Fixed2 a, Fixed2 b, int firstRow) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t bias = (dy < 0 || (dy == 0 && dx < 0)) ? 0 : -1;
    const std::int64_t py = static_cast<std::int64_t>(firstRow) * subpixel + subpixel / 2;
    // N = c - dy * subpixel * px for this row; c grows by dx * subpixel per row.
    const std::int64_t c = dx * (py - a.y) + dy * a.x - dy * (subpixel / 2) + bias;
    const std::int64_t step = dx * subpixel;
    EdgeWalk edge;
    if (dy > 0) {
        edge.kind = EdgeKind::Right;  // px <= floor(c / (dy * subpixel))
        edge.bound.Start(c, dy * subpixel, step);
    } else if (dy < 0) {
        edge.kind = EdgeKind::Left;  // px >= ceil(-c / (-dy * subpixel))
        const std::int64_t denominator = -dy * subpixel;
        edge.bound.Start(-c + denominator - 1, denominator, -step);
    } else {
        edge.kind = EdgeKind::Horizontal;  // the whole row or none of it
        edge.value = c;
        edge.step = step;
    }
    return edge;
}

// The rows of one triangle inside the clip, in order: Next gives each row's run of covered
// pixels (possibly empty).
class TriangleRows {
public:
    // False when nothing of the triangle can be inside the clip.
    bool Start(Fixed2 p0, Fixed2 p1, Fixed2 p2, const RectInt& clip) {
        const std::int64_t area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
        if (area == 0) {
            return false;
        }
        if (area < 0) {
            std::swap(p1, p2);
        }
        const std::int64_t minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
        const std::int64_t minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
        left = std::max<std::int64_t>(clip.x, minX >> subpixelBits);
        right = std::min<std::int64_t>(clip.xMax(), (maxX + subpixel - 1) >> subpixelBits);
        firstRow = static_cast<int>(std::max<std::int64_t>(clip.y, minY >> subpixelBits));
        endRow = static_cast<int>(std::min<std::int64_t>(clip.yMax(), (maxY + subpixel - 1) >> subpixelBits));
        if (left >= right || firstRow >= endRow) {
            return false;
        }
        edges[0] = StartEdge(p0, p1, firstRow);
        edges[1] = StartEdge(p1, p2, firstRow);
        edges[2] = StartEdge(p2, p0, firstRow);
        return true;
    }

    // The next row's run [x0, x1); false when it is empty.
    bool Next(int& x0, int& x1) {
        std::int64_t from = left, to = right;
        bool inside = true;
        for (EdgeWalk& edge : edges) {
            switch (edge.kind) {
                case EdgeKind::Right:
                    to = std::min(to, edge.bound.quotient + 1);
                    edge.bound.Next();
                    break;
                case EdgeKind::Left:
                    from = std::max(from, edge.bound.quotient);
                    edge.bound.Next();
                    break;
                case EdgeKind::Horizontal:
                    inside = inside && edge.value >= 0;
                    edge.value += edge.step;
                    break;
            }
        }
        // Bounds of nearly flat edges can lie far outside; held to the clip they fit an int.
        x0 = static_cast<int>(std::min(from, right));
        x1 = static_cast<int>(std::max(to, left));
        return inside && from < to;
    }

    int firstRow = 0;
    int endRow = 0;

private:
    EdgeWalk edges[3];
    std::int64_t left = 0;
    std::int64_t right = 0;
};

// Calls emit(y, x0, x1) for each row's run of covered pixels inside the clip.
template <typename Emit>
void CoverFixed(Fixed2 p0, Fixed2 p1, Fixed2 p2, const RectInt& clip, Emit&& emit) {
    TriangleRows rows;
    if (!rows.Start(p0, p1, p2, clip)) {
        return;
    }
    int x0, x1;
    for (int y = rows.firstRow; y < rows.endRow; ++y) {
        if (rows.Next(x0, x1)) {
            emit(y, x0, x1);
        }
    }
}

inline Fixed2 Snap(Point2d p) {
    return {static_cast<std::int64_t>(std::nearbyint(p.x * subpixel)),
            static_cast<std::int64_t>(std::nearbyint(p.y * subpixel))};
}

// Where segment p-q meets the line `axis` = value; computed from the lesser end so that two
// triangles sharing the edge get the same point.
Point2d Intersect(Point2d p, Point2d q, int axis, double value) {
    const bool swap =
        axis == 0 ? (q.x < p.x || (q.x == p.x && q.y < p.y)) : (q.y < p.y || (q.y == p.y && q.x < p.x));
    if (swap) {
        std::swap(p, q);
    }
    if (axis == 0) {
        const double t = (value - p.x) / (q.x - p.x);
        return {value, p.y + (q.y - p.y) * t};
    }
    const double t = (value - p.y) / (q.y - p.y);
    return {p.x + (q.x - p.x) * t, value};
}

// An attribute's plane through three vertices, relative to the first.
struct Gradients {
    double x1, y1, x2, y2, inverse;

    Plane Of(double a0, double a1, double a2) const {
        const double d1 = a1 - a0, d2 = a2 - a0;
        return {a0, (d1 * y2 - d2 * y1) * inverse, (d2 * x1 - d1 * x2) * inverse};
    }
};

inline double At(const Plane& p, double x, double y) {
    return p.at + p.dx * x + p.dy * y;
}

// A triangle ready to draw: finite, not degenerate, near the clip; planes of its texture
// coordinates and vertex colours relative to its first vertex.
struct Triangle {
    Point2d p[3];
    Plane u;
    Plane v;
    Plane color[4];
    // Fragment programs only.
    Plane secondary[4];
    const RasterVertex* first;
    bool flatColor;
    bool flatSecondary = true;

    bool Extends(double limit) const {
        for (const Point2d& q : p) {
            if (std::fabs(q.x) > limit || std::fabs(q.y) > limit) {
                return true;
            }
        }
        return false;
    }
};

bool Prepare(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
             Triangle& t) {
    t.p[0] = {a.position.x, a.position.y};
    t.p[1] = {b.position.x, b.position.y};
    t.p[2] = {c.position.x, c.position.y};
    const Point2d* p = t.p;
    for (const Point2d& q : t.p) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            return false;
        }
    }
    const RectInt& clip = setup.clip;
    if (std::max({p[0].x, p[1].x, p[2].x}) < clip.x || std::min({p[0].x, p[1].x, p[2].x}) > clip.xMax() ||
        std::max({p[0].y, p[1].y, p[2].y}) < clip.y || std::min({p[0].y, p[1].y, p[2].y}) > clip.yMax()) {
        return false;
    }
    Gradients g{p[1].x - p[0].x, p[1].y - p[0].y, p[2].x - p[0].x, p[2].y - p[0].y, 0.0};
    const double area = g.x1 * g.y2 - g.x2 * g.y1;
    if (area == 0.0 || !std::isfinite(area)) {
        return false;
    }
    g.inverse = 1.0 / area;
    t.u = g.Of(a.uv.x, b.uv.x, c.uv.x);
    t.v = g.Of(a.uv.y, b.uv.y, c.uv.y);
    t.first = &a;
    t.flatColor = a.color == b.color && a.color == c.color;
    if (!t.flatColor) {
        const float* ca = &a.color.r;
        const float* cb = &b.color.r;
        const float* cc = &c.color.r;
        for (int k = 0; k < 4; ++k) {
            t.color[k] = g.Of(ca[k], cb[k], cc[k]);
        }
    }
    t.flatSecondary = !setup.program || (a.secondary == b.secondary && a.secondary == c.secondary);
    if (!t.flatSecondary) {
        const float* sa = &a.secondary.r;
        const float* sb = &b.secondary.r;
        const float* sc = &c.secondary.r;
        for (int k = 0; k < 4; ++k) {
            t.secondary[k] = g.Of(sa[k], sb[k], sc[k]);
        }
    }
    return true;
}

// Whether b's attributes are a's planes continued, so a's shading can draw b's pixels.
bool SamePlanes(const Triangle& a, const Triangle& b) {
    if (a.flatColor != b.flatColor || (a.flatColor && !(a.first->color == b.first->color))) {
        return false;
    }
    // Planes are linear, so agreeing at b's corners means agreeing all over b.
    constexpr double tolerance = 1e-6;
    auto agrees = [&](const Plane& pa, const Plane& pb) {
        for (const Point2d& q : b.p) {
            const double inA = At(pa, q.x - a.p[0].x, q.y - a.p[0].y);
            const double inB = At(pb, q.x - b.p[0].x, q.y - b.p[0].y);
            if (!(std::fabs(inA - inB) <= tolerance)) {
                return false;
            }
        }
        return true;
    };
    if (!agrees(a.u, b.u) || !agrees(a.v, b.v)) {
        return false;
    }
    if (!a.flatColor) {
        for (int k = 0; k < 4; ++k) {
            if (!agrees(a.color[k], b.color[k])) {
                return false;
            }
        }
    }
    if (a.flatSecondary != b.flatSecondary || (a.flatSecondary && !(a.first->secondary == b.first->secondary))) {
        return false;
    }
    if (!a.flatSecondary) {
        for (int k = 0; k < 4; ++k) {
            if (!agrees(a.secondary[k], b.secondary[k])) {
                return false;
            }
        }
    }
    return true;
}

// Calls shade(y, x0, x1) for the triangle's covered runs.
template <typename Shade>
void Cover(const Triangle& t, const RectInt& clip, Shade&& shade) {
    if (!t.Extends(guard)) {
        CoverFixed(Snap(t.p[0]), Snap(t.p[1]), Snap(t.p[2]), clip, shade);
        return;
    }
    // Vertices inside the guard band stay exactly as they are, so edges shared with unclipped
    // neighbours do not move.
    Point2d polygon[9] = {t.p[0], t.p[1], t.p[2]};
    Point2d next[9];
    int count = 3;
    for (int plane = 0; plane < 4 && count > 0; ++plane) {
        const int axis = plane / 2;
        const double limit = plane % 2 == 0 ? -guard : guard;
        auto inside = [&](Point2d q) {
            const double value = axis == 0 ? q.x : q.y;
            return plane % 2 == 0 ? value >= limit : value <= limit;
        };
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const Point2d from = polygon[i], to = polygon[(i + 1) % count];
            const bool inFrom = inside(from), inTo = inside(to);
            if (inFrom) {
                next[out++] = from;
            }
            if (inFrom != inTo) {
                next[out++] = Intersect(from, to, axis, limit);
            }
        }
        std::copy_n(next, out, polygon);
        count = out;
    }
    for (int i = 1; i + 1 < count; ++i) {
        CoverFixed(Snap(polygon[0]), Snap(polygon[i]), Snap(polygon[i + 1]), clip, shade);
    }
}

// Two triangles with one set of planes, row by row: where their runs meet (a quad split along
// its diagonal) they shade as one run. Every pixel is covered exactly as drawing them one after
// the other would; pixels both cover are still drawn twice, first for a.
template <typename Shade>
void CoverPair(const Triangle& a, const Triangle& b, const RectInt& clip, Shade&& shade) {
    TriangleRows first, second;
    const bool hasFirst = first.Start(Snap(a.p[0]), Snap(a.p[1]), Snap(a.p[2]), clip);
    const bool hasSecond = second.Start(Snap(b.p[0]), Snap(b.p[1]), Snap(b.p[2]), clip);
    if (!hasFirst || !hasSecond) {
        if (hasFirst || hasSecond) {
            TriangleRows& rows = hasFirst ? first : second;
            int x0, x1;
            for (int y = rows.firstRow; y < rows.endRow; ++y) {
                if (rows.Next(x0, x1)) {
                    shade(y, x0, x1);
                }
            }
        }
        return;
    }
    const int top = std::max(first.endRow, second.endRow);
    for (int y = std::min(first.firstRow, second.firstRow); y < top; ++y) {
        int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        const bool inFirst = y >= first.firstRow && y < first.endRow && first.Next(a0, a1);
        const bool inSecond = y >= second.firstRow && y < second.endRow && second.Next(b0, b1);
        if (inFirst && inSecond && (a1 == b0 || b1 == a0)) {
            shade(y, std::min(a0, b0), std::max(a1, b1));
            continue;
        }
        if (inFirst) {
            shade(y, a0, a1);
        }
        if (inSecond) {
            shade(y, b0, b1);
        }
    }
}

// Runs `draw` with a row shader for the triangle's planes: fragment programs per pixel in
// floats, everything else through the byte kernels.
template <typename Draw>
void WithShader(const DrawSetup& setup, const Triangle& t, Draw&& draw) {
    RenderTexture& target = setup.target;
    const std::size_t targetWidth = static_cast<std::size_t>(target.width());
    const Point2d origin = t.p[0];
    // Tint black with one light and one dark colour has a byte form.
    const bool tintBlackBytes = setup.program && fastPaths && setup.state.tintBlack != TintBlackTexels::None &&
                                setup.texture != nullptr && t.flatColor && t.flatSecondary;
    if (setup.program && !tintBlackBytes) {
        const FragmentProgram& program = *setup.state.fragment;
        const ShaderInputs& inputs = *setup.state.inputs;
        const BlendState& blend = setup.state.blend;
        draw([&](int y, int x0, int x1) {
            Color32* row = target.data() + static_cast<std::size_t>(y) * targetWidth;
            const double cy = y + 0.5 - origin.y;
            for (int x = x0; x < x1; ++x) {
                const double cx = x + 0.5 - origin.x;
                const Vector2 uv{static_cast<float>(At(t.u, cx, cy)), static_cast<float>(At(t.v, cx, cy))};
                const Color vertexColor = t.flatColor ? t.first->color
                                                      : Color(static_cast<float>(At(t.color[0], cx, cy)),
                                                              static_cast<float>(At(t.color[1], cx, cy)),
                                                              static_cast<float>(At(t.color[2], cx, cy)),
                                                              static_cast<float>(At(t.color[3], cx, cy)));
                const Color secondary = t.flatSecondary ? t.first->secondary
                                                        : Color(static_cast<float>(At(t.secondary[0], cx, cy)),
                                                                static_cast<float>(At(t.secondary[1], cx, cy)),
                                                                static_cast<float>(At(t.secondary[2], cx, cy)),
                                                                static_cast<float>(At(t.secondary[3], cx, cy)));
                const Color source = program(
                    FragmentInput{
                        uv, vertexColor, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, secondary},
                    inputs);
                if (setup.blend == BlendKind::Alpha && source.a >= 1.0f) {
                    row[x] = Color32(source);
                } else {
                    row[x] = Rasterizer::Blend(source, row[x], blend);
                }
            }
        });
        return;
    }
    SpanShader shader;
    shader.texture = setup.texels;
    shader.originX = origin.x;
    shader.originY = origin.y;
    if (setup.texture != nullptr) {
        const double w = setup.texels.width, h = setup.texels.height;
        const double half = setup.texels.bilinear ? 0.5 : 0.0;
        shader.u = {t.u.at * w - half, t.u.dx * w, t.u.dy * w};
        shader.v = {t.v.at * h - half, t.v.dx * h, t.v.dy * h};
    }
    const Color tint = setup.state.tint;
    if (tintBlackBytes) {
        shader.flat = Color32(t.first->color * tint);
        shader.tint = TintMode::Flat;
        shader.tintBlack = setup.state.tintBlack;
        shader.dark = Color32(t.first->secondary);
    } else if (t.flatColor) {
        shader.flat = Color32(t.first->color * tint);
        shader.tint = shader.flat == white32 ? TintMode::White : TintMode::Flat;
    } else {
        shader.tint = TintMode::Varying;
        const float* channel = &tint.r;
        for (int k = 0; k < 4; ++k) {
            const double scale = channel[k] * 255.0;
            shader.color[k] = {t.color[k].at * scale, t.color[k].dx * scale, t.color[k].dy * scale};
        }
    }
    shader.blend = setup.blend;
    shader.state = setup.state.blend;
    const int rows = target.height();
    draw([&](int y, int x0, int x1) {
        Color32* row = target.data() + static_cast<std::size_t>(y) * targetWidth;
        // Rows are a target width apart, a stride the hardware prefetcher picks up late.
        if (y + 2 < rows) {
            for (int x = x0; x < x1; x += 16) {
                __builtin_prefetch(row + 2 * targetWidth + x, 1);
            }
        }
        detail::ShadeSpan(shader, row, y, x0, x1);
    });
}

void DrawTriangle(const DrawSetup& setup, const Triangle& t) {
    WithShader(setup, t, [&](auto&& shade) { Cover(t, setup.clip, shade); });
}

}  // namespace

Color32 Rasterizer::Blend(Color s, Color32 destination, const BlendState& blend) {
    const Color d = destination;
    s = Color(std::clamp(s.r, 0.0f, 1.0f), std::clamp(s.g, 0.0f, 1.0f), std::clamp(s.b, 0.0f, 1.0f),
              std::clamp(s.a, 0.0f, 1.0f));
    auto channel = [&](float sc, float dc) {
        return sc * Factor(blend.srcColor, sc, s.a, dc, d.a) + dc * Factor(blend.dstColor, sc, s.a, dc, d.a);
    };
    const float alpha =
        s.a * Factor(blend.srcAlpha, s.a, s.a, d.a, d.a) + d.a * Factor(blend.dstAlpha, s.a, s.a, d.a, d.a);
    return {ToByte(channel(s.r, d.r)), ToByte(channel(s.g, d.g)), ToByte(channel(s.b, d.b)), ToByte(alpha)};
}

void Rasterizer::DrawTriangles(RenderTexture& target, std::span<const RasterVertex> vertices,
                               std::span<const std::uint32_t> indices, const RasterState& state) {
    target.Create();
    RectInt clip = state.clip;
    const int x0 = std::max(clip.x, 0), y0 = std::max(clip.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(clip.x) + clip.width, target.width());
    const long long y1 = std::min<long long>(static_cast<long long>(clip.y) + clip.height, target.height());
    if (x1 <= x0 || y1 <= y0 || !target.HasPixels()) {
        return;
    }
    clip = {x0, y0, static_cast<int>(x1) - x0, static_cast<int>(y1) - y0};
    const Texture* texture = state.texture != nullptr && state.texture->HasPixels() ? state.texture : nullptr;
    DrawSetup setup{target,
                    clip,
                    state,
                    texture,
                    {},
                    detail::KindOf(state.blend),
                    state.fragment != nullptr && state.inputs != nullptr};
    if (texture != nullptr) {
        setup.texels = {texture->data(), texture->width(), texture->height(),
                        texture->filterMode == FilterMode::Bilinear,
                        texture->wrapMode == TextureWrapMode::Repeat};
    }
    if (fastPaths && TryAlignedQuad(setup, vertices, indices)) {
        ++fastDraws;
        return;
    }
    auto prepare = [&](std::size_t at, Triangle& t) {
        const std::uint32_t i0 = indices[at], i1 = indices[at + 1], i2 = indices[at + 2];
        return i0 < vertices.size() && i1 < vertices.size() && i2 < vertices.size() &&
               Prepare(setup, vertices[i0], vertices[i1], vertices[i2], t);
    };
    Triangle current, next;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (!prepare(i, current)) {
            continue;
        }
        // Quads come as two triangles: shaded together, each row is one run.
        if (i + 5 < indices.size() && prepare(i + 3, next) && !current.Extends(guard) &&
            !next.Extends(guard) && SamePlanes(current, next)) {
            WithShader(setup, current, [&](auto&& shade) { CoverPair(current, next, setup.clip, shade); });
            i += 3;
            continue;
        }
        DrawTriangle(setup, current);
    }
}

void Rasterizer::SetFastPathsEnabled(bool enabled) {
    fastPaths = enabled;
}
bool Rasterizer::fastPathsEnabled() {
    return fastPaths;
}
std::uint64_t Rasterizer::fastPathDraws() {
    return fastDraws;
}

}  // namespace Engine
