#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Component.h"
#include "host/core/ListenerDelegate.h"

namespace GameCore {

// Named events with listeners, as a scene component; animated components derive from it and
// announce "complete". A listener is registered at most once per type; listeners run in the order
// they were added, and one added or removed during a dispatch takes effect from the next dispatch.
// A copy made by Instantiate starts without listeners (they belong to whoever added them).
// Main thread only.
class EngineEventDispatcher : public Engine::Cloneable<EngineEventDispatcher, Engine::Behaviour> {
public:
    EngineEventDispatcher() = default;
    EngineEventDispatcher(const EngineEventDispatcher& other) : Cloneable(other) {}

    // A null listener is skipped.
    void AddEventListener(const std::string& type, const ListenerDelegate& listener);
    void RemoveEventListener(const std::string& type, const ListenerDelegate& listener);
    void RemoveAllEventListeners(const std::string& type);
    bool HasEventListener(const std::string& type) const;
    void DispatchEvent(const std::string& type);

private:
    std::map<std::string, std::vector<ListenerDelegate>> _listeners;
};

}  // namespace GameCore
