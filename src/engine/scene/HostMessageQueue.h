#pragma once

#include <cstddef>
#include <string>

namespace Engine {

// Messages from the platform host to scene objects: object name, method name, one text argument.
// Post may be called from any thread; Deliver runs on the main thread (the player calls it at the
// start of each frame) and hands each message, in posting order, to GameObject::Find(name) and
// SendMessage. An unknown object or method gets an error line and the rest are still delivered.
class HostMessageQueue {
public:
    static void Post(std::string objectName, std::string methodName, std::string argument);
    // Returns how many messages were taken off the queue. Messages posted during delivery wait
    // for the next call.
    static std::size_t Deliver();
    static std::size_t Count();
    static void Clear();
};

}  // namespace Engine
