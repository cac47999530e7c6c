#include "host/app/GameMain.h"

#include <optional>
#include <string>

#include "engine/base/Log.h"
#include "engine/java/JavaBridge.h"
#include "engine/java/JavaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Time.h"
#include "host/app/GameEngine.h"
#include "host/core/GameConfig.h"
#include "host/files/FileUtility.h"
#include "host/script/LuaManager.h"

namespace {

// A global is kept only when it holds a function.
Engine::LuaRef FrameFunction(Engine::LuaState& lua, const char* name) {
    Engine::LuaRef value = lua.GetGlobal(name);
    return value.IsFunction() ? value : Engine::LuaRef{};
}

}  // namespace

void GameMain::SetWaitResume() {
    Engine::Log::Info("Set Wait Resume success");
    waitResume = 0;
}

void GameMain::Awake() {
    CheckAutomationAgent();
    RegisterMainLooper();
    // Seam: the tweening library's default settings are applied here once it is in the build.
    engine = &GameCore::GameEngine::Instance();
    engine->Init(this, [this] { OnInitFinish(); });
}

void GameMain::CheckAutomationAgent() {
    GameCore::GameConfig config = GameCore::GameConfig::Read(
        [](const std::string& name) { return GameCore::FileUtility::ReadTextFromFile(name); });
    bool enabled = config.EnablePoco();
    if (!enabled) {
        Engine::JavaObject meta = Engine::JavaClass("com.zarvoxa.mxp.android.MxpMetaInfo")
                                      .CallStatic<Engine::JavaObject>("getInstance");
        enabled = meta.Call<std::string>("getApkCommentSubPlatform") == "enable_poco";
    }
    if (enabled) {
        // Seam: the automation agent's component is added to this object once it exists.
        Engine::Log::Warning("GameMain: the automation agent is enabled but not part of this build");
    }
}

void GameMain::RegisterMainLooper() {
    Engine::JavaObject looper =
        Engine::JavaClass("android.os.Looper").CallStatic<Engine::JavaObject>("myLooper");
    Engine::JavaClass("com.zarvoxa.android.QvContext").CallStatic<void>("setMainLooper", looper);
    // Seam: the platform SDK bridge's RegisterMainLooper takes the same looper with the platform services.
}

void GameMain::OnInitFinish() {
    GameCore::LuaManager* manager = engine->LuaManager();
    Engine::LuaState& lua = *manager->MainLuaState();
    // A main.lua that is missing, does not decode or does not compile is as fatal as one that fails
    // while running, and is logged the same way before the crash path.
    std::string failure;
    try {
        if (std::optional<std::string> bytes = manager->DirectLoadFile(EntryScript)) {
            (void)lua.DoBuffer(*bytes, EntryScript);
        } else {
            failure = std::string(EntryScript) + " is missing from the file table or the disk";
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        Engine::Log::Error(failure);
        manager->WriteLuaCrash(failure);
    }
    update = FrameFunction(lua, "update");
    lateUpdate = FrameFunction(lua, "lateUpdate");
    fixedUpdate = FrameFunction(lua, "fixedUpdate");
    initialized = true;
}

void GameMain::Update() {
    if (engine != nullptr) {
        engine->ReleaseRetired();
    }
    if (update.IsValid()) {
        update.Call(static_cast<double>(Engine::Time::deltaTime()),
                    static_cast<double>(Engine::Time::unscaledDeltaTime()));
    }
    if (engine != nullptr && enabled()) {
        engine->Update();
    }
}

void GameMain::LateUpdate() {
    if (lateUpdate.IsValid()) {
        lateUpdate.Call();
    }
    if (waitResume <= 0) {
        ++waitResume;
    } else if (waitResume == 1) {
        Engine::Log::Info("call force pause");
        Engine::JavaBridge::CurrentActivity().Call<void>("forcePause");
        waitResume = WaitResumeIdle;
    }
}

void GameMain::FixedUpdate() {
    if (fixedUpdate.IsValid()) {
        float fixed = Engine::Time::fixedDeltaTime();
        float scale = Engine::Time::timeScale();
        fixedUpdate.Call(static_cast<double>(fixed),
                         static_cast<double>(scale > 0.0f ? fixed / scale : fixed));
    }
}

void GameMain::OnApplicationQuit() {
    if (engine != nullptr) {
        engine->OnApplicationQuit();
    }
}

void GameMain::OnApplicationPause(bool paused) {
    if (!paused) {
        Engine::Log::Info("on application resume");
        SetWaitResume();
    }
    if (engine != nullptr) {
        engine->OnApplicationPause(paused);
    }
}

void GameMain::OnApplicationFocus(bool focused) {
    if (engine != nullptr) {
        engine->OnApplicationFocus(focused);
    }
}
