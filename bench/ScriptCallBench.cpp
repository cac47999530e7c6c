/*
 * Times 1,000 path joins per iteration from a Lua loop, once through the host's binding and once
 * through a plain C function, and reports the two as a ratio. Both sides share one runner, which
 * keeps the compiled loop and the function under test in the Lua registry, so an iteration pays
 * for neither compiling nor a global lookup. The function must therefore be reachable in the state
 * before the runner is built.
 */
#include <lua.hpp>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/lua/LuaState.h"
#include "host/files/FileUtility.h"
#include "host/script/LuaManager.h"

// A registered host function with overloads (FileUtility.PathCombine, chosen by argument count)
// called from a JIT-compiled loop, against a hand-written raw C function doing the same work.
namespace {

constexpr const char* loop =
    "local f = ... local r for i = 1, 1000 do r = f('root', 'dir', 'file.txt') end return r";

int RawPathCombine(lua_State* L) {
    std::string root = luaL_checkstring(L, 1);
    std::vector<std::string> parts;
    // Arguments from 2 to the top are the parts, so the loop's call gives root 'root' and parts
    // 'dir' and 'file.txt'.
    for (int i = 2; i <= lua_gettop(L); ++i) {
        parts.emplace_back(luaL_checkstring(L, i));
    }
    std::string result = GameCore::FileUtility::PathCombine(root, parts);
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

// Compiles the loop once and calls it with the function under test.
struct LoopRunner {
    lua_State* L;
    int loopRef;
    int functionRef;

    LoopRunner(lua_State* state, const char* pushFunction) : L(state) {
        luaL_loadstring(L, loop);
        loopRef = luaL_ref(L, LUA_REGISTRYINDEX);
        // The chunk returns the function, and luaL_ref pops it off the stack into the registry.
        luaL_dostring(L, pushFunction);
        functionRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    bool Run() {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loopRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
        bool ok = lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1);
        // One value is left either way, the result or the error message, so one pop keeps runs
        // balanced.
        lua_pop(L, 1);
        return ok;
    }
};

void BM_HostPathCombine(benchmark::State& state) {
    GameCore::LuaManager manager;
    manager.Init(nullptr);
    LoopRunner runner(manager.MainLuaStateHandle(), "return GameCore.FileUtility.PathCombine");
    for (auto _ : state) {
        if (!runner.Run()) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    // The factor has to match the loop bound in the chunk.
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_RawPathCombine(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, &RawPathCombine);
    lua_setglobal(L, "RawPathCombine");
    LoopRunner runner(L, "return RawPathCombine");
    for (auto _ : state) {
        if (!runner.Run()) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    lua_close(L);
}

BENCHMARK(BM_HostPathCombine);
BENCHMARK(BM_RawPathCombine);
PLOM_RATIO(overloaded_static_call, "BM_HostPathCombine", "BM_RawPathCombine");

}  // namespace

PLOM_BENCH_MAIN()
