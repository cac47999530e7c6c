#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaRuntime.h"
#include "engine/lua/LuaStack.h"

namespace Engine {

// Owns one Lua state with the standard libraries, the host's loader and error hooks, the
// registered classes, the release queue of bridge records and the script timers. Main thread only:
// calls into Lua from another thread are refused with a log line. Tick it once per frame.
class LuaState {
public:
    using Registration = std::function<void(LuaState&)>;

    // Runs the registrations in order once the state is ready.
    explicit LuaState(const std::vector<Registration>& registrations = {});
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* Native() const { return L; }
    LuaRuntime& Runtime() const { return *runtime; }

    // require asks the loader for the bytes of a name no loaded module has; nullopt means not found.
    // The bytes load as the chunk "@" + name.
    void SetLoader(LuaRuntime::Loader loader);
    // Receives the error message with its traceback whenever a protected call fails.
    void SetErrorHook(LuaRuntime::ErrorHook hook);

    // Runs bytes (source or bytecode) as a chunk and returns its first result. A compile error
    // throws LuaCompileError with the compiler's message; a run-time error goes to the error hook
    // and yields an empty reference.
    LuaRef DoBuffer(std::string_view bytes, const std::string& chunkName);
    // Raw read: a metatable a script put on _G (a strict mode) does not run, so it cannot fail.
    LuaRef GetGlobal(const std::string& name) const;
    template <class T>
    void SetGlobal(const std::string& name, const T& value);

    template <class T>
    LuaClass<T> Class(const std::string& scriptName) {
        LuaClassInfo& cls = runtime->GetClass(LuaTypeIdOf<T>(), typeid(T), std::is_base_of_v<Object, T>);
        runtime->Publish(cls, scriptName);
        return LuaClass<T>(*runtime, cls);
    }
    template <class E>
    LuaEnum<E> Enum(const std::string& scriptName) {
        runtime->PushPath(scriptName, true);
        LuaApi::SetTop(L, -2);
        return LuaEnum<E>(*runtime, scriptName);
    }

    // See LuaRuntime::Retire.
    void Retire() { runtime->Retire(); }

    // Once per frame: checks that nothing was left on the stack, releases the references of
    // disposed bridge records and advances the timers.
    void Tick(double unscaledDeltaTime);
    // Calls back after delay seconds of ticks, then every interval seconds when interval > 0.
    int AddTimer(double delay, double interval, std::function<void()> callback);
    bool RemoveTimer(int id);
    std::size_t TimerCount() const { return timers.size(); }

    int StackDepth() const;
    // One incremental collection step; true when it finished a cycle.
    bool CollectStep(int size);

private:
    struct Timer {
        int id;
        double remaining;
        double interval;
        std::function<void()> callback;
    };

    lua_State* L = nullptr;
    std::shared_ptr<LuaRuntime> runtime;
    int lastDepth = 0;
    std::vector<Timer> timers;
    int nextTimerId = 1;
};

template <class T>
void LuaState::SetGlobal(const std::string& name, const T& value) {
    if (!runtime->CanCall()) {
        return;
    }
    LuaContext c{L, runtime.get()};
    LuaApi::PushString(L, name.data(), name.size());
    detail::PushResult<const T&>(c, value);
    LuaApi::RawSet(L, LuaApi::globalsIndex);  // raw: a script's metatable on _G must not run here
}

}  // namespace Engine
