/*
 * Keeps a vector of listeners per event type in a map. Adding and removing keep an entry only
 * while it has a listener, so HasEventListener needs just a key lookup, and DispatchEvent calls a
 * snapshot in order.
 */
#include "host/core/EngineEventDispatcher.h"

#include <algorithm>

namespace GameCore {

void EngineEventDispatcher::AddEventListener(const std::string& type, const ListenerDelegate& listener) {
    // Tested before the map is indexed, since indexing would leave an empty entry that
    // HasEventListener reports as a listener.
    if (!listener) {
        return;
    }
    std::vector<ListenerDelegate>& targets = _listeners[type];
    if (std::find(targets.begin(), targets.end(), listener) == targets.end()) {
        targets.push_back(listener);
    }
}

void EngineEventDispatcher::RemoveEventListener(const std::string& type, const ListenerDelegate& listener) {
    auto entry = _listeners.find(type);
    if (entry == _listeners.end()) {
        return;
    }
    std::vector<ListenerDelegate>& targets = entry->second;
    auto found = std::find(targets.begin(), targets.end(), listener);
    if (found != targets.end()) {
        targets.erase(found);
    }
    if (targets.empty()) {
        _listeners.erase(entry);
    }
}

void EngineEventDispatcher::RemoveAllEventListeners(const std::string& type) {
    _listeners.erase(type);
}

bool EngineEventDispatcher::HasEventListener(const std::string& type) const {
    return _listeners.contains(type);
}

void EngineEventDispatcher::DispatchEvent(const std::string& type) {
    auto entry = _listeners.find(type);
    if (entry == _listeners.end()) {
        return;
    }
    // A copy: listeners may add, remove or destroy this dispatcher while it runs.
    const std::vector<ListenerDelegate> targets = entry->second;
    // The caller's string may belong to something a listener destroys, so later listeners get this
    // copy.
    const std::string eventType = type;
    for (const ListenerDelegate& listener : targets) {
        listener(eventType);
    }
}

}  // namespace GameCore
