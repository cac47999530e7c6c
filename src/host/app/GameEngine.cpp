#include "host/app/GameEngine.h"

#include <cstdint>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/base/ProcessSlot.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/crash/CrashReporter.h"
#include "engine/java/JavaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/scene/Application.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "host/anim/Spine2Tween.h"
#include "host/app/ScriptApp.h"
#include "host/assets/AssetBundleSurrogate.h"
#include "host/assets/AssetManager.h"
#include "host/core/EngineServices.h"
#include "host/core/GameConfig.h"
#include "host/core/IAssetManager.h"
#include "host/core/TaskPool.h"
#include "host/files/FileUtility.h"
#include "host/files/VirtualFileManager.h"
#include "host/input/TouchGestureListener.h"
#include "host/net/DownloadManager.h"
#include "host/script/BindCustom.h"
#include "host/scene/GameObjectExtension.h"
#include "host/render/RenderComponents.h"
#include "host/scene/SceneComponents.h"
#include "host/script/LuaManager.h"

namespace GameCore {
namespace {

constexpr const char* QvContextClass = "com.zarvoxa.android.QvContext";
constexpr const char* LuaHelperClass = "org.keplerproject.luajava.LuaHelper";
constexpr const char* CPtrClass = "org.keplerproject.luajava.CPtr";
constexpr int TaskSlots = 4;

std::unique_ptr<GameEngine>& Slot() {
    // The engine reaches nearly every other process-wide service: it is torn down by ResetInstance,
    // never by static destruction.
    static ::Engine::ProcessSlot<GameEngine> instance;
    return *instance;
}

// The managers below this library reach the engine through this record.
void InstallEngineServices() {
    EngineServices::Install({
        .entryBehaviour = [](GameEngine* engine) { return engine != nullptr ? engine->Behaviour() : nullptr; },
        .fileManager = [](GameEngine* engine) -> IFileManager* {
            return engine != nullptr ? engine->FileManager() : nullptr;
        },
        .mainTaskPool = [](GameEngine* engine) { return engine != nullptr ? engine->MainTaskPool() : nullptr; },
        .development = [](GameEngine* engine) { return engine != nullptr && engine->IsDevelopment(); },
        .garbageCollect =
            [](GameEngine* engine) {
                if (engine != nullptr) {
                    engine->GarbageCollect();
                }
            },
        .registerGameEngine = &RegisterGameEngine,
        .originResolution =
            [] {
                return Slot() ? Slot()->originResolution
                              : ::Engine::Vector2(static_cast<float>(::Engine::Screen::width()),
                                                  static_cast<float>(::Engine::Screen::height()));
            },
    });
    GameObjectExtension::SetSpriteSource([](const std::string& path) -> std::shared_ptr<::Engine::Sprite> {
        IAssetManager* assets = GameEngine::Instance().AssetManager();
        return assets != nullptr ? assets->GetSprite(path) : nullptr;
    });
}

}  // namespace

GameEngine& GameEngine::Instance() {
    if (!Slot()) {
        Slot() = std::make_unique<GameEngine>();
    }
    return *Slot();
}

void GameEngine::ResetInstance() {
    Slot().reset();
}

GameEngine::GameEngine() {
    InstallEngineServices();
}

GameEngine::~GameEngine() = default;

bool GameEngine::Init(::Engine::Behaviour* entry, std::function<void()> initFinish) {
    // A second call (scripts may make one) must not free what a running script or a script value
    // still reaches: the old managers are kept, the Lua one until ReleaseRetired.
    RetireLuaManager();
    // A bundle file is open once per process: the successor must be able to open the same files.
    if (assetManager) {
        static_cast<class AssetManager*>(assetManager.get())->CloseBundlesKeepingAssets();
    }
    retiredObjects.push_back(std::shared_ptr<const void>(std::move(assetManager)));
    retiredObjects.push_back(std::shared_ptr<const void>(std::move(fileManager)));
    retiredObjects.push_back(std::shared_ptr<const void>(std::move(mainTaskPool)));
    retiredObjects.push_back(std::shared_ptr<const void>(std::move(gameConfig)));
    std::erase(retiredObjects, nullptr);

    onInitFinish.Clear();
    if (initFinish) {
        onInitFinish.Add(std::move(initFinish));
    }
    behaviour = ::Engine::Handle<::Engine::Behaviour>(entry);
    resolution = "";
    language = "zh_CN";
    originResolution = ::Engine::Vector2(static_cast<float>(::Engine::Screen::width()),
                                         static_cast<float>(::Engine::Screen::height()));

    mainTaskPool = std::make_unique<class TaskPool>(TaskSlots);
    // Before any script or prefab can name a component type.
    RegisterSceneComponents();
    RegisterRenderComponents();
    TouchGestureListener::Register();
    RegisterAnimComponents();

    luaManager = std::make_unique<class LuaManager>();
    luaManager->Init(this);

    std::string writablePath = ::Engine::JavaClass(QvContextClass).CallStatic<std::string>("getWritablePath");
    // Partial downloads stay with this game's data: a shared system folder would mix instances
    // and users, and often lies on another file system than the cache they are moved into.
    std::string tempPath = (std::filesystem::path(writablePath) / "Temp").string();
    FileUtility::SetPersistentDataPathProvider([] { return ::Engine::Application::persistentDataPath(); });
    fileManager = std::make_unique<class VirtualFileManager>(writablePath, tempPath);
    fileManager->SetVariants(resolution, language);
    ::Engine::CrashReporter::Instance().SetReportFolder(fileManager->ErrorLogPath());

    ::Engine::JavaClass(QvContextClass).CallStatic<void>("initNativeAndroidContext");
    InitLuaJava();

    gameConfig = std::make_unique<const class GameConfig>(
        GameConfig::Read([](const std::string& name) { return FileUtility::ReadTextFromFile(name); }));
    StartNativeEngine();

    if (!fileManager->Init(this)) {
        ::Engine::Log::Error("GameEngine::Init: the file manager cannot load its table; start-up stops");
        return false;
    }

    auto assets = std::make_unique<class AssetManager>();
    bool assetsReady = assets->Init(this);
    assetManager = std::move(assets);
    if (!assetsReady) {
        ::Engine::Log::Error("GameEngine::Init: the asset manager cannot read its table; start-up stops");
        return false;
    }

    Net::DownloadManager::Instance().SetTempDownloadRoot(fileManager->TempPath());
    downloadManagerStarted = true;

    onInitFinish();
    return true;
}

void GameEngine::RestartGame() {
    RetireLuaManager();
    luaManager = std::make_unique<class LuaManager>();
    luaManager->Init(this);
    InitLuaJava();
    StartNativeEngine();
    onInitFinish();
}

void GameEngine::Update() {
    if (mainTaskPool) {
        mainTaskPool->Update();
    }
    // Transfers moved in the frame's network step, before this turn.
    if (downloadManagerStarted) {
        Net::DownloadManager::Instance().Update();
    }
}

void GameEngine::OnApplicationQuit() {
    onApplicationQuit();
}

void GameEngine::OnApplicationPause(bool pause) {
    onApplicationPause(pause);
}

void GameEngine::OnApplicationFocus(bool focus) {
    onApplicationFocus(focus);
}

void GameEngine::GarbageCollect() {
    if (luaManager) {
        luaManager->CollectGarbage();
    }
    // Scripts have let go of what the Lua collection freed; the bundles of assets now unused go too.
    ::Engine::AssetMemory::UnloadUnusedAssetsImmediate();
    if (assetManager) {
        static_cast<class AssetManager*>(assetManager.get())->Collect();
    }
}

void GameEngine::TickLua(double unscaledDeltaTime) {
    if (luaManager && luaManager->MainLuaState() != nullptr) {
        luaManager->MainLuaState()->Tick(unscaledDeltaTime);
    }
    // The player keeps running a frozen game; without a word it would look like a hang.
    ::Engine::Behaviour* entry = behaviour.Get();
    const bool frozen = entry != nullptr && !entry->enabled() && IsDevelopment();
    if (frozen && !frozenReported) {
        ::Engine::Log::Warning("GameEngine: the game is frozen after a script error; scripts stay stopped");
    }
    frozenReported = frozen;
}

::Engine::ScopedConnection GameEngine::Attach(::Engine::Player& player) {
    return player.AddHook(::Engine::FramePhase::LuaTick, [] {
        if (Slot()) {
            Slot()->TickLua(::Engine::Time::unscaledDeltaTime());
        }
    });
}

void GameEngine::ReleaseRetired() {
    // The old scripts may have run on after the restart call and made more.
    for (const auto& retired : retiredLuaManagers) {
        retired->Retire();
    }
    retiredLuaManagers.clear();
}

void GameEngine::RetireLuaManager() {
    if (luaManager) {
        luaManager->Retire();
        retiredLuaManagers.push_back(std::move(luaManager));
    }
}

void GameEngine::SetDevelopmentOverride(std::optional<bool> development) {
    developmentOverride = development;
}

bool GameEngine::IsDevelopment() const {
    return developmentOverride.value_or(gameConfig != nullptr && gameConfig->Development());
}

void GameEngine::InitLuaJava() {
    ::Engine::JavaClass helper(LuaHelperClass);
    helper.CallStatic<void>("clearLuaStateList");
    ::Engine::JavaObject pointer = ::Engine::JavaClass(CPtrClass).NewObject();
    pointer.Set("peer",
                static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(luaManager->MainLuaStateHandle())));
    helper.CallStatic<void>("setLuaState", pointer);
}

void GameEngine::StartNativeEngine() {
    startEngine(luaManager->MainLuaStateHandle(), fileManager ? fileManager->ErrorLogPath().c_str() : "",
                gameConfig ? gameConfig->CiUrl().c_str() : "");
}

}  // namespace GameCore
