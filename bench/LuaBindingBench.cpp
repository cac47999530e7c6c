/*
 * Measures what calls through LuaState's bindings cost beside hand-written Lua C API code doing
 * the same work. One Fixture, built on first use and shared by the benchmarks, holds a single Lua
 * state with both kinds of binding and a script of loop functions. For calls from Lua into C++,
 * Loop passes a function name to RunLoop, which runs that global; the delegate pair loops in C++
 * and calls into Lua instead. Timed clocks both kinds, and the ratios at the end pair each bound
 * benchmark with its raw one.
 */
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "engine/base/Object.h"
#include "engine/lua/LuaState.h"

// Each benchmark iteration runs a JIT-compiled Lua loop of loopCount calls, so per-call costs
// dominate; every candidate has a raw baseline in the same program.
namespace {

// Also scales the item counts, so a loop of 50 microseconds stands for 50 ns per call.
constexpr int loopCount = 1000;

// The methods do one addition or one read, so the time measured is almost all spent crossing
// between Lua and C++.
class Counter : public Engine::Object {
public:
    double value = 0;
    double Add(double amount) { return value += amount; }
    double GetValue() const { return value; }
    static double Sum(double a, double b) { return a + b; }
};

// The raw side: what a hand-written binding does for the same work.
int RawSum(lua_State* L) {
    double a = luaL_checknumber(L, 1);
    double b = luaL_checknumber(L, 2);
    lua_pushnumber(L, Counter::Sum(a, b));
    return 1;
}

// luaL_checkudata raises a Lua error for anything without the RawCounter metatable. luaL_error
// does not return either, so callers always get a non-null pointer.
Counter* RawSelf(lua_State* L) {
    auto* handle = static_cast<Engine::Handle<Counter>*>(luaL_checkudata(L, 1, "RawCounter"));
    Counter* counter = handle->Get();
    if (counter == nullptr) {
        luaL_error(L, "destroyed");
    }
    return counter;
}

int RawAdd(lua_State* L) {
    Counter* counter = RawSelf(L);
    lua_pushnumber(L, counter->Add(luaL_checknumber(L, 2)));
    return 1;
}

int RawGetValue(lua_State* L) {
    lua_pushnumber(L, RawSelf(L)->GetValue());
    return 1;
}

int RawGc(lua_State* L) {
    // The handle was built with placement new, so its destructor has to be called by hand; Lua
    // frees the block itself.
    static_cast<Engine::Handle<Counter>*>(lua_touserdata(L, 1))->~Handle();
    return 0;
}

struct Fixture {
    // Declared first and so destroyed last, after `callback`, which wraps a function living in
    // this state.
    Engine::LuaState lua;
    std::shared_ptr<Counter> counter = Engine::MakeObject<Counter>();
    std::shared_ptr<Counter> rawCounter = Engine::MakeObject<Counter>();
    std::function<void(double, double)> callback;
    int rawHandler = LUA_NOREF;
    int rawFunction = LUA_NOREF;

    Fixture() {
        lua.Class<Counter>("GameCore.Counter")
            .Method<&Counter::Add>("Add")
            .Property<&Counter::GetValue>("value")
            .Static<&Counter::Sum>("Sum")
            .Static("SumBoundAtRunTime", &Counter::Sum)
            .Static("Get", +[]() { return instance; })
            .Static("Listen", +[](std::function<void(double, double)> f) { *listener = std::move(f); });
        // Both pointers must be set before DoBuffer, because the script calls Counter.Get() and
        // Counter.Listen() while it loads. The bound lambdas are plain function pointers without
        // captures, so these statics are their only way to the fixture.
        instance = counter.get();
        listener = &callback;

        lua_State* L = lua.Native();
        lua_newtable(L);
        lua_pushcfunction(L, &RawSum);
        lua_setfield(L, -2, "Sum");
        lua_pushcfunction(L, &RawGetValue);
        lua_setfield(L, -2, "GetValue");
        lua_setglobal(L, "Raw");
        // The metatable stays on the stack while its fields are set. The inner table holding Add
        // becomes __index, so rawCounter:Add is found by a plain table lookup.
        luaL_newmetatable(L, "RawCounter");
        lua_newtable(L);
        lua_pushcfunction(L, &RawAdd);
        lua_setfield(L, -2, "Add");
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &RawGc);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        // The handle is constructed before the metatable is attached, so __gc can never run on raw
        // memory.
        new (lua_newuserdata(L, sizeof(Engine::Handle<Counter>))) Engine::Handle<Counter>(rawCounter);
        luaL_getmetatable(L, "RawCounter");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "rawCounter");

