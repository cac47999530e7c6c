/*
 * Holds a local placement per object and derives world matrices from it on demand. Setters write
 * the local values and call MarkDirty, which flags the subtree; getters call UpdateWorld or
 * UpdateInverse, which refresh the ancestors first and then cache the result. Objects are owned by
 * the children list of their parent or by the roots of the active scene, while parentTransform is
 * a plain pointer back. SetParent moves that ownership and refits the local values to the new
 * parent.
 */
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace Engine {
namespace {

// A zero scale axis collapses space; its inverse maps that axis to 0 rather than to infinity.
float SafeReciprocal(float value) { return std::fabs(value) < 1e-12f ? 0.0f : 1.0f / value; }

// Dividing by a zero scale gives 0, in line with how the inverse matrix treats a collapsed axis.
float SafeDivide(float value, float by) { return value * SafeReciprocal(by); }

}  // namespace

Transform::Transform() = default;

// The copy has no parent and no children, and its caches start dirty, so world values are computed
// afresh wherever it is placed.
Transform::Transform(const Transform& other) : Component(other), local(other.local) {}

Transform::~Transform() = default;

std::shared_ptr<Component> Transform::Clone() const { return MakeObject<Transform>(*this); }

void Transform::OnDestroyObject() {
    // When the object is already going down there is nothing left to take along; the checks keep
    // that case from starting a second destruction.
    GameObject* object = gameObject();
    if (object != nullptr && !object->IsBeingDestroyed() && !object->IsDestroyed()) {
        // An object cannot live without its transform: take the object with it.
        Log::Error("Transform::Destroy: a transform goes only with its object; destroying \"" + object->name +
                   "\"");
        Object::DestroyImmediate(object);
    }
}

void Transform::MarkDirty() {
    // A dirty transform has dirty descendants, so the walk can stop there.
    if (worldDirty && inverseDirty && hasChanged) {
        return;
    }
    worldDirty = true;
    inverseDirty = true;
    hasChanged = true;
    for (const auto& child : children) {
        child->transform()->MarkDirty();
    }
}

void Transform::UpdateWorld() const {
    if (!worldDirty) {
        return;
    }
    Matrix4x4 localMatrix = Matrix4x4::TRS(local.position, local.rotation, local.scale);
    if (parentTransform != nullptr) {
        // The parent is refreshed first because its cached fields are read directly below. It also
        // means a clean transform has clean ancestors, which lets MarkDirty stop at one that is
        // already dirty.
        parentTransform->UpdateWorld();
        worldMatrix = parentTransform->worldMatrix * localMatrix;
        // Rotation is multiplied along the chain instead of being read out of the matrix, where
        // scale would distort it.
        worldRotation = parentTransform->worldRotation * local.rotation;
        worldScale = Vector3::Scale(parentTransform->worldScale, local.scale);
    } else {
        worldMatrix = localMatrix;
        worldRotation = local.rotation;
        worldScale = local.scale;
    }
    worldDirty = false;
}

void Transform::UpdateInverse() const {
    if (!inverseDirty) {
        return;
    }
    // S^-1 R^-1 T^-1 built from the parts, so a zero axis never goes through a singular inverse.
    Matrix4x4 m = Matrix4x4::Rotate(Quaternion::Inverse(local.rotation));
    // The inverse scale stands to the left of the rotation, so it multiplies whole rows.
    const float inverseScale[3] = {SafeReciprocal(local.scale.x), SafeReciprocal(local.scale.y),
                                   SafeReciprocal(local.scale.z)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m(row, column) *= inverseScale[row];
        }
    }
    // The translation is the position taken through the inverse rotation and scale, negated. With
    // position x 4, scale 2 and no rotation it is -2, so a parent-space x of 6 becomes 6 / 2 - 2 =
    // 1.
    Vector3 offset = m.MultiplyVector(local.position);
    m(0, 3) = -offset.x;
    m(1, 3) = -offset.y;
    m(2, 3) = -offset.z;
    if (parentTransform != nullptr) {
        // Reverse order of UpdateWorld: a world point first goes into the parent's space, then
        // into this one.
        inverseMatrix = m * parentTransform->worldToLocalMatrix();
    } else {
        inverseMatrix = m;
    }
    inverseDirty = false;
}

