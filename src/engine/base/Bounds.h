/*
 * Stores a box as centre and half-size and derives its corners on demand. Growing it takes the
 * corners, widens them and converts back through SetMinMax.
 */
#pragma once

#include <algorithm>

#include "engine/base/Vector3.h"

namespace Engine {

// Axis-aligned box from its centre and half-size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // Takes the full size, not the half-size that is stored.
    constexpr Bounds(Vector3 center, Vector3 size) : center(center), extents(size * 0.5f) {}

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    // For 2 to 6 on an axis, the half-size is 2 and the centre 4. Expects lo <= hi, or the extents
    // turn negative.
    constexpr void SetMinMax(Vector3 lo, Vector3 hi) {
        extents = (hi - lo) * 0.5f;
        center = lo + extents;
    }
    constexpr void Encapsulate(Vector3 p) {
        Vector3 lo = min();
        Vector3 hi = max();
        SetMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                  {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
    }
    // Two opposite corners are enough, because the box is axis-aligned.
    constexpr void Encapsulate(const Bounds& o) {
        Encapsulate(o.min());
        Encapsulate(o.max());
    }
    constexpr bool Contains(Vector3 p) const {
        Vector3 lo = min();
        Vector3 hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    // Touching counts: 0 to 1 and 1 to 2 intersect.
    constexpr bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace Engine
