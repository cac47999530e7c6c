/*
 * Builds the quads that show a picture in a widget's rectangle. Fill fetches the drawing rectangle
 * and colour once and passes them to the routine for the current type, which appends vertices, UVs
 * and colours in step, four for each quad. Rectangles travel as a Vector4 of left, bottom, right,
 * top. The setters mark the widget as changed only when a value really differs, so repeated calls
 * with the same value cost no rebuild.
 */
#include "engine/widgets/UIBasicSprite.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Mathf.h"

namespace Engine {
namespace {

// Corners go bottom left, top left, top right, bottom right, for positions and UVs alike. The
// three arrays must grow by the same count, or later vertices would pair with the wrong UVs and
// colours.
void Quad(UIGeometry& g, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c) {
    g.verts.insert(g.verts.end(), {Vector3{x0, y0, 0}, Vector3{x0, y1, 0}, Vector3{x1, y1, 0}, Vector3{x1, y0, 0}});
    g.uvs.insert(g.uvs.end(), {Vector2{u0, v0}, Vector2{u0, v1}, Vector2{u1, v1}, Vector2{u1, v0}});
    g.cols.insert(g.cols.end(), {c, c, c, c});
}

}  // namespace

void UIBasicSprite::SetType(Type value) {
    if (typeValue != value) {
        typeValue = value;
        MarkAsChanged();
    }
}

void UIBasicSprite::SetFillDirection(FillDirection value) {
    if (fillDirectionValue != value) {
        fillDirectionValue = value;
        MarkAsChanged();
    }
}

void UIBasicSprite::SetFillAmount(float value) {
    // clamp would let NaN through, and as NaN differs from itself, each later call would then mark
    // the widget as changed.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (fillAmountValue != clamped) {
        fillAmountValue = clamped;
        MarkAsChanged();
    }
}

void UIBasicSprite::SetInvert(bool value) {
    if (invertValue != value) {
        invertValue = value;
        MarkAsChanged();
    }
}

void UIBasicSprite::SetFillCenter(bool value) {
    if (fillCenterValue != value) {
        fillCenterValue = value;
        MarkAsChanged();
    }
}

void UIBasicSprite::Fill(UIGeometry& geometry, Rect outer, Rect inner, Vector4 pixelBorder, Vector2 pictureSize) {
    const Vector4 v = drawingDimensions();
    const Color c = drawingColor();
    switch (typeValue) {
        case Type::Simple:
            SimpleFill(geometry, v, outer, c);
            break;
        case Type::Sliced:
            // Scales the border from picture pixels to UI units here; SlicedFill compares it
            // directly with the widget's size.
            SlicedFill(geometry, v, outer, inner, pixelBorder * pixelSize(), c);
            break;
        case Type::Tiled: {
            // Only the part inside the border repeats. A 64 pixel wide picture with borders of 8
            // and 8 at pixelSize 2 gives tiles (64 - 16) * 2 = 96 wide.
            const Vector2 tile{(pictureSize.x - pixelBorder.x - pixelBorder.z) * pixelSize(),
                               (pictureSize.y - pixelBorder.y - pixelBorder.w) * pixelSize()};
            TiledFill(geometry, v, inner, tile, c);
            break;
        }
        case Type::Filled:
            FilledFill(geometry, v, outer, c);
            break;
    }
}

void UIBasicSprite::SimpleFill(UIGeometry& g, Vector4 v, Rect uv, Color c) const {
    Quad(g, v.x, v.y, v.z, v.w, uv.xMin(), uv.yMin(), uv.xMax(), uv.yMax(), c);
}

