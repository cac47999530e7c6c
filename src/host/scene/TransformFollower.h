#pragma once

#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"

// Copies a target's placement onto its own object after every other per-frame update: local or
// world position (times posMultifier plus followOffset), then local scale and local rotation when
// asked. Without a target it does nothing. Main thread only.
class TransformFollower : public ::Engine::Cloneable<TransformFollower, ::Engine::Behaviour> {
public:
    TransformFollower() = default;
    TransformFollower(const TransformFollower& other) = default;

    ::Engine::Handle<::Engine::Transform> target;
    bool followScale = true;
    bool followLocal = true;
    bool followRotation = true;
    ::Engine::Vector3 followOffset;
    float posMultifier = 1.0f;

    void RemapReferences(const ::Engine::InstantiateMap& map) override { map.Remap(target); }
    // The follow step itself; LateUpdate runs it.
    void Follow();

protected:
    void LateUpdate() override { Follow(); }
};
