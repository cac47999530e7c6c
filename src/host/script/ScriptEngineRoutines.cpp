// Frame waits for scripts: a behaviour runs a Lua function as a frame routine, and each value the
// function yields says how long to wait (Engine.WaitForSeconds, Engine.WaitForSecondsRealtime,
// Engine.WaitForEndOfFrame; anything else waits for the next frame).
#include <lua.hpp>

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Routine.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {
namespace {

using ::Engine::LuaRef;

struct WaitForEndOfFrame {};
struct WaitForSeconds {
    float seconds = 0;
};
struct WaitForSecondsRealtime {
    float seconds = 0;
};

enum class Wait { NextFrame, Seconds, Realtime, Done };

struct Step {
    Wait wait = Wait::Done;
    float seconds = 0;
};

// Resumes the routine's Lua thread once; an error goes to the state's error hook and ends it.
Step Resume(const LuaRef& threadRef) {
    lua_State* L = threadRef.State();
    ::Engine::LuaRuntime* runtime = threadRef.Runtime();
    if (L == nullptr || runtime == nullptr || !runtime->CanCall()) {
        return {};  // the state closed (a restart) or this is not the main thread
    }
    threadRef.Push();
    lua_State* thread = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (thread == nullptr) {
        return {};
    }
    const int status = lua_resume(thread, 0);
    if (status == 0) {
        lua_settop(thread, 0);
        return {};
    }
    if (status != LUA_YIELD) {
        std::size_t size = 0;
        const char* text = lua_tolstring(thread, -1, &size);
        std::string message = text != nullptr ? std::string(text, size) : "(error object is not a string)";
        // The failed routine's traceback, as protected calls report theirs.
        const int base = lua_gettop(L);
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "traceback");
            if (lua_isfunction(L, -1)) {
                lua_pushthread(thread);
                lua_xmove(thread, L, 1);
                lua_pushlstring(L, message.data(), message.size());
                if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) {
                    message = lua_tostring(L, -1);
                }
            }
        }
        lua_settop(L, base);
        runtime->ReportError(message);
        return {};
    }
    Step step{Wait::NextFrame, 0};
    if (lua_gettop(thread) > 0) {
        const ::Engine::LuaContext c{thread, runtime};
        if (::Engine::LuaStack<WaitForSeconds>::Is(c, 1)) {
            step = {Wait::Seconds, ::Engine::LuaStack<WaitForSeconds>::Get(c, 1).seconds};
        } else if (::Engine::LuaStack<WaitForSecondsRealtime>::Is(c, 1)) {
            step = {Wait::Realtime, ::Engine::LuaStack<WaitForSecondsRealtime>::Get(c, 1).seconds};
        }
    }
    lua_settop(thread, 0);
    return step;
}

::Engine::Routine RunScript(LuaRef thread) {
    for (;;) {
        const Step step = Resume(thread);
        switch (step.wait) {
            case Wait::Done:
                co_return;
            case Wait::Seconds:
                co_await ::Engine::WaitForSeconds(step.seconds);
                break;
            case Wait::Realtime:
                co_await ::Engine::WaitForSecondsRealtime(step.seconds);
                break;
            case Wait::NextFrame:
                co_await ::Engine::WaitForNextFrame();
                break;
        }
    }
}

// The function runs on a Lua thread of its own; it starts at once and runs to its first yield.
::Engine::Coroutine Start(::Engine::Behaviour& behaviour, const LuaRef& function) {
    lua_State* L = function.State();
    if (L == nullptr || !function.IsFunction()) {
        throw ::Engine::Exception("Engine.Behaviour.StartCoroutine: a function is expected");
    }
    lua_State* thread = lua_newthread(L);
    function.Push();
    lua_xmove(L, thread, 1);
    LuaRef threadRef = LuaRef::Pop(::Engine::LuaContext{L, function.Runtime()});
    return behaviour.StartCoroutine(RunScript(std::move(threadRef)));
}

}  // namespace

void RegisterFrameWaits(::Engine::LuaState& lua) {
    lua.Class<WaitForEndOfFrame>("Engine.WaitForEndOfFrame").Constructor<>();
    lua.Class<WaitForSeconds>("Engine.WaitForSeconds")
        .Constructor([](float seconds) { return std::make_shared<WaitForSeconds>(WaitForSeconds{seconds}); })
        .Field("seconds", &WaitForSeconds::seconds);
    lua.Class<WaitForSecondsRealtime>("Engine.WaitForSecondsRealtime")
        .Constructor([](float seconds) {
            return std::make_shared<WaitForSecondsRealtime>(WaitForSecondsRealtime{seconds});
        })
        .Field("seconds", &WaitForSecondsRealtime::seconds);
    lua.Class<::Engine::Coroutine>("Engine.Coroutine")
        .Property("isDone", [](const ::Engine::Coroutine& c) { return c.IsDone(); });
    lua.Class<::Engine::Behaviour>("Engine.Behaviour")
        .Method("StartCoroutine", [](::Engine::Behaviour& b, const LuaRef& function) { return Start(b, function); })
        .Method("StopCoroutine", [](::Engine::Behaviour& b, const ::Engine::Coroutine& c) { b.StopCoroutine(c); })
        .Method("StopAllCoroutines", [](::Engine::Behaviour& b) { b.StopAllCoroutines(); });
}

}  // namespace GameCore::Registrations
