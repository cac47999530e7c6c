#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/Object.h"
#include "host/core/ListenerDelegate.h"

namespace GameCore {

// Named events with listeners; animated components derive from it and announce "complete".
// A listener is registered at most once per type; listeners run in the order they were added, and
// one added or removed during a dispatch takes effect from the next dispatch. Main thread only.
class EngineEventDispatcher : public Engine::Object {
public:
    using Engine::Object::Object;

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
