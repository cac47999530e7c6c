/*
 * Carries text messages from any thread into scene objects: a mutex guards one process-wide queue,
 * posts append to it, and delivery takes the whole batch before it resolves names and calls
 * methods.
 */
#include "engine/scene/HostMessageQueue.h"

#include <deque>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"

namespace Engine {
namespace {

struct Message {
    std::string objectName;
    std::string methodName;
    std::string argument;
};

struct Queue {
    std::mutex mutex;
    std::deque<Message> messages;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

}  // namespace

void HostMessageQueue::Post(std::string objectName, std::string methodName, std::string argument) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.messages.push_back({std::move(objectName), std::move(methodName), std::move(argument)});
}

std::size_t HostMessageQueue::Deliver() {
    std::deque<Message> batch;
    {
        Queue& queue = TheQueue();
        std::lock_guard lock(queue.mutex);
        // Taking the batch under the lock and running it without keeps posters from waiting on
        // handlers, and lets a handler call Post, which would otherwise lock the same
        // non-recursive mutex again.
        batch.swap(queue.messages);
    }
    for (const Message& message : batch) {
        // Looked up per message, so an earlier message can create the target; an inactive object
        // counts as not found.
        GameObject* target = GameObject::Find(message.objectName);
        if (target == nullptr) {
            Log::Error("HostMessageQueue::Deliver: no object \"" + message.objectName + "\" for \"" +
                       message.methodName + "\"");
            continue;
        }
        (void)target->SendMessage(message.methodName, message.argument);
    }
    return batch.size();
}

std::size_t HostMessageQueue::Count() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return queue.messages.size();
}

void HostMessageQueue::Clear() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.messages.clear();
}

}  // namespace Engine
