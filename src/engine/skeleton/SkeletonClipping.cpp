/*
 * Cuts triangle lists to a clip polygon that may be concave. Starting a clip takes the polygon's
 * world vertices and splits them into counter-clockwise triangles, the pieces. Clipping then cuts
 * each source triangle against each piece, and the parts that remain are appended with
 * interpolated UVs to the output lists. The pieces last from the start of a clip to its end, so
 * triangles must be clipped between the two.
 */
#include "engine/skeleton/SkeletonClipping.h"

#include <algorithm>

#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine {

namespace {

// Twice the signed area of the triangle o, a, b: positive when it runs counter-clockwise. For
// (0,0), (1,0), (0,1) it is 1.
float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Needs a counter-clockwise triangle. Points on an edge count as inside.
bool InsideTriangle(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Ear clipping of a simple polygon into counter-clockwise triangles.
void Triangulate(std::vector<Vector2> points, std::vector<Vector2>& out) {
    out.clear();
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector2 a = points[i], b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // The sum is twice the signed area, so a negative one means clockwise. The ear test below
    // relies on convex corners having a positive Cross.
    if (area < 0) {
        std::reverse(points.begin(), points.end());
    }
    std::size_t guard = points.size() * points.size() + 8;
    while (points.size() > 3 && guard-- > 0) {
        bool clipped = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::size_t n = points.size();
            const Vector2 a = points[(i + n - 1) % n], b = points[i], c = points[(i + 1) % n];
            // A reflex or straight corner cannot be an ear.
            if (Cross(a, b, c) <= 0) {
                continue;
            }
            bool ear = true;
            for (std::size_t j = 0; j < n && ear; ++j) {
                if (j != i && j != (i + 1) % n && j != (i + n - 1) % n && InsideTriangle(points[j], a, b, c)) {
                    ear = false;
                }
            }
            if (ear) {
                out.insert(out.end(), {a, b, c});
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                break;
            }
        }
        if (!clipped) {
            break;  // Self-intersecting or degenerate: what is left is not drawn through.
        }
    }
    // The last three points are a triangle themselves, kept only if it has area.
    if (points.size() == 3 && Cross(points[0], points[1], points[2]) > 0) {
        out.insert(out.end(), points.begin(), points.end());
    }
}

}  // namespace

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip) {
    // A clip that is already running wins: a second start before its end is ignored.
    if (active) {
        return;
    }
    const int count = clip.worldVerticesLength;
    // The count is in floats, two per point, so six is the smallest polygon, a triangle.
    if (count < 6) {
        return;
    }
    polygon.resize(static_cast<std::size_t>(count));
    clip.ComputeWorldVertices(slot, 0, count, polygon, 0);
    std::vector<Vector2> points;
    for (int i = 0; i + 1 < count; i += 2) {
        points.push_back({polygon[static_cast<std::size_t>(i)], polygon[static_cast<std::size_t>(i) + 1]});
    }
    Triangulate(std::move(points), pieces);
    active = true;
    attachment = &clip;
    endSlot = clip.endSlot;
}

void SkeletonClipping::ClipEnd(const Slot* slot) {
    // The slot is matched by its index in the data, taken from the attachment when the clip
    // started.
    if (active && (slot == nullptr || slot->data.index == endSlot)) {
        active = false;
        attachment = nullptr;
        pieces.clear();
    }
}

void SkeletonClipping::ClipTriangles(const float* positions, const float* uvs, const std::uint16_t* triangles,
                                     int triangleCount, Color32) {
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    for (int t = 0; t < triangleCount; ++t) {
        const int i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        const Vector2 p0{positions[i0 * 2], positions[i0 * 2 + 1]};
        const Vector2 p1{positions[i1 * 2], positions[i1 * 2 + 1]};
        const Vector2 p2{positions[i2 * 2], positions[i2 * 2 + 1]};
        // The sign is kept: for a clockwise triangle it cancels against the sign of the partial
        // areas in the weights below.
        const float area = Cross(p0, p1, p2);
        // A triangle without area shows nothing and would make the weights divide by zero.
        if (area == 0) {
            continue;
        }
        // Pieces are handled one by one, so a triangle lying across two of them yields two
        // separate polygons.
        for (std::size_t piece = 0; piece + 2 < pieces.size(); piece += 3) {
            work = {p0, p1, p2};
            // Sutherland-Hodgman against each edge of the counter-clockwise piece.
            for (std::size_t e = 0; e < 3 && !work.empty(); ++e) {
                const Vector2 a = pieces[piece + e], b = pieces[piece + (e + 1) % 3];
                scratch.clear();
                for (std::size_t k = 0; k < work.size(); ++k) {
                    const Vector2 s = work[k], f = work[(k + 1) % work.size()];
                    // Zero or more means on the edge or to its left, which is the inner side of a
                    // counter-clockwise piece.
                    const float ds = Cross(a, b, s), df = Cross(a, b, f);
                    if (ds >= 0) {
                        scratch.push_back(s);
                    }
                    if ((ds >= 0) != (df >= 0)) {
                        // The signs differ here, so the divisor is not zero. With ds 3 and df -1
                        // the crossing lies at 0.75 of the way from s to f.
                        const float r = ds / (ds - df);
                        scratch.push_back({s.x + (f.x - s.x) * r, s.y + (f.y - s.y) * r});
                    }
                }
                work.swap(scratch);
            }
            if (work.size() < 3) {
                continue;
            }
            // Two floats make a vertex, so this is the index of the polygon's first vertex.
            const auto base = static_cast<std::uint32_t>(clippedVertices.size() / 2);
            for (const Vector2 p : work) {
                // Barycentric weights in the source triangle carry its UVs over.
                const float w0 = Cross(p, p1, p2) / area, w1 = Cross(p0, p, p2) / area, w2 = 1 - w0 - w1;
                clippedVertices.push_back(p.x);
                clippedVertices.push_back(p.y);
                clippedUVs.push_back(uvs[i0 * 2] * w0 + uvs[i1 * 2] * w1 + uvs[i2 * 2] * w2);
                clippedUVs.push_back(uvs[i0 * 2 + 1] * w0 + uvs[i1 * 2 + 1] * w1 + uvs[i2 * 2 + 1] * w2);
            }
            // A triangle cut by a triangle stays convex, so a fan from its first vertex covers it:
            // five points give 0 1 2, 0 2 3 and 0 3 4.
            for (std::uint32_t k = 1; k + 1 < work.size(); ++k) {
                clippedTriangles.insert(clippedTriangles.end(), {base, base + k, base + k + 1});
            }
        }
    }
}

}  // namespace Engine
