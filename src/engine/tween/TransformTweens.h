#pragma once

#include "engine/base/Quaternion.h"
#include "engine/base/Vector3.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class Transform;

// Tweens of a transform's position, scale and rotation. Each sets the transform as the tween's target,
// so destroying its object kills the tween at its next step; start values are read when the tween
// first runs. A null transform gives an empty tween and an error line. The x and y forms tween one
// axis and leave the others as they are at each step.
Tweener DOMove(Transform* transform, Vector3 endValue, float duration, bool snapping = false);
Tweener DOMoveX(Transform* transform, float endValue, float duration, bool snapping = false);
Tweener DOMoveY(Transform* transform, float endValue, float duration, bool snapping = false);
Tweener DOLocalMove(Transform* transform, Vector3 endValue, float duration, bool snapping = false);
Tweener DOLocalMoveX(Transform* transform, float endValue, float duration, bool snapping = false);
Tweener DOLocalMoveY(Transform* transform, float endValue, float duration, bool snapping = false);

Tweener DOScale(Transform* transform, float endValue, float duration);
Tweener DOScale(Transform* transform, Vector3 endValue, float duration);
Tweener DOScaleX(Transform* transform, float endValue, float duration);
Tweener DOScaleY(Transform* transform, float endValue, float duration);
Tweener DOScaleZ(Transform* transform, float endValue, float duration);

// Euler angles in degrees, in the given rotate mode.
Tweener DORotate(Transform* transform, Vector3 endValue, float duration, RotateMode mode = RotateMode::Fast);
Tweener DOLocalRotate(Transform* transform, Vector3 endValue, float duration,
                      RotateMode mode = RotateMode::Fast);
// The shortest way to the end orientation.
Tweener DOLocalRotateQuaternion(Transform* transform, Quaternion endValue, float duration);

}  // namespace Engine
