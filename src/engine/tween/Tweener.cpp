/*
 * Implements the tweener-only settings on top of the core that the handle resolves to. A handle
 * without a core is returned unchanged, so chained calls keep working.
 */
#include "engine/tween/Tweener.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/detail/TweenCore.h"

namespace Engine {

Tweener Tweener::From() {
    return From(false);
}

Tweener Tweener::From(bool isRelative) {
    detail::TweenCore* core = Core();
    if (core == nullptr || core->isFrom) {
        return *this;
    }
    // Once start values are captured it is too late to turn around.
    if (core->startupDone) {
        Log::Error("Tweener::From: the tween has already started");
        return *this;
    }
    // Getter and setter run user code below, so frees wait until this scope ends and the core
    // stays valid.
    TweenManager::BusyScope scope(TweenManager::Instance());
    if (core->targetKind != detail::TargetKind::None && !core->TargetAlive()) {
        core->Die();
        return *this;
    }
    try {
        core->MakeFrom(isRelative);
    } catch (const DestroyedObjectException&) {
        core->Die();
    } catch (const std::exception& error) {
        Log::Exception(std::string("Tweener::From: the getter or setter failed: ") + error.what());
        core->Die();
    }
    return *this;
}

Tweener Tweener::SetSnapping(bool snapping) {
    if (detail::TweenCore* core = Core()) {
        core->SetSnapping(snapping);
    }
    return *this;
}

}  // namespace Engine
