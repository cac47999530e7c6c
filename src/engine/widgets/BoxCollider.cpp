/*
 * Tests a world ray against a box by moving the ray into the box's local space and intersecting
 * the ranges where it lies between each pair of faces.
 */
#include "engine/widgets/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/Transform.h"

namespace Engine {

// distance is in multiples of direction's length, so it is a true distance for a unit direction.
bool BoxCollider::Raycast(Vector3 origin, Vector3 direction, float& distance) const {
    const Transform* t = transform();
    if (t == nullptr) {
        return false;
    }
    const Matrix4x4& toLocal = t->worldToLocalMatrix();
    const Vector3 o = toLocal.MultiplyPoint3x4(origin);
    const Vector3 d = toLocal.MultiplyVector(direction);
    // The absolute value keeps lo below hi for negative sizes.
    const float lo[3] = {center.x - std::abs(size.x) * 0.5f, center.y - std::abs(size.y) * 0.5f,
                         center.z - std::abs(size.z) * 0.5f};
    const float hi[3] = {center.x + std::abs(size.x) * 0.5f, center.y + std::abs(size.y) * 0.5f,
                         center.z + std::abs(size.z) * 0.5f};
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these faces would divide by almost zero; it can only hit if it starts
        // between them.
        if (std::abs(ds[axis]) < 1e-12f) {
            if (os[axis] < lo[axis] || os[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float a = (lo[axis] - os[axis]) / ds[axis], b = (hi[axis] - os[axis]) / ds[axis];
        // A ray travelling towards negative values meets the hi face first.
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (enter > leave) {
            return false;
        }
    }
    // The whole box lies behind the origin.
    if (leave < 0) {
        return false;
    }
    // Local ray parameters equal world ones: the direction was carried by the same matrix.
    distance = std::max(enter, 0.0f);
    return std::isfinite(distance);
}

}  // namespace Engine
