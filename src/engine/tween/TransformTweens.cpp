/*
 * Builds tweens of a transform's position, scale and rotation. Target() turns the raw pointer into
 * a handle and logs a failure, upon which the caller returns an empty tween. Otherwise the manager
 * gets a getter and a setter that capture the handle, and Finish() sets target and snapping on the
 * result. Single-axis moves and scales share three helpers that tween one float and merge it into
 * the current vector.
 */
#include "engine/tween/TransformTweens.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"

namespace Engine {
namespace {

// Dereferencing the handle throws once the transform is gone; the tween then dies quietly.
Handle<Transform> Target(Transform* transform, const char* method) {
    Handle<Transform> handle(transform);
    if (!handle) {
        Log::Error(std::string(method) + ": the transform is null or destroyed");
    }
    return handle;
}

// Makes the transform the tween's target. The conversion to Handle<Object> picks the SetTarget()
// overload that watches an object's life rather than the one that stores a bare key.
Tweener Finish(Tweener tween, const Handle<Transform>& target, bool snapping) {
    tween.SetTarget(Handle<Object>(target));
    if (snapping) {
        tween.SetSnapping(true);
    }
    return tween;
}

enum class Axis { X, Y, Z };

float Get(Vector3 v, Axis axis) {
    return axis == Axis::X ? v.x : (axis == Axis::Y ? v.y : v.z);
}

// Takes v by value, so the caller's vector is untouched. The nested conditional yields the chosen
// member itself, which is why it can be assigned: (1, 2, 3) with Y and 5 gives (1, 5, 3).
Vector3 With(Vector3 v, Axis axis, float value) {
    (axis == Axis::X ? v.x : (axis == Axis::Y ? v.y : v.z)) = value;
    return v;
}

// The setter rereads the position at each step and replaces one axis, so an X tween and a Y tween
// can run on the same transform together. Writing back a position saved at the start would undo
// the other tween's work.
Tweener WorldAxis(Transform* transform, Axis axis, float endValue, float duration, bool snapping,
                  const char* method) {
    Handle<Transform> t = Target(transform, method);
    if (!t) {
        return {};
    }
    return Finish(
        TweenManager::Instance().To([t, axis] { return Get(t->position(), axis); },
                                    [t, axis](float v) { t->SetPosition(With(t->position(), axis, v)); },
                                    endValue, duration),
        t, snapping);
}

// Works like WorldAxis(), but getter and setter both use the local position. Mixing the two spaces
// would make a child of a moved parent jump at the first step.
Tweener LocalAxis(Transform* transform, Axis axis, float endValue, float duration, bool snapping,
                  const char* method) {
    Handle<Transform> t = Target(transform, method);
    if (!t) {
        return {};
    }
    return Finish(TweenManager::Instance().To(
                      [t, axis] { return Get(t->localPosition(), axis); },
                      [t, axis](float v) { t->SetLocalPosition(With(t->localPosition(), axis, v)); },
                      endValue, duration),
                  t, snapping);
}

Tweener ScaleAxis(Transform* transform, Axis axis, float endValue, float duration, const char* method) {
    Handle<Transform> t = Target(transform, method);
    if (!t) {
        return {};
    }
    return Finish(
        TweenManager::Instance().To([t, axis] { return Get(t->localScale(), axis); },
                                    [t, axis](float v) { t->SetLocalScale(With(t->localScale(), axis, v)); },
                                    endValue, duration),
        t, false);
}

}  // namespace

Tweener DOMove(Transform* transform, Vector3 endValue, float duration, bool snapping) {
    Handle<Transform> t = Target(transform, "DOMove");
    if (!t) {
        return {};
    }
    // Writes the whole vector at each step, so unlike the axis forms it overwrites x, y and z set
    // elsewhere while it runs.
    return Finish(TweenManager::Instance().To([t] { return t->position(); },
                                              [t](Vector3 v) { t->SetPosition(v); }, endValue, duration),
                  t, snapping);
}

Tweener DOMoveX(Transform* transform, float endValue, float duration, bool snapping) {
    // The method name travels along so that an error line names the function called, not the
    // shared helper.
    return WorldAxis(transform, Axis::X, endValue, duration, snapping, "DOMoveX");
}

Tweener DOMoveY(Transform* transform, float endValue, float duration, bool snapping) {
    return WorldAxis(transform, Axis::Y, endValue, duration, snapping, "DOMoveY");
}

Tweener DOLocalMove(Transform* transform, Vector3 endValue, float duration, bool snapping) {
    Handle<Transform> t = Target(transform, "DOLocalMove");
    if (!t) {
        return {};
    }
    return Finish(TweenManager::Instance().To([t] { return t->localPosition(); },
                                              [t](Vector3 v) { t->SetLocalPosition(v); }, endValue, duration),
                  t, snapping);
}

Tweener DOLocalMoveX(Transform* transform, float endValue, float duration, bool snapping) {
    return LocalAxis(transform, Axis::X, endValue, duration, snapping, "DOLocalMoveX");
}

Tweener DOLocalMoveY(Transform* transform, float endValue, float duration, bool snapping) {
    return LocalAxis(transform, Axis::Y, endValue, duration, snapping, "DOLocalMoveY");
}

Tweener DOScale(Transform* transform, float endValue, float duration) {
    // Goes through the vector form, so the axes start from their own values: (1, 2, 4) to 2 ends
    // at (2, 2, 2), with x growing, y still and z shrinking.
    return DOScale(transform, Vector3{endValue, endValue, endValue}, duration);
}

Tweener DOScale(Transform* transform, Vector3 endValue, float duration) {
    Handle<Transform> t = Target(transform, "DOScale");
    if (!t) {
        return {};
    }
    return Finish(TweenManager::Instance().To([t] { return t->localScale(); },
                                              [t](Vector3 v) { t->SetLocalScale(v); }, endValue, duration),
                  t, false);
}

Tweener DOScaleX(Transform* transform, float endValue, float duration) {
    return ScaleAxis(transform, Axis::X, endValue, duration, "DOScaleX");
}

Tweener DOScaleY(Transform* transform, float endValue, float duration) {
    return ScaleAxis(transform, Axis::Y, endValue, duration, "DOScaleY");
}

Tweener DOScaleZ(Transform* transform, float endValue, float duration) {
    return ScaleAxis(transform, Axis::Z, endValue, duration, "DOScaleZ");
}

Tweener DORotate(Transform* transform, Vector3 endValue, float duration, RotateMode mode) {
    Handle<Transform> t = Target(transform, "DORotate");
    if (!t) {
        return {};
    }
    // The value read and written is a quaternion, but the end is given as Euler angles; that
    // Vector3, together with the mode, selects the matching To() overload.
    return Finish(
        TweenManager::Instance().To([t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); },
                                    endValue, duration, mode),
        t, false);
}

Tweener DOLocalRotate(Transform* transform, Vector3 endValue, float duration, RotateMode mode) {
    Handle<Transform> t = Target(transform, "DOLocalRotate");
    if (!t) {
        return {};
    }
    return Finish(
        TweenManager::Instance().To([t] { return t->localRotation(); },
                                    [t](Quaternion q) { t->SetLocalRotation(q); }, endValue, duration, mode),
        t, false);
}

Tweener DOLocalRotateQuaternion(Transform* transform, Quaternion endValue, float duration) {
    Handle<Transform> t = Target(transform, "DOLocalRotateQuaternion");
    if (!t) {
        return {};
    }
    // A Quaternion end without a mode selects another To() overload than DOLocalRotate() uses,
    // though getter and setter are the same.
    return Finish(
        TweenManager::Instance().To([t] { return t->localRotation(); },
                                    [t](Quaternion q) { t->SetLocalRotation(q); }, endValue, duration),
        t, false);
}

}  // namespace Engine
