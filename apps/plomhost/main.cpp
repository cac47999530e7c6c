/*
 * Runs one game package from the command line to an exit code. The parsed options set up
 * engine-wide state first: key, package, Java host, screen, and on request recorder, window and
 * sound. Then a player is made, the game's frame work is attached to it and a GameMain object
 * starts the package. The player's loop runs until it ends, and the engine-wide state is taken
 * down in a fixed order before the code is returned.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <iostream>
#include <memory>

#include "HostOptions.h"
#include "engine/audio/Audio.h"
#include "engine/devices/WebCamTexture.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/window/InputRecorder.h"
#include "engine/window/InputReplay.h"
#include "engine/window/Window.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"

namespace {

// Gives 2 when the key, the replay or the recording file cannot be used, and 1 when the package or
// the window does not open or the game does not start. Otherwise the player's own exit code comes
// back.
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
    // An exit asked for on the Java side becomes a normal quit with code 0, so player.Run() can
    // return and the teardown below still happens.
    javaHost->onExitApp = [] { Engine::Application::Quit(0); };
    Engine::JavaBridge::SetHost(javaHost);

    Engine::PlayerSettings playerSettings = options.ToPlayerSettings();
    int width = options.width;
    int height = options.height;
    int screenshotFrame = options.screenshotFrame;
    // Comes after ToPlayerSettings because a recording replaces the size, mode and frame rate
    // taken from the flags. --frames still wins: with --frames 100 and a recording of 500 frames
    // the run stops at 100, and that is also the default screenshot frame.
    if (!options.replay.empty()) {
        if (!Engine::InputReplay::LoadFile(options.replay)) {
            std::cerr << "plomhost: --replay: cannot use \"" << options.replay << "\" (see the log above)\n";
            return 2;
        }
        // The recorded screen and clock, headless, to the recorded end unless --frames says otherwise.
        const Engine::InputRecording& recording = *Engine::InputReplay::loaded();
        width = recording.width;
        height = recording.height;
        playerSettings.mode = Engine::PlayerMode::Headless;
        playerSettings.frameRate = recording.frameRate;
        if (playerSettings.maxFrames == 0) {
            // At least 1, because a maximum of 0 means no bound and an empty recording would then
            // run on.
            playerSettings.maxFrames = std::max(1, recording.FrameCount());
        }
        if (screenshotFrame == 0) {
            screenshotFrame = playerSettings.maxFrames;
        }
    }
    // Width and height are final from here on; the recorder and the window below get the same
    // pair.
    Engine::Screen::SetResolution(width, height);
    if (!options.record.empty() &&
        !Engine::InputRecorder::Start(options.record, width, height, playerSettings.frameRate)) {
        std::cerr << "plomhost: --record: cannot write \"" << options.record << "\"\n";
        return 2;
    }
    if (options.window) {
        Engine::Window::Settings windowSettings;
        windowSettings.width = width;
        windowSettings.height = height;
        windowSettings.package = std::filesystem::path(package).filename().string();
        if (!Engine::Window::Open(windowSettings)) {
            std::cerr << "plomhost: --window: no window could open (see the log above)\n";
            return 1;
        }
        // Sound is a nicety: without a device the game plays on silently.
        (void)Engine::Audio::OpenDevice();
    }

    Engine::Player player(playerSettings);
    // Kept in a named local so that it lives through player.Run(); a discarded result would be
    // destroyed at the end of this statement. Declared after the player, it is also destroyed
    // before it.
    Engine::ScopedConnection frame = GameCore::AttachHostFrame(player);
    if (!options.cameraImages.empty()) {
        Engine::WebCamTexture::SetProvider(std::make_shared<Engine::ImageFileCameraProvider>(options.cameraImages));
    }
    if (!options.screenshot.empty()) {
        Engine::RenderPipeline::ScheduleScreenshot(player, options.screenshot, screenshotFrame);
    }
    // Set before GameMain is created, so the choice is in place when the package starts. An empty
    // value is passed on too and leaves the decision to the package.
    GameCore::GameEngine::Instance().SetDevelopmentOverride(options.development);

    GameMain* entry = Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
    if (!entry->Initialized()) {
        std::cerr << "plomhost: the package \"" << package << "\" did not start (see the log above)\n";
        return 1;
    }
    // Held until the end, since the steps below take down what the run used.
    int exitCode = player.Run();
    Engine::InputRecorder::Stop();
    // The scene's objects let go of their script references before the state closes.
    Engine::Scene::Reset();
    GameCore::GameEngine::ResetInstance();
    Engine::Audio::Reset();
    Engine::Window::Close();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(argc, argv);
    // No options means that parsing has settled the outcome, for example --help with code 0.
    if (!parsed.options) {
        return parsed.exitCode;
    }
    // Exceptions derived from std::exception end here as one line on stderr and code 1.
    try {
        return RunPackage(*parsed.options);
    } catch (const std::exception& error) {
        std::cerr << "plomhost: " << error.what() << "\n";
        return 1;
    }
}