void UIBasicSprite::SlicedFill(UIGeometry& g, Vector4 v, Rect outer, Rect inner, Vector4 border, Color c) const {
    // With no border on any side the nine-part grid is pointless, so one quad with the outer UVs
    // does; this path also ignores fillCenter.
    if (border.x + border.z <= 0 && border.y + border.w <= 0) {
        SimpleFill(g, v, outer, c);
        return;
    }
    // A widget narrower than its borders shrinks them in proportion.
    const float w = v.z - v.x, h = v.w - v.y;
    // Borders of 30 and 10 on a width of 20 scale by 0.5 to 15 and 5, so they meet without
    // crossing. The UVs stay as they are, so the border picture is squeezed and not cut.
    if (border.x + border.z > w && border.x + border.z > 0) {
        const float s = w / (border.x + border.z);
        border.x *= s, border.z *= s;
    }
    if (border.y + border.w > h && border.y + border.w > 0) {
        const float s = h / (border.y + border.w);
        border.y *= s, border.w *= s;
    }
    // Four cut lines on each axis make a 3x3 grid; position i in xs or ys pairs with position i in
    // us or vs, so corners keep their size and the middle stretches.
    const float xs[4] = {v.x, v.x + border.x, v.z - border.z, v.z};
    const float ys[4] = {v.y, v.y + border.y, v.w - border.w, v.w};
    const float us[4] = {outer.xMin(), inner.xMin(), inner.xMax(), outer.xMax()};
    const float vs[4] = {outer.yMin(), inner.yMin(), inner.yMax(), outer.yMax()};
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            if (x == 1 && y == 1 && !fillCenter()) {
                continue;
            }
            // Empty cells are dropped, such as those of a missing border or a middle squeezed to
            // nothing.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) {
                continue;
            }
            Quad(g, xs[x], ys[y], xs[x + 1], ys[y + 1], us[x], vs[y], us[x + 1], vs[y + 1], c);
        }
    }
}

void UIBasicSprite::TiledFill(UIGeometry& g, Vector4 v, Rect inner, Vector2 tile, Color c) const {
    // Tiles under a quarter pixel, or more than a screenful of them, would only burn time.
    if (tile.x < 0.25f || tile.y < 0.25f) {
        return;
    }
    const float cols = std::ceil((v.z - v.x) / tile.x), rows = std::ceil((v.w - v.y) / tile.y);
    // Written as a negated comparison so that a NaN count is refused as well.
    if (!(cols * rows <= 65536.0f)) {
        return;
    }
    for (float y0 = v.y; y0 < v.w; y0 += tile.y) {
        const float y1 = std::min(v.w, y0 + tile.y);
        // The last row and column are cropped, with UVs cut in the same share. Tiles of 32 across
        // 80 units give three columns; the last is 16 wide and shows half the picture's width.
        const float vMax = inner.yMin() + inner.height * (y1 - y0) / tile.y;
        for (float x0 = v.x; x0 < v.z; x0 += tile.x) {
            const float x1 = std::min(v.z, x0 + tile.x);
            const float uMax = inner.xMin() + inner.width * (x1 - x0) / tile.x;
            Quad(g, x0, y0, x1, y1, inner.xMin(), inner.yMin(), uMax, vMax, c);
        }
    }
}

