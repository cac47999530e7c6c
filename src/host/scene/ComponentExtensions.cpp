/*
 * Forwards short calls on a component to its transform or scene object. Most placement calls go
 * through TransformOf, which throws when there is no transform, so they need no check of their
 * own. Calls that change one axis read the whole vector, replace one part and write it back. The
 * activation calls instead ignore a component they cannot use.
 */
#include "host/scene/ComponentExtensions.h"

#include "engine/base/Quaternion.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"

using ::Engine::Component;
using ::Engine::GameObject;
using ::Engine::Transform;
using ::Engine::Vector2;
using ::Engine::Vector3;

namespace {

// Every component has a transform while its object lives; a detached one reads as a fault.
Transform& TransformOf(const Component& component) {
    Transform* transform = component.transform();
    if (transform == nullptr) {
        throw ::Engine::DestroyedObjectException("ComponentExtensions: the component has no scene object");
    }
    return *transform;
}

// Recursive search that stops at the first match, so of two objects with the same name the one met
// first in depth-first order wins.
GameObject* FindDeepFrom(const Transform& transform, std::string_view name, bool includeInactive) {
    GameObject* object = transform.gameObject();
    // Ends the whole branch, not just this object: nothing below an object that is inactive in the
    // hierarchy can be active in it. It comes before the name test, so an inactive starting object
    // gives null even when its own name matches.
    if (object == nullptr || (!includeInactive && !object->activeInHierarchy())) {
        return nullptr;
    }
    if (object->name == name) {
        return object;
    }
    for (std::size_t i = 0; i < transform.childCount(); ++i) {
        if (GameObject* found = FindDeepFrom(*transform.GetChild(i), name, includeInactive)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

::Engine::RectTransform* ComponentExtensions::rectTransform(const Component& component) {
    // Null when the transform is of another kind. A component without a transform also gives null
    // here instead of throwing, because the cast of a null pointer is null.
    return dynamic_cast<::Engine::RectTransform*>(component.transform());
}

void ComponentExtensions::SetParent(Component& component, Component* parent) {
    // A parent component that has no transform is passed on as null, the same as no parent. Only
    // the moved component must have one.
    TransformOf(component).SetParent(parent != nullptr ? parent->transform() : nullptr, true);
}

void ComponentExtensions::SetParent(Component& component, GameObject* parent) {
    TransformOf(component).SetParent(parent != nullptr ? parent->transform() : nullptr, true);
}

void ComponentExtensions::SetLocalScale(Component& component, Vector2 scale) {
    Transform& t = TransformOf(component);
    // z is read back from the current scale, so a scale of (1, 1, 5) set to (2, 3) becomes (2, 3,
    // 5).
    t.SetLocalScale({scale.x, scale.y, t.localScale().z});
}

void ComponentExtensions::SetLocalScale(Component& component, Vector3 scale) { TransformOf(component).SetLocalScale(scale); }

void ComponentExtensions::SetLocalPosition(Component& component, Vector2 position) {
    Transform& t = TransformOf(component);
    t.SetLocalPosition({position.x, position.y, t.localPosition().z});
}

void ComponentExtensions::SetLocalPosition(Component& component, Vector3 position) {
    TransformOf(component).SetLocalPosition(position);
}

// Works in the parent's space; SetPositionX is the world-space counterpart.
void ComponentExtensions::SetLocalPositionX(Component& component, float x) {
    Transform& t = TransformOf(component);
    Vector3 p = t.localPosition();
    t.SetLocalPosition({x, p.y, p.z});
}

void ComponentExtensions::SetLocalPositionY(Component& component, float y) {
    Transform& t = TransformOf(component);
    Vector3 p = t.localPosition();
    t.SetLocalPosition({p.x, y, p.z});
}

// Starts from the world position, so y and z keep their world values even under a moved or rotated
// parent.
void ComponentExtensions::SetPositionX(Component& component, float x) {
    Transform& t = TransformOf(component);
    Vector3 p = t.position();
    t.SetPosition({x, p.y, p.z});
}

void ComponentExtensions::SetPositionY(Component& component, float y) {
    Transform& t = TransformOf(component);
    Vector3 p = t.position();
    t.SetPosition({p.x, y, p.z});
}

void ComponentExtensions::SetPositionZ(Component& component, float z) {
    Transform& t = TransformOf(component);
    Vector3 p = t.position();
    t.SetPosition({p.x, p.y, z});
}

// Each call starts from the angles the transform reports at that moment, so when several are set
// in a row, the later call builds on whatever is reported after the earlier one.
void ComponentExtensions::SetEulerAngleX(Component& component, float degrees) {
    Transform& t = TransformOf(component);
    Vector3 e = t.eulerAngles();
    t.SetEulerAngles({degrees, e.y, e.z});
}

void ComponentExtensions::SetEulerAngleY(Component& component, float degrees) {
    Transform& t = TransformOf(component);
    Vector3 e = t.eulerAngles();
    t.SetEulerAngles({e.x, degrees, e.z});
}

void ComponentExtensions::SetEulerAngleZ(Component& component, float degrees) {
    Transform& t = TransformOf(component);
    Vector3 e = t.eulerAngles();
    t.SetEulerAngles({e.x, e.y, degrees});
}

// The same replacement as SetEulerAngleX, on the angles relative to the parent.
void ComponentExtensions::SetLocalEulerAngleX(Component& component, float degrees) {
    Transform& t = TransformOf(component);
    Vector3 e = t.localEulerAngles();
    t.SetLocalEulerAngles({degrees, e.y, e.z});
}

Vector3 ComponentExtensions::GetLocalPosition(const Component& component) { return TransformOf(component).localPosition(); }

Vector3 ComponentExtensions::GetPosition(const Component& component) { return TransformOf(component).position(); }

float ComponentExtensions::GetLocalPositionX(const Component& component) {
    return TransformOf(component).localPosition().x;
}

float ComponentExtensions::GetLocalScaleY(const Component& component) { return TransformOf(component).localScale().y; }

float ComponentExtensions::GetPositionZ(const Component& component) { return TransformOf(component).position().z; }

bool ComponentExtensions::HasChild(const Component& component) { return TransformOf(component).childCount() > 0; }

void ComponentExtensions::SetActive(Component* component, bool value) {
    // The order matters: the null test guards the member calls, and the destroyed test comes
    // before the scene object is asked for. Unlike the placement calls, this one never throws for
    // a missing object, so it can be called on a component that may already be gone.
    if (component != nullptr && !component->IsDestroyed() && component->gameObject() != nullptr) {
        component->gameObject()->SetActive(value);
    }
}

void ComponentExtensions::SafeActive(Component* component) { SetActive(component, true); }

void ComponentExtensions::SafeDeactive(Component* component) { SetActive(component, false); }

GameObject* ComponentExtensions::FindDeep(const Component& component, std::string_view name, bool includeInactive) {
    return FindDeepFrom(TransformOf(component), name, includeInactive);
}

GameObject* ComponentExtensions::FindDeepWithLog(const Component& component, std::string_view name,
                                                 bool includeInactive) {
    // Gives exactly the result of FindDeep, null included.
    return FindDeep(component, name, includeInactive);
}

float ComponentExtensions::Remap(float value, float from1, float to1, float from2, float to2) {
    // Linear and not clamped: from 0..10 to 100..200, 5 gives 150 and 15 gives 250. from1 and to1
    // must differ, as their difference is the divisor; either range may run downwards.
    return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
}
