#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/lua/LuaFixture.h"

namespace {

using Engine::LogType;

// A host class with callback slots of each kind a script can assign.
class Clicker : public Engine::Object {
public:
    Engine::Delegate<void(int)> onClick;
    std::function<void(const std::string&)> onText;
    std::function<int(int, int)> combine;
    Engine::Delegate<void()>& OnDone() { return done; }
    Engine::Delegate<void()> done;

    void Click(int n) { onClick(n); }
    int Combine(int a, int b) { return combine ? combine(a, b) : -1; }
    void Later(std::function<void(int)> callback) { pending = std::move(callback); }
    std::function<void(int)> pending;
};

class LuaBridge : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        lua.Class<Clicker>("Clicker")
            .Field("onClick", &Clicker::onClick)
            .Field("onText", &Clicker::onText)
            .Field("combine", &Clicker::combine)
            .Event("onDone", &Clicker::OnDone)
            .Method("Later", &Clicker::Later)
            .Method("Click", &Clicker::Click)
            .Static("Get", +[]() { return current; });
        current = clicker.get();
        Run("c = Clicker.Get() hits = 0 function hit(n) hits = hits + n end");
    }
    void TearDown() override { current = nullptr; }

    static inline Clicker* current = nullptr;
    std::shared_ptr<Clicker> clicker = Engine::MakeObject<Clicker>();
};

// The same Lua function always bridges to the same record, so removal finds it.
TEST_F(LuaBridge, AddTwiceRemoveOnceLeavesOne) {
    Run("c.onClick = {'+=', hit} c.onClick = {'+=', hit}");
    EXPECT_EQ(clicker->onClick.Count(), 2u);
    Run("c.onClick = {'-=', hit}");
    EXPECT_EQ(clicker->onClick.Count(), 1u);
    clicker->Click(5);
    EXPECT_EQ(Eval<int>("hits"), 5);
    // Any first element other than "+=" removes.
    Run("c.onClick = {'remove', hit}");
    EXPECT_EQ(clicker->onClick.Count(), 0u);
    Run("c.onClick = {'-=', hit}");  // nothing left to remove: no error
    EXPECT_TRUE(errors.empty());
}

TEST_F(LuaBridge, RemovalFindsOnlyThatFunction) {
    Run("function other(n) hits = hits + 100 * n end c.onClick = {'+=', hit} c.onClick = {'+=', other}");
    Run("c.onClick = {'-=', hit}");
    clicker->Click(1);
    EXPECT_EQ(Eval<int>("hits"), 100);
}

TEST_F(LuaBridge, AssignmentReplacesAndNilClears) {
    Run("c.onClick = {'+=', hit} c.onClick = {'+=', hit} c.onClick = hit");
    EXPECT_EQ(clicker->onClick.Count(), 1u);
    Run("c.onClick = nil");
    EXPECT_EQ(clicker->onClick.Count(), 0u);
    Run("c.onText = function(s) text = s end");
    clicker->onText("hello");
    EXPECT_EQ(Eval<std::string>("text"), "hello");
    Run("c.onText = nil");
    EXPECT_FALSE(clicker->onText);
    Run("c.onDone = function() done = true end");
    clicker->done();
    EXPECT_TRUE(Eval<bool>("done"));
}

struct FunctionSlotCase {
    const char* name;
    bool hostCallback;   // the host put a callback of its own in the slot first
    const char* script;  // f, g and h note their names in calls
    const char* calls;   // what one call of the slot notes
};

