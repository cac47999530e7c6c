#pragma once

#include "engine/tween/Tween.h"

namespace Engine {

// A handle to a tween of one value between a getter and a setter (made by TweenManager::To and the
// shortcuts). Start values are read when the tween first runs after its delay, so tweens that follow
// each other in a sequence, and relative ones, compose.
class Tweener : public TweenApi<Tweener> {
public:
    Tweener() = default;
    explicit Tweener(TweenRef ref) : TweenApi(ref) {}

    // Turns the tween around: the value jumps to the end value now (with isRelative, to the current
    // value plus the end value) and tweens back to the current value.
    Tweener From();
    Tweener From(bool isRelative);
    // Rounds the values set: whole numbers, and whole 8-bit steps for colours.
    Tweener SetSnapping(bool snapping = true);
};

extern template class TweenApi<Tweener>;

}  // namespace Engine
