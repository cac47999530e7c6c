/*
 * Fades a skeleton by tweening its colour's alpha through a handle to the component; the getter
 * builds the skeleton when needed, while the setter writes only to one that exists.
 */
#include "engine/tween/SkeletonTweens.h"

#include "engine/base/Exception.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTarget.h"

namespace Engine {

Tweener DOFade(SkeletonComponent* skeleton, float endValue, float duration) {
    Handle<SkeletonComponent> s = TweenTarget(skeleton, "DOFade", "skeleton component");
    if (!s) {
        return {};
    }
    auto getter = [s]() -> float {
        // Without a skeleton there is no alpha to start from, so the getter throws instead of
        // returning a made-up value.
        if (!s || !s->Initialize(false)) {
            throw Exception("DOFade: the skeleton component has no skeleton");
        }
        return s->skeleton->color.a;
    };
    auto setter = [s](float alpha) {
        if (s && s->skeleton != nullptr) {
            s->skeleton->color.a = alpha;
        }
    };
    return Targeted(TweenManager::Instance().To(TweenGetter<float>(std::move(getter)),
                                                TweenSetter<float>(std::move(setter)), endValue, duration),
                    s);
}

}  // namespace Engine
