#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/lua/LuaContainers.h"
#include "engine/lua/LuaState.h"

// Runs the input as a script against a few example classes: whatever a script passes to the glue
// (wrong types, destroyed objects, odd delegates) must end as a Lua error, never as a crash.
namespace {

class Node;
std::set<Node*> nodes;

class Node : public Engine::Object {
public:
    Node() { nodes.insert(this); }
    ~Node() override { nodes.erase(this); }
    int value = 0;
    Engine::Delegate<void(int)> onChange;
    int Add(int n) {
        value += n;
        onChange(value);
        return value;
    }
    void Kill() { Engine::Object::DestroyImmediate(this); }
};

// Stops runaway scripts: the hook runs every 1000 instructions while the JIT is off. Host calls
// cost far more than instructions (every instruction may call a growing delegate list), so the
// budget is also one of time. Once it is spent every instruction fails and the delegates call no
// one, so a script that catches the error cannot go on.
int hooks = 0;
std::chrono::steady_clock::time_point deadline;

void CountHook(lua_State* L, lua_Debug*) {
    if (++hooks < 100 && std::chrono::steady_clock::now() < deadline) {
        return;
    }
    if (hooks < std::numeric_limits<int>::max()) {
        hooks = std::numeric_limits<int>::max();
        for (Node* node : nodes) {
            node->onChange.Clear();
        }
        lua_sethook(L, &CountHook, LUA_MASKCOUNT, 1);
    }
    luaL_error(L, "budget spent");
}

struct Bag {
    std::string label;
    std::vector<int> items;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    Engine::LuaState lua;
    lua.Class<Node>("Game.Node")
        .Constructor<>()
        .Method("Add", &Node::Add)
        .Method("Kill", &Node::Kill)
        .Field("value", &Node::value)
        .Field("onChange", &Node::onChange);
    lua.Class<Bag>("Bag").Constructor<>().Field("label", &Bag::label).Field("items", &Bag::items);
    Engine::LuaRegisterList<int>(lua, "ListInt");
    Engine::LuaRegisterDictionary<std::map<int, std::string>>(lua, "DictIntStr");
    (void)lua.DoBuffer("jit.off() print = nil os = nil io = nil require = nil package = nil load = nil loadstring = nil "
                       "dofile = nil loadfile = nil debug.sethook = nil",
                       "setup");
    hooks = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    lua_sethook(lua.Native(), &CountHook, LUA_MASKCOUNT, 1000);
    try {
        (void)lua.DoBuffer(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const Engine::LuaCompileError&) {
    }
    lua.Tick(0.016);
    return 0;
}
