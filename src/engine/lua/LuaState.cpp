/*
 * Builds a Lua state whose require asks the host for modules, runs chunks in it, and drives timers
 * and deferred releases from a per-frame tick. The LuaRuntime created by the constructor carries
 * the loader and the error hook, and HostLoader reaches it through a closure upvalue. DoBuffer,
 * GetGlobal and Tick ask CanCall before they touch the Lua stack. Teardown has a fixed order: the
 * runtime loses its state pointer, the state is closed, then the runtime is closed.
 */
#include "engine/lua/LuaState.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/base/Log.h"

namespace Engine {

namespace {

// Valid only inside a C closure that was pushed with the runtime as its first upvalue, as
// HostLoader is.
LuaRuntime* RuntimeOf(lua_State* L) {
    return static_cast<LuaRuntime*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Asks the host loader; returns 1 with the loaded chunk or a "not found" note, or 0 with the
// error message on top when the bytes do not compile.
int LoadModule(lua_State* L, LuaRuntime& runtime, const char* name) {
    std::optional<std::string> bytes;
    if (runtime.loader) {
        bytes = runtime.loader(name);
    }
    if (!bytes) {
        // require appends string results to its own "module not found" message, so a missing
        // module is reported this way instead of being raised here.
        lua_pushfstring(L, "\n\tno script '%s' from the host loader", name);
        return 1;
    }
    std::string chunk = std::string("@") + name;
    if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk.c_str()) != 0) {
        lua_pushfstring(L, "error loading module '%s':\n\t%s", name, lua_tostring(L, -1));
        return 0;
    }
    return 1;
}

int HostLoader(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    LuaRuntime* runtime = RuntimeOf(L);
    int result = 0;
    try {
        result = LoadModule(L, *runtime, name);
    } catch (const std::exception& error) {
        lua_pushfstring(L, "error loading module '%s':\n\t%s", name, error.what());
        result = 0;
    }
    if (result == 0) {
        // Raised here rather than in LoadModule because lua_error may leave by longjmp, which
        // would skip the destructors of that function's strings.
        return lua_error(L);
    }
    return 1;
}

int IsNull(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    // Nil and a missing argument were answered above; a box whose object is gone also counts as
    // null, while a value without a box does not.
    const LuaObjectBox* box = LuaRuntime::ToBox(L, 1);
    lua_pushboolean(L, box != nullptr && !box->IsAlive());
    return 1;
}

}  // namespace

LuaState::LuaState(const std::vector<Registration>& registrations) {
    L = luaL_newstate();
    if (L == nullptr) {
        throw Exception("LuaState: cannot create a Lua state");
    }
    luaL_openlibs(L);
    try {
        runtime = std::make_shared<LuaRuntime>(L);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the state has to be closed by
        // hand.
        lua_close(L);
        throw;
    }
    runtime->self = runtime;

    // Modules come from the host loader only: preload first, then the hook. The file and native
    // searchers would reach the disk behind the host's back.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    // The new table takes slot 1 of the old one (preload) and HostLoader as slot 2, then replaces
    // package.loaders; the final pop removes the old table and package.
    lua_newtable(L);
    lua_rawgeti(L, -2, 1);
    lua_rawseti(L, -2, 1);
    lua_pushlightuserdata(L, runtime.get());
    lua_pushcclosure(L, &HostLoader, 1);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);

    lua_pushcfunction(L, &IsNull);
    lua_setglobal(L, "IsNull");

    try {
        for (const Registration& registration : registrations) {
            registration(*this);
        }
    } catch (...) {
        runtime->L = nullptr;
        lua_close(L);
        runtime->Close();
        throw;
    }
    // Whatever the registrations left on the stack becomes the baseline, so Tick reports later
    // changes only.
    lastDepth = lua_gettop(L);
}

LuaState::~LuaState() {
    // Callbacks may hold Lua references, so they are destroyed while the state is still open.
    timers.clear();
    lua_State* closing = L;
    runtime->L = nullptr;  // finalisers run by lua_close must not call back into the state
    lua_close(closing);
    runtime->Close();
}

void LuaState::SetLoader(LuaRuntime::Loader loader) { runtime->loader = std::move(loader); }

void LuaState::SetErrorHook(LuaRuntime::ErrorHook hook) { runtime->errorHook = std::move(hook); }

LuaRef LuaState::DoBuffer(std::string_view bytes, const std::string& chunkName) {
    if (!runtime->CanCall()) {
        return {};
    }
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName.c_str()) != 0) {
        // The text is copied before lua_settop, because Lua may free the string once it is off the
        // stack.
        std::string message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "unknown compile error";
        lua_settop(L, top);
        throw LuaCompileError(message);
    }
    if (!runtime->ProtectedCall(0, 1)) {
        return {};
    }
    return LuaRef::Pop(LuaContext{L, runtime.get()});
}

LuaRef LuaState::GetGlobal(const std::string& name) const {
    if (!runtime->CanCall()) {
        return {};
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    return LuaRef::Pop(LuaContext{L, runtime.get()});
}

void LuaState::Tick(double unscaledDeltaTime) {
    if (!runtime->CanCall()) {
        return;
    }
    int depth = lua_gettop(L);
    if (depth != lastDepth) {
        Log::Error(std::string("Some function not remove temp value(") + luaL_typename(L, -1) +
                   ") from lua stack. You should fix it.");
        // Taking the new depth as the baseline logs a leftover value once instead of every frame.
        lastDepth = depth;
    }
    runtime->ReleasePending();

    // Due ids are gathered first because callbacks may add or remove timers and so invalidate
    // iterators; a timer added by a callback starts counting on the next tick.
    std::vector<int> due;
    for (Timer& timer : timers) {
        timer.remaining -= unscaledDeltaTime;
        if (timer.remaining <= 0.0) {
            due.push_back(timer.id);
        }
    }
    for (int id : due) {
        auto it = std::find_if(timers.begin(), timers.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers.end()) {
            continue;  // removed by an earlier callback of this tick
        }
        // Copied, since the callback may remove its own timer or make the vector reallocate while
        // it runs.
        std::function<void()> callback = it->callback;
        if (it->interval > 0.0) {
            // The overshoot is carried over: with interval 1.0, a remaining of -0.25 becomes 0.75,
            // while -3.0 is clamped to 0 and restarts at 1.0.
            it->remaining = std::max(it->remaining + it->interval, 0.0);
            if (it->remaining == 0.0) {
                it->remaining = it->interval;  // one call per tick at most, however long the frame
            }
        } else {
            timers.erase(it);
        }
        try {
            callback();
        } catch (const std::exception& error) {
            Log::Error(std::string("LuaState::Tick: timer ") + std::to_string(id) + " failed: " + error.what());
        }
    }
}

int LuaState::AddTimer(double delay, double interval, std::function<void()> callback) {
    // Ids start at 1, so 0 tells the caller that no timer was added.
    if (!callback) {
        return 0;
    }
    int id = nextTimerId++;
    timers.push_back(Timer{id, delay, interval, std::move(callback)});
    return id;
}

bool LuaState::RemoveTimer(int id) {
    return std::erase_if(timers, [id](const Timer& t) { return t.id == id; }) > 0;
}

int LuaState::StackDepth() const { return lua_gettop(L); }

bool LuaState::CollectStep(int size) { return lua_gc(L, LUA_GCSTEP, size) != 0; }

}  // namespace Engine
