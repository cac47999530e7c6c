#pragma once

#include "engine/tween/Tweener.h"

namespace Engine {

class SkeletonComponent;

// The skeleton's alpha (its colour's a) to `endValue`; the component is the tween's target, and
// its skeleton is built on the first step if it is not yet. A null component gives an empty tween
// and an error line. A library of its own (engine_tween_skeleton), so the tween core needs no
// skeleton runtime.
Tweener DOFade(SkeletonComponent* skeleton, float endValue, float duration);

}  // namespace Engine