// A std::function slot keeps a list: "+=" appends, "-=" removes the latest addition of that same
// function, a plain assignment replaces everything and nil clears.
TEST_F(LuaBridge, FunctionSlotsAddAndRemove) {
    const FunctionSlotCase cases[] = {
        {"two additions run in order", false, "c.onText = {'+=', f} c.onText = {'+=', g}", "f,g"},
        {"added twice, removed once", false, "c.onText = {'+=', f} c.onText = {'+=', f} c.onText = {'-=', f}", "f"},
        {"removes the latest of that function", false,
         "c.onText = {'+=', f} c.onText = {'+=', g} c.onText = {'+=', f} c.onText = {'-=', f}", "f,g"},
        {"removing another function keeps the list", false, "c.onText = {'+=', f} c.onText = {'-=', g}", "f"},
        {"removing the last one empties the slot", false, "c.onText = {'+=', f} c.onText = {'-=', f}", ""},
        {"assignment replaces the list", false, "c.onText = {'+=', f} c.onText = {'+=', g} c.onText = h", "h"},
        {"the host's callback stays first", true, "c.onText = {'+=', f}", "host,f"},
        {"removal leaves the host's callback", true, "c.onText = {'+=', f} c.onText = {'-=', f}", "host"},
        {"removal of what was never added", true, "c.onText = {'-=', f}", "host"},
        {"a callback clearing the slot mid-call", false,
         "c.onText = {'+=', function(s) calls[#calls + 1] = 'x' c.onText = nil end} c.onText = {'+=', g}", "x,g"},
    };
    for (const FunctionSlotCase& c : cases) {
        Run("calls = {} c.onText = nil "
            "function f() calls[#calls + 1] = 'f' end function g() calls[#calls + 1] = 'g' end "
            "function h() calls[#calls + 1] = 'h' end");
        if (c.hostCallback) {
            clicker->onText = [this](const std::string&) { Run("calls[#calls + 1] = 'host'"); };
        }
        Run(c.script);
        if (clicker->onText) {
            std::function<void(const std::string&)> slot = clicker->onText;
            slot("x");
        }
        EXPECT_EQ(Eval<std::string>("table.concat(calls, ',')"), c.calls) << c.name;
    }
    EXPECT_TRUE(errors.empty());

    // With a result, every callback runs and the last one's result comes back.
    Run("c.combine = function(a, b) return a + b end c.combine = {'+=', function(a, b) return a * b end}");
    EXPECT_EQ(clicker->Combine(6, 7), 42);
    EXPECT_EQ(ErrorOf("c.combine = {'-=', c}"), "expect valid Delegate");
    EXPECT_EQ(clicker->Combine(6, 7), 42);
}

