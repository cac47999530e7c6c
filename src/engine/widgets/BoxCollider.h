#pragma once

#include "engine/base/Vector3.h"
#include "engine/scene/Component.h"

namespace Engine {

// A box in its object's space that rays from the UI camera can hit. Widgets with
// autoResizeBoxCollider keep it the size of their rectangle. Owned by its scene object.
class BoxCollider : public Cloneable<BoxCollider, Component> {
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider& other) = default;

    bool enabled = true;
    Vector3 center;
    Vector3 size;

    // Distance along the world ray to the first point inside the box; false when it misses. A box
    // flat in z (UI colliders usually are) is hit where the ray crosses its plane.
    bool Raycast(Vector3 origin, Vector3 direction, float& distance) const;
};

}  // namespace Engine
