// Script surface of the engine core: log, configuration, small services and events.
#include <lua.hpp>

#include <stdexcept>

#include "engine/lua/LuaState.h"
#include "host/core/EngineEventDispatcher.h"
#include "host/core/EventObject.h"
#include "host/core/GameConfig.h"
#include "host/core/HelpUtil.h"
#include "host/core/Log.h"
#include "host/core/TaskPool.h"
#include "host/files/FileUtility.h"
#include "host/input/Input.h"
#include "host/script/LuaManager.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace {

// Any script value as the log's text: strings and numbers as Lua writes them, nil or nothing as no
// text, anything else as tostring gives it (its __tostring, when it has one that works).
struct LogText {
    std::string text;
};

int ToText(lua_State* L) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
        return 1;
    }
    lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1));
    return 1;
}

}  // namespace

namespace Engine {

template <>
struct LuaStack<LogText> {
    static bool Is(LuaContext, int) { return true; }
    static LogText Get(LuaContext c, int i) {
        lua_State* L = c.L;
        int top = lua_gettop(L);
        switch (lua_type(L, i)) {
            case LUA_TNONE:
            case LUA_TNIL:
                return {};
            case LUA_TBOOLEAN:
                return {lua_toboolean(L, i) ? "true" : "false"};
            case LUA_TSTRING:
            case LUA_TNUMBER:
                lua_pushvalue(L, i);  // converting a copy leaves a number argument a number
                break;
            default:
                lua_pushcfunction(L, &ToText);
                lua_pushvalue(L, i);
                if (lua_pcall(L, 1, 1, 0) != 0) {
                    lua_settop(L, top);
                    lua_pushfstring(L, "%s: %p", luaL_typename(L, i), lua_topointer(L, i));
                }
                break;
        }
        std::size_t size = 0;
        const char* data = lua_tolstring(L, -1, &size);
        LogText text{std::string(data, size)};
        lua_settop(L, top);
        return text;
    }
};

}  // namespace Engine

namespace GameCore::Registrations {

using ::Engine::LuaState;

void RegisterLog(LuaState& lua) {
    using L = GameCore::Log;
    // Every level takes any value. A scene object after it is left unread, as the engine log has
    // no place to link it.
    lua.Class<L>("GameCore.Log")
        .Constructor([] { return std::make_shared<L>(); })
        .Static("LogTemp", [](const LogText& m) { L::LogTemp(m.text); })
        .Static("LogInfo", [](const LogText& m) { L::LogInfo(m.text); })
        .Static("LogWarning", [](const LogText& m) { L::LogWarning(m.text); })
        .Static("LogError", [](const LogText& m) { L::LogError(m.text); })
        .Static("LogException", [](const LogText& m) { L::LogException(std::runtime_error(m.text)); })
        .StaticProperty(
            "CurLogType", [] { return static_cast<int>(L::CurLogType.load()); },
            [](int type) { L::CurLogType = static_cast<L::LogType>(type); });
}

void RegisterGameConfig(LuaState& lua) {
    using C = GameCore::GameConfig;
    lua.Class<C>("GameCore.GameConfig")
        .Constructor([] {
            return std::make_shared<C>(
                C::Read([](const std::string& name) { return FileUtility::ReadTextFromFile(name); }));
        })
        .StaticProperty("DLLName", [] { return std::string(C::DLLName); })
        .Property("Channel", &C::Channel)
        .Property("SubChannel", &C::SubChannel)
        .Property("CiUrl", &C::CiUrl)
        .Property("DcUniqueKey", &C::DcUniqueKey)
        .Property("Development", &C::Development)
        .Property("TestFlight", &C::TestFlight)
        .Property("EnablePoco", &C::EnablePoco)
        .Property("Server", &C::Server, [](C& c, const std::string& value) { c.SetServer(value); })
        .Property("MxpAppId", &C::MxpAppId)
        .Property("MobileServerUrl", &C::MobileServerUrl)
        .Property("RcFlag", &C::RcFlag);
}

void RegisterHelpUtil(LuaState& lua) {
    using H = GameCore::HelpUtil;
    lua.Class<H>("GameCore.HelpUtil")
        .Static("getGMT8ByDate", &H::getGMT8ByDate)
        .Static("getUUID", &H::getUUID)
        .Static("GetTimeStampMS", &H::GetTimeStampMS)
        // The native touch input's touches; host/core sits below the input it would need.
        .Static("GetTouches",
                [] { return ::Engine::LuaArray<QVEngine::Android::Touch>{QVEngine::Android::Input::touches()}; })
        .Static("appExit", &H::appExit)
        .Static("checkOnlyChinese", &H::checkOnlyChinese)
        .Static("IsRegexMatch", &H::IsRegexMatch);
}

void RegisterEventObject(LuaState& lua) {
    using E = GameCore::EventObject;
    lua.Class<E>("GameCore.EventObject")
        .Constructor([] { return std::make_shared<E>(); })
        .StaticProperty("COMPLETE", [] { return std::string(E::COMPLETE); });
}

void RegisterEngineEventDispatcher(LuaState& lua) {
    using D = GameCore::EngineEventDispatcher;
    lua.Class<D>("EngineEventDispatcher")
        .Base<::Engine::Behaviour>()
        .Method("DispatchEvent", &D::DispatchEvent)
        .Method("HasEventListener", &D::HasEventListener)
        .Method("AddEventListener", &D::AddEventListener)
        .Method("RemoveEventListener", &D::RemoveEventListener)
        .Method("RemoveAllEventListeners", &D::RemoveAllEventListeners);
}

// The engine hands these out (MainTaskPool, LuaManager); scripts may hold and compare them but
// reach no member.
void RegisterTaskPool(LuaState& lua) {
    lua.Class<GameCore::TaskPool>("GameCore.TaskPool");
}

void RegisterLuaManager(LuaState& lua) {
    lua.Class<GameCore::LuaManager>("GameCore.LuaManager");
}

}  // namespace GameCore::Registrations
