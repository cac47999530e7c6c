/*
 * Boots the engine inside the test process and drives it by hand. The constructor resets the
 * process services, mounts the package, installs the Java host, then creates the player that
 * GameMain runs in. Scripts go through the engine singleton's Lua manager, and the two waiting
 * methods alternate a script condition with one player frame, so nothing advances between calls.
 */
#include "HostSession.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/http/HttpClient.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"
#include "host/files/VirtualFileManager.h"
#include "host/script/LuaManager.h"
#include "support/process/ResetProcess.h"

namespace ScriptTest {

namespace fs = std::filesystem;

HostSession::HostSession(const std::string& writable, const std::string& package,
                         const std::function<void()>& prepare) {
    PlomTest::ResetProcess();
    if (prepare) {
        prepare();
    }
    // A device's temporary folder is its own; the desktop default is shared by every run.
    Engine::Application::SetTemporaryCachePath((fs::path(writable) / "Temp").string());
    // A failed mount is recorded without stopping the constructor, so the session is still built
    // and later checks may fail as a result.
    if (!Engine::NativeLibrary::SetPackage(package)) {
        ADD_FAILURE() << "cannot mount " << package;
    }
    Engine::DesktopJavaHost::Settings settings;
    settings.writablePath = writable;
    javaHost = Engine::DesktopJavaHost::Create(settings);
    Engine::JavaBridge::SetHost(javaHost);
    player = std::make_unique<Engine::Player>(Engine::PlayerSettings{});
    frame = GameCore::AttachHostFrame(*player);
    Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
}

HostSession::~HostSession() {
    // The frame connection goes before the player it was attached to, and the process reset comes
    // last, once neither exists.
    frame = {};
    player.reset();
    PlomTest::ResetProcess();
}

std::string HostSession::Run(const std::string& chunk) const {
    GameCore::LuaManager* lua = GameCore::GameEngine::Instance().LuaManager();
    // Neither placeholder equals "true", so a wait that starts before the Lua state exists keeps
    // running frames.
    return lua == nullptr ? "<no state>" : lua->DoString(chunk).As<std::string>("<nil>");
}

std::string HostSession::Eval(const std::string& expression) const {
    return Run("return tostring(" + expression + ")");
}

bool HostSession::RunUntil(const std::string& expression, int frames) {
    // The test precedes the frame: a condition that already holds costs no frame.
    for (int i = 0; i < frames; ++i) {
        if (Eval(expression) == "true") {
            return true;
        }
        player->Frame();
    }
    return false;
}

bool HostSession::WaitUntil(const std::string& expression, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Eval(expression) == "true") {
            return true;
        }
        Engine::HttpClient& client = Engine::HttpClient::Instance();
        if (client.ActiveCount() > 0) {
            client.Wait(std::chrono::milliseconds(5));
        }
        player->Frame();
    }
    return false;
}

GameCore::VirtualFileManager& HostSession::Files() const {
    return *GameCore::GameEngine::Instance().FileManager();
}

}  // namespace ScriptTest