        (void)lua.DoBuffer(R"(
            local Counter, Raw = GameCore.Counter, Raw
            local counter, rawCounter = Counter.Get(), rawCounter
            function staticCall(n) local s = 0 for i = 1, n do s = s + Counter.Sum(i, 2) end return s end
            function runtimeStaticCall(n) local s = 0 for i = 1, n do s = s + Counter.SumBoundAtRunTime(i, 2) end return s end
            function rawStaticCall(n) local s = 0 for i = 1, n do s = s + Raw.Sum(i, 2) end return s end
            function methodCall(n) for i = 1, n do counter:Add(1) end end
            function rawMethodCall(n) for i = 1, n do rawCounter:Add(1) end end
            function propertyRead(n) local s = 0 for i = 1, n do s = s + counter.value end return s end
            function rawPropertyRead(n) local s = 0 for i = 1, n do s = s + Raw.GetValue(rawCounter) end return s end
            local total = 0
            function target(a, b) total = total + a + b end
            Counter.Listen(target)
        )", "bench");

        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "traceback");
        // luaL_ref pops the function and keeps it in the registry, leaving only the debug table
        // for the lua_pop below.
        rawHandler = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        lua_getglobal(L, "target");
        rawFunction = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    void RunLoop(const char* name) {
        lua_State* L = lua.Native();
        lua_getglobal(L, name);
        lua_pushinteger(L, loopCount);
        // Asks for no results, so the sum a loop returns is dropped. On failure the message is
        // popped, which keeps the stack level over many iterations.
        if (lua_pcall(L, 1, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }

    static inline Counter* instance = nullptr;
    static inline std::function<void(double, double)>* listener = nullptr;
};

// Built by the first benchmark that asks, before its timing starts. There should be only one,
// since Fixture's static pointers refer to the latest.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The machine is shared, so each side reports the fastest loop it has seen so far (manual time):
// preemption and neighbours' load inflate single runs, never the minimum.
template <class F>
void Timed(benchmark::State& state, F run) {
    double best = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        // Reports the best so far, not this run: loops of 5, 4 and 6 microseconds are recorded as
        // 5, 4 and 4.
        state.SetIterationTime(best);
    }
    state.SetItemsProcessed(state.iterations() * loopCount);
}

void Loop(benchmark::State& state, const char* name) {
    Fixture& f = Shared();
    Timed(state, [&] { f.RunLoop(name); });
}

// The strings here must match the global functions in the fixture's script.
void StaticCall(benchmark::State& state) { Loop(state, "staticCall"); }
void RawStaticCall(benchmark::State& state) { Loop(state, "rawStaticCall"); }
void RuntimeStaticCall(benchmark::State& state) { Loop(state, "runtimeStaticCall"); }
void MethodCall(benchmark::State& state) { Loop(state, "methodCall"); }
void RawMethodCall(benchmark::State& state) { Loop(state, "rawMethodCall"); }
void PropertyRead(benchmark::State& state) { Loop(state, "propertyRead"); }
void RawPropertyRead(benchmark::State& state) { Loop(state, "rawPropertyRead"); }

void DelegateCall(benchmark::State& state) {
    Fixture& f = Shared();
    Timed(state, [&] {
        for (int i = 0; i < loopCount; ++i) {
            // `callback` was filled by Counter.Listen(target) in the script, so each call goes
            // through the binding's wrapper into the Lua function.
            f.callback(i, 2.0);
        }
    });
}

void RawDelegateCall(benchmark::State& state) {
    Fixture& f = Shared();
    lua_State* L = f.lua.Native();
    Timed(state, [&] {
        for (int i = 0; i < loopCount; ++i) {
            int top = lua_gettop(L);
            lua_rawgeti(L, LUA_REGISTRYINDEX, f.rawHandler);
            lua_rawgeti(L, LUA_REGISTRYINDEX, f.rawFunction);
            lua_pushnumber(L, i);
            lua_pushnumber(L, 2.0);
            // The handler lies at top + 1, below the function and its arguments. From an empty
            // stack it is slot 1, the function slot 2 and the numbers slots 3 and 4. The call
            // leaves the handler in place, and lua_settop removes it together with any error
            // message.
            if (lua_pcall(L, 2, 0, top + 1) != 0) {
                std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            }
            lua_settop(L, top);
        }
    });
}

}  // namespace

// Manual time makes the library use the values from SetIterationTime. It also adds "/manual_time"
// to the benchmark's name, which is why the ratios below spell it out.
BENCHMARK(RawStaticCall)->UseManualTime();
BENCHMARK(StaticCall)->UseManualTime();
BENCHMARK(RuntimeStaticCall)->UseManualTime();
BENCHMARK(RawMethodCall)->UseManualTime();
BENCHMARK(MethodCall)->UseManualTime();
BENCHMARK(RawPropertyRead)->UseManualTime();
BENCHMARK(PropertyRead)->UseManualTime();
BENCHMARK(RawDelegateCall)->UseManualTime();
BENCHMARK(DelegateCall)->UseManualTime();

PLOM_RATIO(static_call, "StaticCall/manual_time", "RawStaticCall/manual_time");
// The same static bound with a run-time pointer (one more load chain per call), for comparison.
PLOM_RATIO(static_call_runtime_bound, "RuntimeStaticCall/manual_time", "RawStaticCall/manual_time");
PLOM_RATIO(method_call, "MethodCall/manual_time", "RawMethodCall/manual_time");
PLOM_RATIO(property_read, "PropertyRead/manual_time", "RawPropertyRead/manual_time");
PLOM_RATIO(delegate_call, "DelegateCall/manual_time", "RawDelegateCall/manual_time");

PLOM_BENCH_MAIN()