// A retired state's functions leave the engine delegate slots; what the host still holds of them
// (std::function slots, arguments) does nothing, without a log line.
TEST_F(LuaBridge, RetiredStateCallsNothing) {
    Run("c.onClick = {'+=', hit} c.onDone = function() hits = 100 end "
        "c.onText = function() hits = 1000 end c.combine = function() return 7 end c:Later(hit)");
    Engine::LogCapture capture;
    lua.Retire();
    EXPECT_EQ(clicker->onClick.Count(), 0u);
    EXPECT_EQ(clicker->done.Count(), 0u);
    clicker->onText("x");
    clicker->pending(5);
    EXPECT_EQ(clicker->Combine(1, 2), 0);
    EXPECT_EQ(Eval<int>("hits"), 0);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(LuaBridge, NonCallbackValuesAreRefused) {
    const char* values[] = {"1", "'f'", "true", "{'+=', 1}", "c"};
    for (const char* value : values) {
        EXPECT_EQ(ErrorOf(std::string("c.onClick = ") + value), "expect valid Delegate") << value;
        EXPECT_EQ(ErrorOf(std::string("c:Later(") + value + ")"), "expect valid Delegate") << value;
    }
}

TEST_F(LuaBridge, ResultsConvertAndDefaultWhenMissing) {
    Run("c.combine = function(a, b) return a * b end");
    EXPECT_EQ(clicker->Combine(6, 7), 42);
    Run("c.combine = function(a, b) end");
    EXPECT_EQ(clicker->Combine(6, 7), 0);
    Run("c.combine = function(a, b) return 'many' end");
    EXPECT_EQ(clicker->Combine(6, 7), 0);
    EXPECT_EQ(lua.StackDepth(), 0);
}

// A failing callback goes to the error hook and the host gets the default result.
TEST_F(LuaBridge, ErrorInCallbackReachesHook) {
    Run("c.combine = function(a, b) error('bad combine') end");
    EXPECT_EQ(clicker->Combine(1, 2), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("bad combine\nstack traceback:"), std::string::npos) << errors[0];
    EXPECT_EQ(lua.StackDepth(), 0);
}

// A callback that calls the host, which calls it again, ends in one Lua error at a bounded depth
// instead of running off the end of the native stack (the same from a script's own call).
TEST_F(LuaBridge, ReentrantCallbackEndsInAnError) {
    Run("depth = 0 c.onClick = function(n) depth = depth + 1 c:Click(n + 1) end");
    clicker->Click(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("C stack overflow\nstack traceback:"), std::string::npos) << errors[0].substr(0, 200);
    EXPECT_EQ(lua.StackDepth(), 0);
    EXPECT_EQ(Eval<int>("depth"), Engine::LuaApi::maxHostCallDepth);
    Run("depth = 0 c:Click(1)");
    EXPECT_EQ(Eval<int>("depth"), Engine::LuaApi::maxHostCallDepth - 1);
    EXPECT_EQ(errors.size(), 2u);
    // The state is still usable.
    Run("c.onClick = hit");
    clicker->Click(2);
    EXPECT_EQ(Eval<int>("hits"), 2);
}

TEST_F(LuaBridge, MethodArgumentCallback) {
    Run("c:Later(function(n) later = n end)");
    ASSERT_TRUE(clicker->pending);
    clicker->pending(9);
    EXPECT_EQ(Eval<int>("later"), 9);
    Run("c:Later({'-=', hit})");  // the operation code of an argument is ignored
    clicker->pending(2);
    EXPECT_EQ(Eval<int>("hits"), 2);
}

// A record's reference is released on the tick after its last delegate goes, not before.
TEST_F(LuaBridge, ReleaseHappensOnTick) {
    Engine::LuaRuntime& runtime = lua.Runtime();
    Run("c.onClick = hit");
    Run("c.onClick = nil");
    EXPECT_EQ(runtime.PendingReleaseCount(), 1u);
    lua.Tick(0.016);
    EXPECT_EQ(runtime.PendingReleaseCount(), 0u);
    // Bridging the same function again after the release works as before.
    Run("c.onClick = hit");
    clicker->Click(3);
    EXPECT_EQ(Eval<int>("hits"), 3);
}

TEST_F(LuaBridge, DisposeFromAnyThreadOnceAndInvalidCall) {
    Run("c:Later(hit)");
    Engine::LuaRuntime& runtime = lua.Runtime();
    std::shared_ptr<Engine::LuaFunctionRecord> record;
    {
        lua_State* L = lua.Native();
        Engine::LuaApi::GetField(L, Engine::LuaApi::globalsIndex, "hit");
        record = runtime.RecordFor(L, -1);
        Engine::LuaApi::SetTop(L, 0);
    }
    std::thread worker([&] {
        record->Dispose();
        record->Dispose();
    });
    worker.join();
    EXPECT_EQ(runtime.PendingReleaseCount(), 1u);
    EXPECT_THROW(record->Invoke<void>(1), Engine::Exception);
    lua.Tick(0.016);
    EXPECT_EQ(runtime.PendingReleaseCount(), 0u);
}

TEST_F(LuaBridge, InvocationFromAnotherThreadIsRefused) {
    Run("c.combine = function(a, b) hits = 1 return a + b end");
    int result = -1;
    std::thread worker([&] { result = clicker->Combine(1, 2); });
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.Contains(LogType::Error, "Can't call lua function in bg thread"));
    EXPECT_EQ(Eval<int>("hits"), 0);
}

// A script passing the same function to several slots gets one record.
TEST_F(LuaBridge, OneRecordPerFunction) {
    lua_State* L = lua.Native();
    Run("f = function() end g = function() end");
    Engine::LuaApi::GetField(L, Engine::LuaApi::globalsIndex, "f");
    Engine::LuaApi::GetField(L, Engine::LuaApi::globalsIndex, "f");
    Engine::LuaApi::GetField(L, Engine::LuaApi::globalsIndex, "g");
    auto a = lua.Runtime().RecordFor(L, 1);
    auto b = lua.Runtime().RecordFor(L, 2);
    auto other = lua.Runtime().RecordFor(L, 3);
    Engine::LuaApi::SetTop(L, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

}  // namespace
