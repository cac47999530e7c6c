#pragma once

#include "engine/lua/LuaRuntime.h"
#include "engine/scene/Behaviour.h"

namespace GameCore {
class GameEngine;
}

// The scene entry component: boots the engine when it wakes, runs "main.lua" once the engine is
// ready, then calls the scripts' update, lateUpdate and fixedUpdate and gives the engine its turn
// every frame. Disabling it (the development crash path does) stops every script frame call.
// Main thread only.
class GameMain : public Engine::Cloneable<GameMain, Engine::Behaviour> {
public:
    // Resume counter: 2 idle, 0 just resumed, 1 force pause due on the next late update.
    static constexpr int WaitResumeIdle = 2;
    static constexpr const char* EntryScript = "main.lua";

    GameMain() = default;
    GameMain(const GameMain& other) : Cloneable(other) {}

    // Counter to 0: the second late update from now calls the activity's forcePause().
    void SetWaitResume();
    int WaitResume() const { return waitResume; }
    bool HasUpdate() const { return update.IsValid(); }
    bool HasLateUpdate() const { return lateUpdate.IsValid(); }
    bool HasFixedUpdate() const { return fixedUpdate.IsValid(); }
    // The engine started and "main.lua" ran (at least once).
    bool Initialized() const { return initialized; }

    GameCore::GameEngine* engine = nullptr;

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnApplicationQuit() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    void OnInitFinish();
    // Runs the automation agent when the configuration or the Java host asks for it.
    void CheckAutomationAgent();
    void RegisterMainLooper();

    Engine::LuaRef update;
    Engine::LuaRef lateUpdate;
    Engine::LuaRef fixedUpdate;
    int waitResume = WaitResumeIdle;
    bool initialized = false;
};
