/*
 * Rebuilds the line's quads from the stored points on each Render call and derives the bounds from
 * the same points and widths. Render measures the full length first, so that each segment can take
 * its width, colour and u coordinate from the fraction of the length run so far. SetPosition does
 * not grow the list, so the points have to exist through SetPositionCount or SetPositions before
 * it can write.
 */
#include "engine/render/LineRenderer.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/detail/WorldBounds.h"
#include "engine/scene/Transform.h"

namespace Engine {

bool LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || index >= positionCount()) {
        Log::Error("LineRenderer::SetPosition: index " + std::to_string(index) + " is outside the " +
                   std::to_string(positionCount()) + " positions");
        return false;
    }
    points[static_cast<std::size_t>(index)] = position;
    return true;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) {
        Log::Error("LineRenderer::GetPosition: index " + std::to_string(index) + " is outside the " +
                   std::to_string(positionCount()) + " positions");
        return {};
    }
    return points[static_cast<std::size_t>(index)];
}

Bounds LineRenderer::bounds() const {
    if (points.empty()) {
        return Renderer::bounds();
    }
    // Seeded with the first point, so the box does not take in the origin unless the line does.
    Bounds local(points[0], Vector3::zero());
    for (const Vector3& p : points) {
        local.Encapsulate(p);
    }
    // The wider end is applied to the whole box: widths 1 and 3 with multiplier 2 add 3 on each
    // side in x and y. Quads have no thickness in z, so z stays as it is.
    const float half = std::max(startWidth, endWidth) * widthMultiplier * 0.5f;
    local.extents += Vector3(half, half, 0);
    return useWorldSpace ? local : detail::WorldBounds(local, transform()->localToWorldMatrix());
}

void LineRenderer::Render(RenderContext& context) {
    const Material* material = sharedMaterial().get();
    if (material == nullptr || points.size() < 2) {
        return;
    }
    float total = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += Vector3::Distance(points[i - 1], points[i]);
    }
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<std::uint32_t> indices;
    float run = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vector3 a = points[i - 1], b = points[i];
        const float length = Vector3::Distance(a, b);
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float planar = std::sqrt(dx * dx + dy * dy);
        // For points (0,0), (3,0), (3,1) the total is 4, so the first segment runs from 0 to 0.75
        // and the second from 0.75 to 1.
        const float t0 = total > 0 ? run / total : 0.0f;
        run += length;
        const float t1 = total > 0 ? run / total : 1.0f;
        // A segment with no extent in XY has no normal to divide out. It is skipped only after run
        // has advanced, so a stretch along z still uses up its share of the length.
        if (!(planar > 0.0f)) {
            continue;
        }
        const Vector3 normal(-dy / planar, dx / planar, 0);
        const float w0 = (startWidth + (endWidth - startWidth) * t0) * widthMultiplier * 0.5f;
        const float w1 = (startWidth + (endWidth - startWidth) * t1) * widthMultiplier * 0.5f;
        const Color c0 = Color::LerpUnclamped(startColor, endColor, t0);
        const Color c1 = Color::LerpUnclamped(startColor, endColor, t1);
        // Taken before the four vertices go in, so the indices point at this quad. Neighbouring
        // segments share no vertices, and nothing fills the gap at a bend.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a - normal * w0, a + normal * w0, b + normal * w1, b - normal * w1});
        uvs.insert(uvs.end(), {Vector2{t0, 0}, Vector2{t0, 1}, Vector2{t1, 1}, Vector2{t1, 0}});
        colors.insert(colors.end(), {c0, c0, c1, c1});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    const Matrix4x4 toWorld = useWorldSpace ? Matrix4x4::identity() : transform()->localToWorldMatrix();
    context.DrawGeometry(toWorld, vertices, uvs, colors, Color::white(), indices, *material, propertyBlock());
}

}  // namespace Engine
