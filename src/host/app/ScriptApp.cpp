// Script surface of the engine start-up: GameCore.GameEngine.
#include "host/app/ScriptApp.h"

#include "engine/lua/LuaState.h"
#include "host/app/GameEngine.h"
#include "host/assets/AssetManager.h"
#include "host/core/GameConfig.h"
#include "host/core/TaskPool.h"
#include "host/files/VirtualFileManager.h"
#include "host/script/LuaManager.h"

namespace GameCore {

// Binds the engine class into one Lua state, so it has to run again for each new state, such as
// the one RestartGame makes. ReleaseRetired, TickLua and SetDevelopmentOverride are not bound:
// after a restart, a script able to call ReleaseRetired could free the very state it is running
// in.
void RegisterGameEngine(::Engine::LuaState& lua) {
    using E = GameEngine;
    // Instance spells out its E& result because the lambda would otherwise return by value, and
    // the engine cannot be copied. The AssetManager cast keeps null as null but checks nothing, so
    // it holds only while the engine stores that concrete class.
    lua.Class<E>("GameCore.GameEngine")
        // Scripts restart the game or re-run start-up through the same entry the component uses.
        .Method("Init",
                [](E& e, ::Engine::Behaviour* behaviour, std::function<void()> onInitFinish) {
                    // The callback is moved on because nothing here needs it afterwards.
                    return e.Init(behaviour, std::move(onInitFinish));
                })
        .Method("RestartGame", &E::RestartGame)
        .Method("Update", &E::Update)
        .Method("OnApplicationQuit", &E::OnApplicationQuit)
        .Method("OnApplicationPause", &E::OnApplicationPause)
        .Method("OnApplicationFocus", &E::OnApplicationFocus)
        .Method("GarbageCollect", &E::GarbageCollect)
        .Field("onInitFinish", &E::onInitFinish)
        .Field("onApplicationQuit", &E::onApplicationQuit)
        .Field("onApplicationPause", &E::onApplicationPause)
        .Field("onApplicationFocus", &E::onApplicationFocus)
        .Field("originResolution", &E::originResolution)
        .Property("GameConfig", [](const E& e) { return e.GameConfig(); })
        .StaticProperty("Instance", []() -> E& { return E::Instance(); })
        // The engine made the manager, so the interface it keeps is the full manager.
        .Property("AssetManager",
                  [](const E& e) { return static_cast<class AssetManager*>(e.AssetManager()); })
        .Property("FileManager", [](const E& e) { return e.FileManager(); })
        .Property("LuaManager", [](const E& e) { return e.LuaManager(); })
        .Property("Resolution", &E::Resolution)
        .Property("Language", &E::Language)
        .Property("Behaviour", [](const E& e) { return e.Behaviour(); })
        .Property("MainTaskPool", [](const E& e) { return e.MainTaskPool(); });
}

}  // namespace GameCore