// The returned reference is to the cache, so its contents change when the transform moves and is
// read again.
const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return worldMatrix;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
    UpdateInverse();
    return inverseMatrix;
}

void Transform::SetLocalPosition(Vector3 position) {
    local.position = position;
    MarkDirty();
}

void Transform::SetLocalRotation(Quaternion rotation) {
    // Unit length is restored here because rotations are multiplied down the chain and a length
    // error would grow with them.
    local.rotation = rotation.normalized();
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 scale) {
    local.scale = scale;
    MarkDirty();
}

Vector3 Transform::position() const {
    const Matrix4x4& m = localToWorldMatrix();
    return {m(0, 3), m(1, 3), m(2, 3)};
}

void Transform::SetPosition(Vector3 position) {
    // Under a parent at x 10 with scale 2, a world x of 14 is stored as a local 2.
    local.position = parentTransform != nullptr ? parentTransform->InverseTransformPoint(position) : position;
    MarkDirty();
}

Quaternion Transform::rotation() const {
    UpdateWorld();
    return worldRotation;
}

void Transform::SetRotation(Quaternion rotation) {
    Quaternion target = rotation.normalized();
    // Solves parent rotation * local = target for the local rotation.
    local.rotation =
        parentTransform != nullptr ? (Quaternion::Inverse(parentTransform->rotation()) * target).normalized() : target;
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vector3 position, Quaternion rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

Vector3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale;
}

Vector3 Transform::TransformPoint(Vector3 point) const { return localToWorldMatrix().MultiplyPoint3x4(point); }

// Uses the rotation alone, so the length is kept; TransformVector goes through the matrix and
// takes scale as well.
Vector3 Transform::TransformDirection(Vector3 direction) const { return rotation() * direction; }

Vector3 Transform::TransformVector(Vector3 vector) const { return localToWorldMatrix().MultiplyVector(vector); }

Vector3 Transform::InverseTransformPoint(Vector3 point) const { return worldToLocalMatrix().MultiplyPoint3x4(point); }

Vector3 Transform::InverseTransformDirection(Vector3 direction) const {
    return Quaternion::Inverse(rotation()) * direction;
}

Vector3 Transform::InverseTransformVector(Vector3 vector) const { return worldToLocalMatrix().MultiplyVector(vector); }

void Transform::Translate(Vector3 translation, Space relativeTo) {
    // In Self space the translation is turned with the object but not scaled: moving by 1 covers
    // one world unit whatever the scale, as long as no parent axis is zero.
    SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Rotate(Vector3 eulerAngles, Space relativeTo) {
    Quaternion delta = Quaternion::Euler(eulerAngles);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the World case multiplies on
        // the left and turns about the world axes.
        SetLocalRotation(local.rotation * delta);
    } else {
        SetRotation(delta * rotation());
    }
}

Transform* Transform::root() const {
    const Transform* current = this;
    while (current->parentTransform != nullptr) {
        current = current->parentTransform;
    }
    return const_cast<Transform*>(current);
}

Transform* Transform::GetChild(std::size_t index) const {
    return index < children.size() ? children[index]->transform() : nullptr;
}

int Transform::GetSiblingIndex() const {
    const GameObject* object = gameObject();
    if (object == nullptr) {
        return 0;
    }
    if (parentTransform == nullptr) {
        std::size_t index = Scene::Active().RootIndex(object);
        // An index equal to the root count means the object is not among the roots, and 0 is
        // reported for it.
        return index == Scene::Active().rootCount() ? 0 : static_cast<int>(index);
    }
    const auto& siblings = parentTransform->children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == object) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    const GameObject* object = gameObject();
    if (object == nullptr) {
        return;
    }
    auto& siblings = parentTransform != nullptr ? parentTransform->children : Scene::Active().roots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [object](const auto& entry) { return entry.get() == object; });
    if (it == siblings.end()) {
        return;
    }
    // The owning pointer is taken out before the erase so the object stays alive while it is in no
    // list.
    std::shared_ptr<GameObject> keep = std::move(*it);
    siblings.erase(it);
    // The index counts positions after the removal: moving A in A B C to 2 leaves B C, and
    // inserting at 2 gives B C A. Out-of-range values go to the nearest end.
    std::size_t target = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(siblings.size())));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(target), std::move(keep));
}

