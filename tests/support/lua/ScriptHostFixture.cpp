/*
 * Mounts a package of script sources and drives a player over it. SetUp installs the Java host and
 * attaches the host frame to a new player; a test then calls UsePackage, Boot and Frames in that
 * order.
 */
#include "support/lua/ScriptHostFixture.h"

#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"

namespace PlomTest {

ScriptPackage::ScriptPackage(std::map<std::string, std::string> files) {
    files.try_emplace("file_layout.json", R"({"layout": [{"path": "lua", "category": ""}]})");
    for (const auto& [name, text] : files) {
        builder.Add(name, text);
    }
    path = builder.BuildFolder();
    // A failed mount marks the test as failed, but the constructor still completes.
    if (!Engine::NativeLibrary::SetPackage(Path())) {
        ADD_FAILURE() << "cannot mount " << Path();
    }
}

ScriptPackage::~ScriptPackage() {
    (void)Engine::NativeLibrary::SetPackage("");
}

void ScriptHostFixture::SetUp() {
    Engine::DesktopJavaHost::Settings settings;
    settings.writablePath = WritablePath();
    javaHost = Engine::DesktopJavaHost::Create(settings);
    Engine::JavaBridge::SetHost(javaHost);
    player = std::make_unique<Engine::Player>(Engine::PlayerSettings{});
    frame = GameCore::AttachHostFrame(*player);
}

void ScriptHostFixture::TearDown() {
    // The frame connection is dropped before its player, and the process is reset while the
    // package folder still exists.
    frame = {};
    player.reset();
    ResetProcess();
    package.reset();
}

void ScriptHostFixture::UsePackage(std::map<std::string, std::string> files) {
    // The separate reset below matters: plain assignment would mount the new package first and
    // then run the old destructor, whose SetPackage call would replace that mount.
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