void UIBasicSprite::FilledFill(UIGeometry& g, Vector4 v, Rect uv, Color c) const {
    const float amount = fillAmountValue;
    if (amount <= 0.001f) {
        return;
    }
    float x0 = v.x, y0 = v.y, x1 = v.z, y1 = v.w;
    float u0 = uv.xMin(), v0 = uv.yMin(), u1 = uv.xMax(), v1 = uv.yMax();
    if (fillDirectionValue == FillDirection::Horizontal) {
        // Position and UV shrink by the same share, so the picture is cut, not squeezed. For width
        // 100 and amount 0.25, the quad spans 0 to 25 with the first quarter of the UVs, or 75 to
        // 100 with the last quarter when inverted.
        const float cut = (x1 - x0) * amount, ucut = (u1 - u0) * amount;
        if (invertValue) {
            x0 = x1 - cut, u0 = u1 - ucut;
        } else {
            x1 = x0 + cut, u1 = u0 + ucut;
        }
        Quad(g, x0, y0, x1, y1, u0, v0, u1, v1, c);
        return;
    }
    if (fillDirectionValue == FillDirection::Vertical) {
        const float cut = (y1 - y0) * amount, vcut = (v1 - v0) * amount;
        if (invertValue) {
            y0 = y1 - cut, v0 = v1 - vcut;
        } else {
            y1 = y0 + cut, v1 = v0 + vcut;
        }
        Quad(g, x0, y0, x1, y1, u0, v0, u1, v1, c);
        return;
    }
    // Sweeps: a fan from the origin over the part of the rectangle inside the swept angle;
    // clockwise from the start unless inverted. Each triangle goes out as a quad whose last
    // vertex repeats its third, so the quad pattern draws it once.
    Vector2 origin;
    // Angles are in degrees, counter-clockwise from the positive x axis: 90 points up and 180
    // left. sweep is the angle covered at a fill amount of 1.
    float start = 0.0f, sweep = 0.0f;
    switch (fillDirectionValue) {
        case FillDirection::Radial90:
            origin = {x0, y0}, start = 90.0f, sweep = 90.0f;
            break;
        case FillDirection::Radial180:
            origin = {(x0 + x1) * 0.5f, y0}, start = 180.0f, sweep = 180.0f;
            break;
        default:
            origin = {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}, start = 90.0f, sweep = 360.0f;
            break;
    }
    const float direction = invertValue ? 1.0f : -1.0f;
    const float total = sweep * amount;
    // Finds where a ray from the origin leaves the rectangle: the smallest distance t to an edge
    // it heads for. The 1e-6 limits skip axes the ray hardly moves along. The float cosine of 90
    // degrees is a tiny nonzero number, and without the limit an origin on the left edge would
    // give t = 0 and collapse the point onto the origin.
    const auto boundary = [&](float degrees) {
        const float r = degrees * Mathf::Deg2Rad;
        const float dx = std::cos(r), dy = std::sin(r);
        float t = 1e30f;
        if (dx > 1e-6f) t = std::min(t, (x1 - origin.x) / dx);
        if (dx < -1e-6f) t = std::min(t, (x0 - origin.x) / dx);
        if (dy > 1e-6f) t = std::min(t, (y1 - origin.y) / dy);
        if (dy < -1e-6f) t = std::min(t, (y0 - origin.y) / dy);
        return Vector2{origin.x + dx * t, origin.y + dy * t};
    };
    std::vector<Vector2> points{boundary(start)};
    const Vector2 corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    std::vector<std::pair<float, Vector2>> inside;
    for (const Vector2& corner : corners) {
        const Vector2 d = corner - origin;
        // A corner lying on the origin has no direction, as with the bottom left one in Radial90.
        if (d.sqrMagnitude() < 1e-8f) {
            continue;
        }
        float angle = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        float along = (angle - start) * direction;
        // Brings the angle into 0..360 measured along the sweep; the inner fmod can be negative,
        // hence the added turn. From 90 clockwise, a corner at -135 gives 225. The strict test
        // after it leaves out a corner exactly at either end, where a boundary point already
        // stands.
        along = std::fmod(std::fmod(along, 360.0f) + 360.0f, 360.0f);
        if (along > 0.0f && along < total) {
            inside.emplace_back(along, corner);
        }
    }
    // The fan joins neighbouring points, so corners must follow the sweep. A square at Radial360
    // and amount 0.5 yields top middle, top right, bottom right, bottom middle: three triangles.
    std::sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [along, corner] : inside) {
        points.push_back(corner);
    }
    points.push_back(boundary(start + direction * total));
    const auto toUV = [&](Vector2 p) {
        // A rectangle without width or height maps to the first UV instead of dividing by zero.
        const float fx = x1 != x0 ? (p.x - x0) / (x1 - x0) : 0.0f, fy = y1 != y0 ? (p.y - y0) / (y1 - y0) : 0.0f;
        return Vector2{u0 + (u1 - u0) * fx, v0 + (v1 - v0) * fy};
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Vector2 a = origin, b = points[i], d = points[i + 1];
        g.verts.insert(g.verts.end(), {Vector3{a.x, a.y, 0}, Vector3{b.x, b.y, 0}, Vector3{d.x, d.y, 0}, Vector3{d.x, d.y, 0}});
        g.uvs.insert(g.uvs.end(), {toUV(a), toUV(b), toUV(d), toUV(d)});
        g.cols.insert(g.cols.end(), {c, c, c, c});
    }
}

}  // namespace Engine
