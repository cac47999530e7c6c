#pragma once

#include <string>

#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/tween/Tweener.h"

namespace Engine {

// For the shortcut constructors (DOColor, DOFade …) of each target kind. Dereferencing the handle
// throws once the target is gone, and the tween then dies quietly; a target that is null or already
// gone gives an empty handle and one error line naming the constructor.
template <class T>
Handle<T> TweenTarget(T* target, const char* method, const char* what) {
    Handle<T> handle(target);
    if (!handle) {
        Log::Error(std::string(method) + ": the " + what + " is null or destroyed");
    }
    return handle;
}

// The tween with its target set, so destroying the target kills it.
template <class T>
Tweener Targeted(Tweener tween, const Handle<T>& target) {
    return tween.SetTarget(Handle<Object>(target));
}

}  // namespace Engine
