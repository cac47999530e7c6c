/*
 * Performs one follow step: reads the target's transform and writes the placement onto the
 * component's own.
 */
#include "host/scene/TransformFollower.h"

#include "engine/scene/Transform.h"

void TransformFollower::Follow() {
    const ::Engine::Transform* followed = target.Get();
    ::Engine::Transform* own = transform();
    if (followed == nullptr || own == nullptr) {
        return;
    }
    if (followLocal) {
        // The multiplier applies before the offset is added: a coordinate of 3 with posMultifier 2
        // and offset 1 becomes 7.
        own->SetLocalPosition(followed->localPosition() * posMultifier + followOffset);
    } else {
        own->SetPosition(followed->position() * posMultifier + followOffset);
    }
    if (followScale) {
        own->SetLocalScale(followed->localScale());
    }
    if (followRotation) {
        own->SetLocalRotation(followed->localRotation());
    }
}
