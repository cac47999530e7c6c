#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/java/JavaObject.h"

namespace Engine {

class JavaHost;

// The process-wide entry of the Java bridge: which host answers Java calls, the current activity,
// and the path by which the host's answers (a method name and one text for a named scene object)
// reach the scene. Without SetHost the desktop host is made on first use. Tests call Reset.
class JavaBridge {
public:
    // The engine's player class; its static field "currentActivity" is the running activity.
    static constexpr const char* PlayerClass = "org.plomhost.engine.PlomPlayer";

    // Replaces the scene's host-message queue as the receiver of host messages (tests).
    using MessageSink = std::function<void(const std::string& objectName, const std::string& method,
                                           const std::string& text)>;

    static std::shared_ptr<JavaHost> Host();
    static void SetHost(std::shared_ptr<JavaHost> host);
    static void SetMessageSink(MessageSink sink);
    // Drops the host and the message sink (back to the scene's queue).
    static void Reset();

    // Throws JavaException when the player class or its field is missing.
    static JavaObject CurrentActivity();
    // Any thread. Without a sink of its own the message joins the scene's host-message queue,
    // delivered between frames.
    static void PostMessage(const std::string& objectName, const std::string& method,
                            const std::string& text);
};

}  // namespace Engine
