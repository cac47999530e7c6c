/*
 * Answers a component's questions about its object through the owner pointer, giving null, empty
 * or false while there is none, and unlists a component that is destroyed on its own.
 */
#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"

namespace Engine {

Component::Component() = default;

Component::Component(const Component& other) : Object(other.name) {}

Component::~Component() = default;

Transform* Component::transform() const { return owner != nullptr ? owner->transform() : nullptr; }

const std::string& Component::tag() const {
    // Static because tag() returns a reference, which has to outlive the call.
    static const std::string none;
    return owner != nullptr ? owner->tag : none;
}

bool Component::CompareTag(std::string_view value) const { return owner != nullptr && owner->tag == value; }

bool Component::ReceiveMessage(const std::string&, const std::string&) { return false; }

void Component::OnDestroyObject() {
    // When the whole object goes, it drops its components itself.
    if (owner != nullptr && !owner->IsBeingDestroyed() && !owner->IsDestroyed()) {
        owner->Detach(this);
    }
}

}  // namespace Engine
