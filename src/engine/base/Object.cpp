/*
 * Splits destruction into a request and a tear-down. Destroy marks an object and queues a weak
 * handle to it, FlushDestroyed drains that queue, and DestroyImmediate does the tear-down for both
 * routes. The flags on the object make repeated or nested calls return early.
 */
#include "engine/base/Object.h"

#include <atomic>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Safely.h"

namespace Engine {
namespace {

std::atomic<int> nextInstanceId{1};

std::vector<Handle<Object>>& PendingDestroys() {
    static std::vector<Handle<Object>> pending;
    return pending;
}

}  // namespace

Object::Object(std::string name) : name(std::move(name)), instanceId(nextInstanceId++) {}

Object::~Object() = default;

void Object::Destroy(Object* object) {
    if (object == nullptr || object->destroyed || object->destroying || object->destroyPending) {
        return;
    }
    object->destroyPending = true;
    PendingDestroys().emplace_back(object);
}

void Object::DestroyImmediate(Object* object) {
    if (object == nullptr || object->destroyed || object->destroying) {
        return;
    }
    std::shared_ptr<Object> keepAlive = object->weak_from_this().lock();
    object->destroying = true;
    object->destroyPending = false;
    Safely("Object::Destroy", [object] { object->OnDestroyObject(); });
    object->destroyed = true;
    object->destroying = false;
}

void Object::FlushDestroyed() {
    // Tear-down may queue more destroys; run until the queue is empty.
    auto& pending = PendingDestroys();
    while (!pending.empty()) {
        std::vector<Handle<Object>> batch;
        // The swap leaves the shared queue empty, so a Destroy call made during tear-down appends
        // there and not to the vector being iterated.
        batch.swap(pending);
        for (const Handle<Object>& handle : batch) {
            // Get gives null for an object freed or destroyed since it was queued, and
            // DestroyImmediate ignores null.
            DestroyImmediate(handle.Get());
        }
    }
}

std::size_t Object::PendingDestroyCount() { return PendingDestroys().size(); }

}  // namespace Engine
