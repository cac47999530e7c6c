/*
 * Maps a local box's corners through the matrix and grows an axis-aligned world box around them,
 * starting from a zero-size box at the low corner.
 */
#pragma once

#include "engine/base/Bounds.h"
#include "engine/base/Matrix4x4.h"

namespace Engine::detail {

// The world box around a local box's eight corners.
inline Bounds WorldBounds(const Bounds& local, const Matrix4x4& localToWorld) {
    const Vector3 lo = local.min(), hi = local.max();
    Bounds world(localToWorld.MultiplyPoint3x4(lo), Vector3::zero());
    // Bits pick the axes: 5 (binary 101) takes hi.x, lo.y, hi.z; corner 0 is the seed above.
    for (int corner = 1; corner < 8; ++corner) {
        world.Encapsulate(localToWorld.MultiplyPoint3x4(
            {(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z}));
    }
    return world;
}

}  // namespace Engine::detail
