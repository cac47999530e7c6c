#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/lua/LuaRuntime.h"
#include "engine/scene/Routine.h"
#include "host/core/BaseManager.h"

struct lua_State;

namespace Engine {
class Behaviour;
class LuaState;
}  // namespace Engine

namespace GameCore {

class IFileManager;

// Owns the main Lua state in which every game script runs: creates it with the scripting API
// registered, loads scripts from the virtual file system (word-size prefix, native decode) and
// is the crash path of the game through its error hook. Owned by the engine; a restart replaces
// it. Main thread only.
class LuaManager : public BaseManager {
public:
    LuaManager();
    ~LuaManager() override;

    // Creates the state and runs the registration lists; touches no file. Always true. The state's
    // os.exit ends the process at once with the script's code, as the native exit does.
    bool Init(GameEngine* engine) override;

    // Null before Init.
    ::Engine::LuaState* MainLuaState() const { return mainLuaState; }
    lua_State* MainLuaStateHandle() const;

    // require's loader: "a.b" reads the script "a/b.lua".
    std::optional<std::string> LoadFile(const std::string& name);
    // The decoded bytes of "x64/" or "x86/" + name, or nullopt when the file system has none.
    // A failed decode throws Engine::Exception.
    std::optional<std::string> DirectLoadFile(const std::string& name);
    // Runs a script under its own name as the chunk name. Empty when the file is missing or the
    // chunk failed at run time; a compile error throws Engine::LuaCompileError.
    ::Engine::LuaRef DoFile(const std::string& name);
    ::Engine::LuaRef DoString(const std::string& text);

    // The error hook. Development builds with an entry behaviour freeze behind the console;
    // every other case reports the crash and ends the process with -1.
    void WriteLuaCrash(const std::string& text);
    void DisplayCrashToConsole(const std::string& text);

    // A full collection of the main state.
    void CollectGarbage();
    // After a restart replaced this manager: kills the tweens its scripts saw, lets engine delegate
    // slots go of its functions and makes its bridged callbacks do nothing, so nothing calls into the
    // old state. Safe to call again (it then also retires what the old scripts made since).
    void Retire();

    static constexpr const char* ConsolePath = "UI Root/ConsolePart/c2_error";

private:
    std::unique_ptr<::Engine::LuaState> luaServer;
    ::Engine::LuaState* mainLuaState = nullptr;
};

// A routine wait that runs one incremental collection step of the engine's main state per frame
// until a collection cycle completes (or there is no state).
//   co_await WaitForLuaGarbageCollect(engine.LuaManager());
class WaitForLuaGarbageCollect {
public:
    // Follows the manager's state, not the manager: a restart leaves the wait on a closed state,
    // which ends it.
    explicit WaitForLuaGarbageCollect(const LuaManager* manager);

    // One poll: true once done.
    bool Poll();
    bool isDone() const { return done; }

    bool await_ready() { return Poll(); }
    void await_suspend(std::coroutine_handle<::Engine::Routine::promise_type> routine);
    void await_resume() const noexcept {}

private:
    std::weak_ptr<::Engine::LuaRuntime> runtime;
    bool done = false;
};

}  // namespace GameCore
