#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "HostOptions.h"
#include "engine/devices/WebCamTexture.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"

namespace {

int RunPackage(const PlomHost::HostOptions& options) {
    if (!options.key.empty()) {
        if (!Engine::NativeLibrary::SetAesKeyHex(options.key)) {
            std::cerr << "plomhost: --key: expected 32 hexadecimal digits\n";
            return 2;
        }
    } else if (std::getenv(Engine::NativeLibrary::AesKeySetting) != nullptr) {
        // Without the setting there is no key: packages without encrypted scripts need none.
        if (!Engine::NativeLibrary::LoadAesKeyFromEnvironment()) {
            return 2;
        }
    }
    const std::string package = options.package.empty() ? PLOMHOST_DEMO_PACKAGE : options.package;
    if (!Engine::NativeLibrary::SetPackage(package)) {
        std::cerr << "plomhost: cannot open the package \"" << package << "\"\n";
        return 1;
    }

    Engine::DesktopJavaHost::Settings settings;
    settings.writablePath = options.dataDir;
    auto javaHost = Engine::DesktopJavaHost::Create(settings);
    javaHost->onExitApp = [] { Engine::Application::Quit(0); };
    Engine::JavaBridge::SetHost(javaHost);

    Engine::Player player(options.ToPlayerSettings());
    Engine::ScopedConnection frame = GameCore::AttachHostFrame(player);
    if (!options.cameraImages.empty()) {
        Engine::WebCamTexture::SetProvider(std::make_shared<Engine::ImageFileCameraProvider>(options.cameraImages));
    }
    if (!options.screenshot.empty()) {
        Engine::RenderPipeline::ScheduleScreenshot(player, options.screenshot, options.screenshotFrame);
    }
    GameCore::GameEngine::Instance().SetDevelopmentOverride(options.development);

    GameMain* entry = Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
    if (!entry->Initialized()) {
        std::cerr << "plomhost: the package \"" << package << "\" did not start (see the log above)\n";
        return 1;
    }
    int exitCode = player.Run();
    // The scene's objects let go of their script references before the state closes.
    Engine::Scene::Reset();
    GameCore::GameEngine::ResetInstance();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    try {
        return RunPackage(*parsed.options);
    } catch (const std::exception& error) {
        std::cerr << "plomhost: " << error.what() << "\n";
        return 1;
    }
}
