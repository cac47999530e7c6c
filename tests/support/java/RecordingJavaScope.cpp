/*
 * Points the process-wide bridge at a recording host and at a sink that appends to an inbox under
 * its mutex; Messages copies the list under the same lock.
 */
#include "support/java/RecordingJavaScope.h"

#include "engine/java/JavaBridge.h"

namespace PlomTest {

RecordingJavaScope::RecordingJavaScope() : host(Engine::RecordingJavaHost::Create()) {
    Engine::JavaBridge::Reset();
    Engine::JavaBridge::SetHost(host);
    // The sink captures the shared inbox instead of this, so it never depends on the scope's own
    // lifetime.
    Engine::JavaBridge::SetMessageSink(
        [box = inbox](const std::string& objectName, const std::string& method, const std::string& text) {
            std::lock_guard lock(box->mutex);
            box->messages.push_back({objectName, method, text});
        });
}

RecordingJavaScope::~RecordingJavaScope() {
    Engine::JavaBridge::Reset();
}

std::vector<RecordingJavaScope::Message> RecordingJavaScope::Messages() const {
    std::lock_guard lock(inbox->mutex);
    return inbox->messages;
}

}  // namespace PlomTest
