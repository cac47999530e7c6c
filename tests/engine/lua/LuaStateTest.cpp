/*
 * Exercises the engine's Lua state through a fixture that supplies the state, the messages its
 * error hook received and a log capture. A chunk that fails at run time returns an invalid
 * reference and puts its text into the hook list, while a compile error comes back as a C++
 * exception and leaves that list empty. Many tests end by checking that the Lua stack is back at
 * depth 0. Tick drives the timers and frees references dropped on other threads, so several tests
 * act first and then tick to see the effect.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "engine/lua/LuaFixture.h"

namespace {

using Engine::LogType;
using Engine::LuaRef;

class LuaState : public LuaFixture {};

TEST_F(LuaState, DoBufferReturnsFirstResultAndLeavesStack) {
    EXPECT_EQ(lua.DoBuffer("return 7, 8", "temp buffer").As<int>(), 7);
    EXPECT_EQ(lua.DoBuffer("return 'seven'", "temp buffer").As<std::string>(), "seven");
    // A chunk without a return still counts as a success: the reference is valid and holds nil,
    // whereas a failed run gives an invalid one.
    LuaRef nothing = lua.DoBuffer("local x = 1", "temp buffer");
    EXPECT_TRUE(nothing.IsValid());
    EXPECT_TRUE(nothing.IsNil());
    EXPECT_EQ(lua.StackDepth(), 0);
    EXPECT_TRUE(errors.empty());
}

struct CompileCase {
    const char* name;
    const char* chunkName;
    const char* expectedPrefix;
};

// A compile error is an exception with the compiler's message, naming chunk and line; no hook.
TEST_F(LuaState, CompileErrorThrowsNamingChunkAndLine) {
    // Lua shows a chunk name starting with '@' as a file name without the sign and wraps the other
    // names here as [string "..."]. The source's second line is the broken one, so each prefix
    // ends in :2:.
    const CompileCase cases[] = {
        {"plain name", "main.lua", "[string \"main.lua\"]:2:"},
        {"file name", "@ui.main", "ui.main:2:"},
        {"buffer", "temp buffer", "[string \"temp buffer\"]:2:"},
    };
    for (const CompileCase& c : cases) {
        try {
            (void)lua.DoBuffer("local a = 1\nlocal = = 2", c.chunkName);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const Engine::LuaCompileError& error) {
            // rfind limited to position 0 is a starts-with test; the rest of the message is left
            // open.
            EXPECT_EQ(std::string(error.what()).rfind(c.expectedPrefix, 0), 0u) << c.name << ": " << error.what();
        }
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(lua.StackDepth(), 0);
}

// A run-time error goes to the hook (and the log) as message plus traceback; the run yields nothing.
TEST_F(LuaState, RuntimeErrorReachesHookWithTraceback) {
    LuaRef result = lua.DoBuffer("local function inner() error('boom') end\ninner()", "main.lua");
    EXPECT_FALSE(result.IsValid());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[string \"main.lua\"]:1: boom\nstack traceback:", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("in function 'inner'"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.Contains(LogType::Error, errors[0]));
    EXPECT_EQ(lua.StackDepth(), 0);
    // Non-string error values still give a text.
    (void)lua.DoBuffer("error({})", "main.lua");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("table: ", 0), 0u) << errors[1];
}

struct TracebackCase {
    const char* name;
    const char* source;  // defines update(); the failing line is line 3
};

// The traceback starts at the frame that failed, whatever raised the error and however deep.
TEST_F(LuaState, TracebackNamesTheFailingFrame) {
    const TracebackCase cases[] = {
        {"nil index in update", "function update()\n  local t = nil\n  return t.x\nend"},
        {"nil call in update", "function update()\n  local f = nil\n  f()\nend"},
        {"error() in update", "function update()\n  local n = 1\n  error('boom ' .. n)\nend"},
        {"nil index below update",
         "local function inner(t)\n  local k = 'x'\n  return t[k].y\nend\nfunction update() return inner({}) end"},
        {"arithmetic on nil", "function update()\n  local n\n  return n + 1\nend"},
    };
    for (const TracebackCase& c : cases) {
        // The list grows over the whole test, so it is emptied for each row; otherwise the count
        // of 1 below would fail from the second row on.
        errors.clear();
        ASSERT_TRUE(lua.DoBuffer(c.source, "main.lua").IsValid()) << c.name;
        EXPECT_FALSE(lua.GetGlobal("update").Call(0.016, 0.016)) << c.name;
        ASSERT_EQ(errors.size(), 1u) << c.name;
        std::size_t stack = errors[0].find("\nstack traceback:\n");
        ASSERT_NE(stack, std::string::npos) << c.name << ": " << errors[0];
        // Searching from the traceback header skips the message, which carries its own position,
        // so the match has to come from a stack frame.
        EXPECT_NE(errors[0].find("[string \"main.lua\"]:3: in ", stack), std::string::npos)
            << c.name << ": " << errors[0];
    }
    EXPECT_EQ(lua.StackDepth(), 0);
}

class LuaLoader : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The name is recorded before the lookup, so misses are listed too. An empty optional
        // tells require that the host has no such module.
        lua.SetLoader([this](const std::string& name) -> std::optional<std::string> {
            asked.push_back(name);
            auto it = files.find(name);
            if (it == files.end()) {
                return std::nullopt;
            }
            return it->second;
        });
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
};

TEST_F(LuaLoader, RequireLoadsThroughHookUnderAtName) {
    // The module counts its runs in a global and returns its own chunk name, so one source shows
    // both how it was named and how often it ran.
    files["ui.main"] = "loads = (loads or 0) + 1 return { source = debug.getinfo(1, 'S').source }";
    EXPECT_EQ(lua.DoBuffer("return require('ui.main').source", "test").As<std::string>(), "@ui.main");
    // The second require is answered from Lua's table of loaded modules: the count stays 1 and the
    // loader is not asked again.
    EXPECT_EQ(lua.DoBuffer("require('ui.main') return loads", "test").As<int>(), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"ui.main"});
    // The standard libraries are preloaded, not asked for.
    EXPECT_EQ(lua.DoBuffer("return type(require('string'))", "test").As<std::string>(), "table");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(LuaLoader, MissingModuleIsNotFoundAndDiskIsNotSearched) {
    std::string message = ErrorOf("require('game.absent')");
    EXPECT_NE(message.find("module 'game.absent' not found"), std::string::npos) << message;
    EXPECT_NE(message.find("no script 'game.absent' from the host loader"), std::string::npos) << message;
    // Lua's own file searchers add lines with "no file" for the paths they tried, so the absence
    // of that text shows that they are not in use.
    EXPECT_EQ(message.find("no file"), std::string::npos) << message;
}

TEST_F(LuaLoader, ModuleCompileErrorNamesModuleAndLine) {
    files["bad"] = "x = \n = 1";
    std::string message = ErrorOf("require('bad')");
    EXPECT_EQ(message.rfind("error loading module 'bad':\n\tbad:2:", 0), 0u) << message;
}

// A value left on the stack is reported once, with its type, and the depth is remembered.
TEST_F(LuaState, TickReportsStackLeftovers) {
    lua.Tick(0.016);
    EXPECT_TRUE(log.Texts(LogType::Error).empty());
    lua_pushnumber(lua.Native(), 1);
    lua.Tick(0.016);
    // The depth is still 1 here, the same as at the previous tick, so this call adds no second
    // line.
    lua.Tick(0.016);
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>{"Some function not remove temp value(number) from lua stack. You should fix it."});
    lua_settop(lua.Native(), 0);
}

TEST_F(LuaState, CallsFromAnotherThreadAreRefused) {
    Run("calls = 0 function update(a, b) calls = calls + a + b end");
    LuaRef update = lua.GetGlobal("update");
    std::thread worker([&] {
        EXPECT_FALSE(lua.DoBuffer("calls = 100", "bg").IsValid());
        EXPECT_FALSE(update.Call(1.0, 2.0));
        lua.Tick(0.1);
    });
    worker.join();
    // One line for each of the three refused calls: DoBuffer, Call and Tick. Reading the log and
    // the counter is free of races because the worker has been joined.
    EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>(3, "Can't call lua function in bg thread"));
    EXPECT_EQ(Eval<int>("calls"), 0);
    EXPECT_TRUE(update.Call(1.0, 2.0));
    EXPECT_EQ(Eval<int>("calls"), 3);
}

// A reference dropped on another thread waits for the tick instead of touching the state.
TEST_F(LuaState, ReferenceDroppedOffThreadIsReleasedOnTick) {
    LuaRef value = lua.DoBuffer("return {}", "test");
    // The move makes the worker's lambda the sole owner, so assigning an empty reference drops the
    // table on that thread.
    std::thread worker([moved = std::move(value)]() mutable { moved = LuaRef(); });
    worker.join();
    EXPECT_EQ(lua.Runtime().PendingReleaseCount(), 1u);
    lua.Tick(0.016);
    EXPECT_EQ(lua.Runtime().PendingReleaseCount(), 0u);
}

// The frame functions are read as globals and called with 0 or 2 numbers.
TEST_F(LuaState, GlobalsCalledWithZeroOrTwoNumbers) {
    Run("function update(dt, udt) last = dt + udt end function lateUpdate() late = true end fixedUpdate = {}");
    EXPECT_TRUE(lua.GetGlobal("update").Call(0.5, 0.25));
    EXPECT_TRUE(lua.GetGlobal("lateUpdate").Call());
    EXPECT_FALSE(lua.GetGlobal("fixedUpdate").IsFunction());
    EXPECT_FALSE(lua.GetGlobal("fixedUpdate").Call(0.02, 0.02));
    EXPECT_EQ(Eval<double>("last"), 0.75);
    EXPECT_TRUE(Eval<bool>("late"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(lua.StackDepth(), 0);
}

// A strict-mode metatable on _G raises on unknown names; the host's reads and writes stay raw.
TEST_F(LuaState, GlobalsAreReadAndWrittenRaw) {
    Run("setmetatable(_G, { __index = function(_, k) error('undefined ' .. k) end, "
        "__newindex = function(_, k) error('assigning ' .. k) end })");
    EXPECT_TRUE(lua.GetGlobal("fixedUpdate").IsNil());
    // speed is a new name, so an ordinary assignment would run __newindex and raise.
    lua.SetGlobal("speed", 2);
    EXPECT_EQ(lua.GetGlobal("speed").As<int>(), 2);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(lua.StackDepth(), 0);
}

TEST_F(LuaState, TimersAdvanceOnTick) {
    std::vector<std::string> fired;
    lua.AddTimer(0.5, 0.0, [&] { fired.push_back("once"); });
    int repeating = lua.AddTimer(0.2, 0.2, [&] { fired.push_back("repeat"); });
    lua.AddTimer(0.1, 0.0, [&] {
        fired.push_back("remover");
        lua.RemoveTimer(repeating);
    });
    lua.Tick(0.05);
    EXPECT_TRUE(fired.empty());
    lua.Tick(0.05);  // 0.1: remover fires and cancels the repeating timer before it is due
    // The clock is now at 0.6: the timer due at 0.5 fires, the one cancelled at 0.1 does not.
    lua.Tick(0.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"remover", "once"}));
    EXPECT_EQ(lua.TimerCount(), 0u);

    fired.clear();
    lua.AddTimer(0.2, 0.2, [&] { fired.push_back("tick"); });
    lua.Tick(0.2);
    lua.Tick(1.0);  // a long frame calls once, not five times
    // The clock now stands at 1.3. Had the missed periods been queued up, this tick would fire a
    // third call.
    lua.Tick(0.1);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(LuaState, RegistrationsRunInOrderAtCreation) {
    std::vector<int> order;
    // The second registration runs a chunk on the state it is given, so that state must already be
    // usable while the list is worked through.
    Engine::LuaState state({[&](Engine::LuaState&) { order.push_back(1); },
                            [&](Engine::LuaState& s) {
                                order.push_back(2);
                                (void)s.DoBuffer("registered = true", "registration");
                            }});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(state.GetGlobal("registered").As<bool>());
}

TEST_F(LuaState, ReferencesOutlivingTheStateDoNothing) {
    LuaRef kept;
    {
        Engine::LuaState state;
        kept = state.DoBuffer("return function() end", "test");
        ASSERT_TRUE(kept.IsFunction());
    }
    // The state is gone but the reference is still held; using it must give false and None rather
    // than reach into freed memory.
    EXPECT_FALSE(kept.Call());
    EXPECT_EQ(kept.Type(), Engine::LuaType::None);
}

TEST_F(LuaState, CollectStepFinishesACycle) {
    bool finished = false;
    // The bound turns a collector that makes no progress into a failed test instead of an endless
    // loop.
    for (int i = 0; i < 1000 && !finished; ++i) {
        finished = lua.CollectStep(512);
    }
    EXPECT_TRUE(finished);
}

}  // namespace
