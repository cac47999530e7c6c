#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchRatio.h"
#include "engine/lua/LuaState.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "host/scene/ComponentExtensions.h"
#include "host/script/LuaManager.h"
#include "host/script/ScriptComponentTypes.h"

// GetComponent(Engine.SpriteRenderer) called from a JIT-compiled loop through the binding, against
// a raw C function that resolves the same type argument, does the same lookup and pushes the same
// script value. Then one frame of 1,000 transforms moved by a script against the same moves in C++.
namespace {

constexpr int Calls = 1000;
constexpr int Movers = 1000;

// The raw function has no binding record to find its state's runtime through.
Engine::LuaRuntime* rawRuntime = nullptr;

// What the binding does for GetComponent, written by hand: the object from its box, the type from
// the state's type table, the component pushed through the identity cache.
int RawGetComponent(lua_State* L) {
    // As careful as any C function taking a host object: a full userdata of the box's size and
    // magic, of the right class, still alive.
    Engine::LuaObjectBox* box = Engine::LuaRuntime::ToBox(L, 1);
    if (box == nullptr || !box->cls->IsA(Engine::LuaTypeIdOf<Engine::GameObject>()) || !box->IsAlive()) {
        return luaL_error(L, "object expected");
    }
    auto* object = static_cast<Engine::GameObject*>(box->pointer);
    lua_getfield(L, LUA_REGISTRYINDEX, "plom.componentTypes");
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    auto* type = static_cast<const GameCore::Registrations::ComponentType*>(lua_touserdata(L, -1));
    lua_settop(L, 2);
    if (type == nullptr) {
        return luaL_error(L, "component type expected");
    }
    Engine::LuaStack<Engine::Component*>::Push(Engine::LuaContext{L, rawRuntime}, type->get(*object));
    return 1;
}

// A state with the API, an object carrying a sprite renderer (behind its transform) and the
// compiled loop, called with the function under test.
struct GetComponentLoop {
    GameCore::LuaManager manager;
    int loopRef = LUA_NOREF;
    lua_State* L = nullptr;

    explicit GetComponentLoop(const char* chunk) {
        Engine::Scene::Reset();
        manager.Init(nullptr);
        L = manager.MainLuaStateHandle();
        rawRuntime = &manager.MainLuaState()->Runtime();
        lua_pushcfunction(L, &RawGetComponent);
        lua_setglobal(L, "RawGetComponent");
        luaL_dostring(L, "target = Engine.GameObject('target') target:AddComponent(Engine.SpriteRenderer)");
        luaL_loadstring(L, chunk);
        loopRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~GetComponentLoop() { Engine::Scene::Reset(); }
    bool Run() {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loopRef);
        bool ok = lua_pcall(L, 0, 1, 0) == 0 && lua_isuserdata(L, -1);
        lua_settop(L, 0);
        return ok;
    }
};

void RunLoop(benchmark::State& state, const char* chunk) {
    GetComponentLoop loop(chunk);
    for (auto _ : state) {
        if (!loop.Run()) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Calls);
}

void BM_BindingGetComponent(benchmark::State& state) {
    RunLoop(state,
            "local o, T, r = target, Engine.SpriteRenderer "
            "for i = 1, 1000 do r = o:GetComponent(T) end return r");
}

void BM_RawGetComponent(benchmark::State& state) {
    RunLoop(state,
            "local o, T, f, r = target, Engine.SpriteRenderer, RawGetComponent "
            "for i = 1, 1000 do r = f(o, T) end return r");
}

// Frames paced one after another: each moves every transform once; the longest frame is kept.
struct Movers1000 {
    std::vector<Engine::Transform*> transforms;
    Movers1000() {
        Engine::Scene::Reset();
        for (int i = 0; i < Movers; ++i) {
            transforms.push_back(Engine::GameObject::Create("mover")->transform());
        }
    }
    ~Movers1000() { Engine::Scene::Reset(); }
};

template <class Frame>
void RunFrames(benchmark::State& state, Frame frame) {
    double longest = 0;
    int n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!frame(n++)) {
            state.SkipWithError("the frame failed");
            break;
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_frame_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * Movers);
}

void BM_ScriptMoves1000(benchmark::State& state) {
    Movers1000 scene;
    GameCore::LuaManager manager;
    manager.Init(nullptr);
    lua_State* L = manager.MainLuaStateHandle();
    lua_createtable(L, Movers, 0);
    for (int i = 0; i < Movers; ++i) {
        Engine::LuaStack<Engine::Transform*>::Push(Engine::LuaContext{L, &manager.MainLuaState()->Runtime()},
                                                   scene.transforms[static_cast<std::size_t>(i)]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "movers");
    luaL_loadstring(L,
                    "local ts, n = movers, ... "
                    "for i = 1, #ts do ts[i]:SetLocalPosition(i * 0.001, n * 0.01) end");
    const int frameRef = luaL_ref(L, LUA_REGISTRYINDEX);
    RunFrames(state, [&](int n) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, frameRef);
        lua_pushinteger(L, n);
        bool ok = lua_pcall(L, 1, 0, 0) == 0;
        lua_settop(L, 0);
        return ok;
    });
}

void BM_NativeMoves1000(benchmark::State& state) {
    Movers1000 scene;
    RunFrames(state, [&](int n) {
        for (int i = 0; i < Movers; ++i) {
            ComponentExtensions::SetLocalPosition(*scene.transforms[static_cast<std::size_t>(i)],
                                                  Engine::Vector2{static_cast<float>(i + 1) * 0.001f,
                                                                  static_cast<float>(n) * 0.01f});
        }
        benchmark::ClobberMemory();
        return true;
    });
}

BENCHMARK(BM_BindingGetComponent);
BENCHMARK(BM_RawGetComponent);
BENCHMARK(BM_ScriptMoves1000);
BENCHMARK(BM_NativeMoves1000);

}  // namespace

PLOM_RATIO(get_component, "BM_BindingGetComponent", "BM_RawGetComponent");
PLOM_RATIO(script_moves_1000_transforms, "BM_ScriptMoves1000", "BM_NativeMoves1000");

PLOM_BENCH_MAIN()
