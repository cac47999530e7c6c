#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/Delegate.h"
#include "engine/java/DesktopJavaHost.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"
#include "support/process/ResetProcess.h"

class GameMain;

namespace Engine {
class GameObject;
class Player;
}  // namespace Engine

namespace PlomTest {

// A game package built by plompack from a few source files ("main.lua", "ui/x.lua",
// "config.json" …) in a temporary folder, mounted as the native library's package.
class ScriptPackage {
public:
    // Files by source path; a file_layout.json with a script rule is added unless given.
    explicit ScriptPackage(std::map<std::string, std::string> files);
    ~ScriptPackage();

    // The package folder (holding assets/).
    const std::string& Path() const { return path; }

private:
    PackageBuilder builder;
    std::string path;
};

// A clean engine for one test: the process reset, a desktop Java host writing into a temporary
// folder, a player running the product's frame. Build a package, then Boot() creates the entry
// component, which starts the engine and runs main.lua; Frames() drives the player.
class ScriptHostFixture : public ProcessTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Mounts a package of the given sources (a development config unless one is given).
    void UsePackage(std::map<std::string, std::string> files);
    GameMain* Boot();
    void Frames(int count);

    Engine::DesktopJavaHost& JavaHost() const { return *javaHost; }
    std::string WritablePath() const { return writable.Path().string(); }

    std::unique_ptr<Engine::Player> player;
    GameMain* entry = nullptr;

private:
    Engine::ScopedConnection frame;
    TempDir writable;
    std::shared_ptr<Engine::DesktopJavaHost> javaHost;
    std::unique_ptr<ScriptPackage> package;
};

}  // namespace PlomTest
