/*
 * Resolves the nearest enabled ancestor rectangle lazily and walks that chain recursively to
 * compute the final alpha. Both results are cached: the parent until the transform's parent
 * changes or the link is invalidated, the alpha until the shared update stamp advances.
 */
#include "engine/widgets/UIRect.h"

#include "engine/scene/Transform.h"
#include "engine/widgets/UIRoot.h"

namespace Engine {

void UIRect::OnEnable() {
    parentKnown = false;
    // The stamp counts up from 0, so -1 makes the next finalAlpha recompute.
    alphaStamp = -1;
}

UIRect* UIRect::parent() {
    Transform* above = transform() != nullptr ? transform()->parent() : nullptr;
    if (!parentKnown || above != parentSeenFor) {
        parentSeenFor = above;
        parentKnown = true;
        parentRect = {};
        if (above != nullptr) {
            for (UIRect* rect : above->gameObject()->GetComponentsInParent<UIRect>()) {
                if (rect->enabled()) {
                    parentRect = Handle<UIRect>(rect);
                    break;
                }
            }
        }
    }
    return parentRect.Get();
}

float UIRect::finalAlpha() {
    if (alphaStamp != updateStamp) {
        UIRect* above = parent();
        alphaCache = alpha() * (above != nullptr ? above->finalAlpha() : 1.0f);
        alphaStamp = updateStamp;
    }
    return alphaCache;
}

UIRoot* UIRect::root() const {
    return gameObject() != nullptr ? gameObject()->GetComponentInParent<UIRoot>(true) : nullptr;
}

}  // namespace Engine