// Passes one past the last index; the clamp in SetSiblingIndex turns it into the end.
void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(parentTransform != nullptr ? parentTransform->children.size() : Scene::Active().rootCount())); }

// A transform counts as a child of itself, which SetParent relies on to refuse itself as parent. A
// null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* current = this; current != nullptr; current = current->parentTransform) {
        if (current == ancestor) {
            return true;
        }
    }
    return false;
}

Transform* Transform::Find(std::string_view path) const {
    if (path.empty()) {
        return nullptr;
    }
    const Transform* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // "a/b" is split into part "a" and remainder "b"; with no slash left the remainder is
        // empty and the loop ends.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (const auto& child : current->children) {
            // The first living child of that name is taken and there is no way back: if it lacks
            // the rest of the path, a later sibling of the same name is not tried.
            if (child->name == part && !child->IsDestroyed()) {
                next = child->transform();
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
    }
    return const_cast<Transform*>(current);
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject* object = gameObject();
    if (object == nullptr || IsDestroyed() || object->IsBeingDestroyed()) {
        Log::Error("Transform::SetParent: \"" + name + "\" was destroyed");
        return false;
    }
    // Giving the present parent again changes nothing, the sibling order included.
    if (newParent == parentTransform) {
        return true;
    }
    if (newParent != nullptr) {
        if (newParent->IsDestroyed() || newParent->gameObject() == nullptr ||
            newParent->gameObject()->IsBeingDestroyed()) {
            Log::Error("Transform::SetParent: the new parent of \"" + object->name + "\" was destroyed");
            return false;
        }
        // A cycle would keep root() and other walks up the chain from ending.
        if (newParent->IsChildOf(this)) {
            Log::Error("Transform::SetParent: \"" + newParent->gameObject()->name + "\" is \"" + object->name +
                       "\" or one of its descendants");
            return false;
        }
    }
    Vector3 worldPosition;
    Quaternion worldRotationValue;
    Vector3 worldScaleValue;
    // World values have to be read while the old parent is still linked.
    if (worldPositionStays) {
        worldPosition = position();
        worldRotationValue = rotation();
        worldScaleValue = lossyScale();
    }

    // Holds the object through the move, so that erasing its list entry does not destroy it.
    std::shared_ptr<GameObject> keep;
    if (parentTransform != nullptr) {
        auto& siblings = parentTransform->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [object](const auto& entry) { return entry.get() == object; });
        if (it != siblings.end()) {
            keep = std::move(*it);
            siblings.erase(it);
        }
    } else {
        keep = Scene::Active().RemoveRoot(object);
    }
    if (!keep) {
        // The object was in neither list, so ownership is taken from the object itself.
        keep = std::static_pointer_cast<GameObject>(object->shared_from_this());
    }
    parentTransform = newParent;
    if (newParent != nullptr) {
        newParent->children.push_back(std::move(keep));
    } else {
        Scene::Active().AddRoot(std::move(keep));
    }

    // Refits the local values so the world ones stay: a world scale of 3 under a parent scale of 2
    // becomes 1.5. A zero parent axis gives 0, and the old size on that axis is lost.
    if (worldPositionStays) {
        if (newParent != nullptr) {
            local.position = newParent->InverseTransformPoint(worldPosition);
            local.rotation = (Quaternion::Inverse(newParent->rotation()) * worldRotationValue).normalized();
            Vector3 parentScale = newParent->lossyScale();
            local.scale = {SafeDivide(worldScaleValue.x, parentScale.x), SafeDivide(worldScaleValue.y, parentScale.y),
                           SafeDivide(worldScaleValue.z, parentScale.z)};
        } else {
            local.position = worldPosition;
            local.rotation = worldRotationValue;
            local.scale = worldScaleValue;
        }
    }
    worldDirty = inverseDirty = false;  // forces the walk below
    MarkDirty();
    // Comes after the links are in place, since the active state depends on the new ancestors.
    object->UpdateActiveInHierarchy();
    return true;
}

}  // namespace Engine
