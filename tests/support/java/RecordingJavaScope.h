#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/java/RecordingJavaHost.h"

namespace PlomTest {

// Installs a fresh recording Java host on the bridge for one test and collects the host messages
// posted meanwhile instead of queueing them for the scene; restores a clean bridge on scope exit.
class RecordingJavaScope {
public:
    struct Message {
        std::string objectName;
        std::string method;
        std::string text;
        bool operator==(const Message&) const = default;
    };

    RecordingJavaScope();
    ~RecordingJavaScope();
    RecordingJavaScope(const RecordingJavaScope&) = delete;
    RecordingJavaScope& operator=(const RecordingJavaScope&) = delete;

    Engine::RecordingJavaHost& Host() const { return *host; }
    std::vector<std::string> Calls() const { return host->RecordTexts(); }
    std::vector<Message> Messages() const;

private:
    std::shared_ptr<Engine::RecordingJavaHost> host;
    struct Inbox {
        std::mutex mutex;
        std::vector<Message> messages;
    };
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

}  // namespace PlomTest
