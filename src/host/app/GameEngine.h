#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Player;
}

namespace GameCore {

class GameConfig;
class IAssetManager;
class LuaManager;
class TaskPool;
class VirtualFileManager;

// The process-wide engine: creates the task pool, the Lua manager, the virtual file manager and the
// configuration in start-up order, gives the engine its per-frame turn and restarts the game with a
// fresh Lua state. Owns its managers for the whole process (the Lua manager until a restart).
// Reached through Instance(); tests call ResetInstance(). Main thread only.
class GameEngine {
public:
    using InitFinishDelegate = ::Engine::Delegate<void()>;
    using ApplicationQuitDelegate = ::Engine::Delegate<void()>;
    using ApplicationPauseDelegate = ::Engine::Delegate<void(bool pause)>;
    using ApplicationFocusDelegate = ::Engine::Delegate<void(bool focus)>;

    static GameEngine& Instance();
    static void ResetInstance();

    GameEngine();
    ~GameEngine();
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // The start-up sequence; calls onInitFinish at its end. A second call starts over with new
    // managers; the old ones stay alive, as scripts may still hold them. False with an error line when the
    // file manager cannot load its table or the asset manager cannot read its asset table: start-up stops
    // there and onInitFinish is not called. Java host
    // failures throw and abort start-up.
    bool Init(::Engine::Behaviour* behaviour, std::function<void()> onInitFinish);
    // A new Lua manager and state, then onInitFinish again. The old state is retired first (its
    // tweens killed, its functions gone from engine callback slots) and released at the next
    // ReleaseRetired(), so a script may call this from inside its own state.
    void RestartGame();
    // The engine's per-frame turn: task pool, then the download scheduler.
    void Update();
    void OnApplicationQuit();
    void OnApplicationPause(bool pause);
    void OnApplicationFocus(bool focus);
    void GarbageCollect();

    // The binding layer's tick of the current state; Attach runs it in the player's Lua tick step.
    // A development build frozen by a script error says so once there.
    void TickLua(double unscaledDeltaTime);
    // The engine's step of the player's frame, for whichever engine is current (none: nothing).
    static ::Engine::ScopedConnection Attach(::Engine::Player& player);
    // Drops Lua managers replaced by RestartGame; call where no script of theirs can be running.
    void ReleaseRetired();
    // The command line may force a development or release build; nullopt follows the configuration.
    void SetDevelopmentOverride(std::optional<bool> development);
    bool IsDevelopment() const;

    // Null until the asset manager is built.
    class IAssetManager* AssetManager() const {
        return assetManager.get();
    }
    class VirtualFileManager* FileManager() const {
        return fileManager.get();
    }
    class LuaManager* LuaManager() const {
        return luaManager.get();
    }
    const std::string& Resolution() const { return resolution; }
    const std::string& Language() const { return language; }
    ::Engine::Behaviour* Behaviour() const { return behaviour.Get(); }
    class TaskPool* MainTaskPool() const {
        return mainTaskPool.get();
    }
    const class GameConfig* GameConfig() const { return gameConfig.get(); }

    InitFinishDelegate onInitFinish;
    ApplicationQuitDelegate onApplicationQuit;
    ApplicationPauseDelegate onApplicationPause;
    ApplicationFocusDelegate onApplicationFocus;
    ::Engine::Vector2 originResolution;

private:
    void InitLuaJava();
    void StartNativeEngine();
    // Nothing of the old state's may run once a new one takes over; it is freed at ReleaseRetired.
    void RetireLuaManager();

    std::unique_ptr<class IAssetManager> assetManager;
    std::unique_ptr<class VirtualFileManager> fileManager;
    std::unique_ptr<class LuaManager> luaManager;
    std::vector<std::unique_ptr<class LuaManager>> retiredLuaManagers;
    std::vector<std::shared_ptr<const void>> retiredObjects;
    ::Engine::Handle<::Engine::Behaviour> behaviour;
    std::unique_ptr<class TaskPool> mainTaskPool;
    // Start-up reached the process-wide download scheduler; looked up each turn, as tests may reset it.
    bool downloadManagerStarted = false;
    std::string resolution;
    std::string language;
    std::unique_ptr<const class GameConfig> gameConfig;
    std::optional<bool> developmentOverride;
    // The frozen game was reported; a restart that enables the entry again clears it.
    bool frozenReported = false;
};

}  // namespace GameCore
