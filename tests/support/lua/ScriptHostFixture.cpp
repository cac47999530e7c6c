#include "support/lua/ScriptHostFixture.h"

#include "PackBuilder.h"
#include "engine/crash/CrashReporter.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"

namespace PlomTest {

ScriptPackage::ScriptPackage(std::map<std::string, std::string> files) {
    files.try_emplace("file_layout.json", R"({"layout": [{"path": "lua", "category": ""}]})");
    for (const auto& [name, text] : files) {
        dir.Write("source/" + name, text);
    }
    PlomPack::BuildOptions options;
    options.source = dir / "source";
    options.out = Path();
    PlomPack::BuildPackage(options);
    if (!Engine::NativeLibrary::SetPackage(Path())) {
        ADD_FAILURE() << "cannot mount " << Path();
    }
}

ScriptPackage::~ScriptPackage() {
    (void)Engine::NativeLibrary::SetPackage("");
}

void ScriptHostFixture::SetUp() {
    Engine::Scene::Reset();
    Engine::Time::Reset();
    Engine::Application::Reset();
    Engine::CrashReporter::Instance().Reset();
    GameCore::GameEngine::ResetInstance();
    Engine::DesktopJavaHost::Settings settings;
    settings.writablePath = WritablePath();
    javaHost = Engine::DesktopJavaHost::Create(settings);
    Engine::JavaBridge::SetHost(javaHost);
    Engine::PlayerSettings playerSettings;
    player = std::make_unique<Engine::Player>(playerSettings);
    player->AddHook(Engine::FramePhase::LuaTick,
                    [] { GameCore::GameEngine::Instance().TickLua(Engine::Time::unscaledDeltaTime()); });
}

void ScriptHostFixture::TearDown() {
    player.reset();
    Engine::Scene::Reset();
    GameCore::GameEngine::ResetInstance();
    package.reset();
    Engine::JavaBridge::Reset();
    Engine::NativeLibrary::Reset();
    Engine::CrashReporter::Instance().Reset();
    Engine::Time::Reset();
    Engine::Application::Reset();
}

void ScriptHostFixture::UsePackage(std::map<std::string, std::string> files) {
    files.try_emplace("config.json", R"({"development": true, "ci_url": "http://127.0.0.1/ci"})");
    package.reset();
    package = std::make_unique<ScriptPackage>(std::move(files));
}

GameMain* ScriptHostFixture::Boot() {
    Engine::GameObject* object = Engine::GameObject::Create("GameMain");
    entry = object->AddComponent<GameMain>();
    return entry;
}

void ScriptHostFixture::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        player->Frame();
    }
}

}  // namespace PlomTest
