#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Delegate.h"
#include "engine/scene/Player.h"

namespace Engine {
class DesktopJavaHost;
}
namespace GameCore {
class VirtualFileManager;
}

namespace ScriptTest {

// The engine as a device runs it over a writable folder and a mounted package: the player running
// the product's frame, the entry component booting the engine, frames until a script condition
// holds. Every process-wide service is reset around it.
class HostSession {
public:
    // `prepare` runs after the reset and before the package mounts: what the package's prefabs
    // need registered, how frames wait for the workers.
    HostSession(const std::string& writable, const std::string& package, const std::function<void()>& prepare = {});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Runs a chunk in the main state; its first result as a string.
    std::string Run(const std::string& chunk) const;
    // An expression's value as tostring gives it.
    std::string Eval(const std::string& expression) const;

    // At most `frames` frames until the expression is "true".
    bool RunUntil(const std::string& expression, int frames = 120);
    // Frames until the expression is "true" or `limit` has passed; a frame waits briefly for the
    // network while transfers run.
    bool WaitUntil(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(10));

    GameCore::VirtualFileManager& Files() const;

private:
    std::shared_ptr<Engine::DesktopJavaHost> javaHost;
    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection frame;
};

}  // namespace ScriptTest
