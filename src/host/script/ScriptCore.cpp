// Script surface of the engine core: log, configuration, small services and events.
#include <stdexcept>

#include "engine/lua/LuaState.h"
#include "host/core/EngineEventDispatcher.h"
#include "host/core/EventObject.h"
#include "host/core/GameConfig.h"
#include "host/core/HelpUtil.h"
#include "host/core/Log.h"
#include "host/core/TaskPool.h"
#include "host/files/FileUtility.h"
#include "host/script/LuaManager.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using ::Engine::LuaRef;
using ::Engine::LuaState;

void RegisterLog(LuaState& lua) {
    using L = GameCore::Log;
    // The context argument is accepted and ignored, as the log has no place to link it.
    lua.Class<L>("GameCore.Log")
        .Constructor([] { return std::make_shared<L>(); })
        .Static("LogTemp", [](const std::string& m) { L::LogTemp(m); })
        .Static("LogTemp", [](const std::string& m, const LuaRef&) { L::LogTemp(m); })
        .Static("LogInfo", [](const std::string& m) { L::LogInfo(m); })
        .Static("LogInfo", [](const std::string& m, const LuaRef&) { L::LogInfo(m); })
        .Static("LogWarning", [](const std::string& m) { L::LogWarning(m); })
        .Static("LogWarning", [](const std::string& m, const LuaRef&) { L::LogWarning(m); })
        .Static("LogError", [](const std::string& m) { L::LogError(m); })
        .Static("LogError", [](const std::string& m, const LuaRef&) { L::LogError(m); })
        .Static("LogException", [](const std::string& m) { L::LogException(std::runtime_error(m)); })
        .Static("LogException",
                [](const std::string& m, const LuaRef&) { L::LogException(std::runtime_error(m)); })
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
