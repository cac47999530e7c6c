/*
 * Keeps one host and one optional message sink for the whole process behind a single mutex. Host,
 * SetHost, SetMessageSink and Reset work on that state, while PostMessage copies the sink out and
 * delivers without the lock.
 */
#include "engine/java/JavaBridge.h"

#include <mutex>

#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaClass.h"
#include "engine/scene/HostMessageQueue.h"

namespace Engine {
namespace {

struct BridgeState {
    std::mutex mutex;
    std::shared_ptr<JavaHost> host;
    JavaBridge::MessageSink sink;
};

// Built on first use, so it is ready even for calls made during static initialization.
BridgeState& State() {
    static BridgeState state;
    return state;
}

}  // namespace

std::shared_ptr<JavaHost> JavaBridge::Host() {
    BridgeState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.host) {
        // Runs with the lock held and the mutex is not recursive, so constructing the host must
        // not call back into the bridge.
        state.host = DesktopJavaHost::Create();
    }
    return state.host;
}

void JavaBridge::SetHost(std::shared_ptr<JavaHost> host) {
    // The old host is freed after the lock is let go.
    std::shared_ptr<JavaHost> previous;
    BridgeState& state = State();
    // Declared after previous and therefore destroyed before it, which is what unlocks the mutex
    // ahead of the old host's destructor.
    std::lock_guard lock(state.mutex);
    previous = std::move(state.host);
    state.host = std::move(host);
}

void JavaBridge::SetMessageSink(MessageSink sink) {
    BridgeState& state = State();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

void JavaBridge::Reset() {
    std::shared_ptr<JavaHost> previous;
    MessageSink previousSink;
    {
        BridgeState& state = State();
        std::lock_guard lock(state.mutex);
        previous = std::move(state.host);
        previousSink = std::move(state.sink);
        // A moved-from std::function has an unspecified value, so the sink has to be cleared
        // explicitly.
        state.host = nullptr;
        state.sink = nullptr;
    }
}

JavaObject JavaBridge::CurrentActivity() {
    return JavaClass(PlayerClass).GetStatic<JavaObject>("currentActivity");
}

void JavaBridge::PostMessage(const std::string& objectName, const std::string& method,
                             const std::string& text) {
    MessageSink sink;
    {
        BridgeState& state = State();
        std::lock_guard lock(state.mutex);
        // Calling a copy after unlocking lets a sink use the bridge itself without deadlock.
        sink = state.sink;
    }
    if (!sink) {
        HostMessageQueue::Post(objectName, method, text);
        return;
    }
    sink(objectName, method, text);
}

}  // namespace Engine
