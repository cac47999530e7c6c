#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/Matrix4x4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Component.h"

namespace Engine {

enum class Space { World, Self };

// Position, rotation and scale of a scene object and its place in the hierarchy. A transform
// owns its children's objects, in order. World values are cached and recomputed only after a
// change to the transform or an ancestor. A zero scale axis is tolerated: inverse operations map
// that axis to 0 instead of infinities. Main thread only.
class Transform : public Component {
public:
    Transform();
    ~Transform() override;

    Transform* parent() const { return parentTransform; }
    // Keeps the world position, rotation and (as far as it can) scale when worldPositionStays.
    // Returns false with an error line for a parent that is this transform or one of its
    // descendants, or a destroyed one. nullptr moves the object to the scene's roots.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    std::size_t childCount() const { return children.size(); }
    // nullptr when out of range.
    Transform* GetChild(std::size_t index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;
    // "a/b/c" below this transform, inactive objects included; nullptr when not found.
    Transform* Find(std::string_view path) const;

    Vector3 localPosition() const { return local.position; }
    void SetLocalPosition(Vector3 position);
    Quaternion localRotation() const { return local.rotation; }
    void SetLocalRotation(Quaternion rotation);
    Vector3 localEulerAngles() const { return local.rotation.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 angles) { SetLocalRotation(Quaternion::Euler(angles)); }
    Vector3 localScale() const { return local.scale; }
    void SetLocalScale(Vector3 scale);

    Vector3 position() const;
    void SetPosition(Vector3 position);
    Quaternion rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 angles) { SetRotation(Quaternion::Euler(angles)); }
    void SetPositionAndRotation(Vector3 position, Quaternion rotation);
    // World scale as the product of local scales along the chain (exact without skew).
    Vector3 lossyScale() const;

    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }

    const Matrix4x4& localToWorldMatrix() const;
    const Matrix4x4& worldToLocalMatrix() const;

    Vector3 TransformPoint(Vector3 point) const;
    Vector3 TransformDirection(Vector3 direction) const;
    Vector3 TransformVector(Vector3 vector) const;
    Vector3 InverseTransformPoint(Vector3 point) const;
    Vector3 InverseTransformDirection(Vector3 direction) const;
    Vector3 InverseTransformVector(Vector3 vector) const;

    void Translate(Vector3 translation, Space relativeTo = Space::Self);
    void Rotate(Vector3 eulerAngles, Space relativeTo = Space::Self);

    // Set on every change of this transform or an ancestor; cleared only by its users.
    bool hasChanged = true;

    std::shared_ptr<Component> Clone() const override;

    // Copies the local placement only, for Clone.
    Transform(const Transform& other);

protected:
    void OnDestroyObject() override;

private:
    friend class GameObject;
    friend class Scene;

    struct Local {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
    };

    void MarkDirty();
    void UpdateWorld() const;
    void UpdateInverse() const;

    Local local;
    Transform* parentTransform = nullptr;
    std::vector<std::shared_ptr<GameObject>> children;

    mutable Matrix4x4 worldMatrix;
    mutable Matrix4x4 inverseMatrix;
    mutable Quaternion worldRotation;
    mutable Vector3 worldScale{1, 1, 1};
    mutable bool worldDirty = true;
    mutable bool inverseDirty = true;
};

}  // namespace Engine

#include "engine/scene/GameObject.h"
