#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/crash/CrashReporter.h"
#include "engine/devices/Clipboard.h"
#include "engine/lua/LuaState.h"
#include "engine/devices/Clipboard.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/EventDelegate.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UILabel.h"
#include "host/core/EngineServices.h"
#include "host/core/GameConfig.h"
#include "host/core/IFileManager.h"
#include "host/script/LuaManager.h"
#include "support/TempDir.h"

namespace {

// Virtual names resolve to plain files in a temporary folder; plain bytes pass the decoder as
// they are.
class FakeFileManager : public GameCore::IFileManager {
public:
    std::string AssetPath() const override { return "assets"; }
    std::string CachePath() const override { return ""; }
    std::string TempPath() const override { return ""; }
    std::string UserDataPath() const override { return ""; }
    std::string ErrorLogPath() const override { return ""; }
    std::string StatsLogPath() const override { return ""; }
    std::string WritablePath() const override { return ""; }
    std::string SearchFile(const std::string& path) override {
        searched.push_back(path);
        auto it = files.find(path);
        return it != files.end() ? it->second : "";
    }

    void Add(const std::string& virtualName, const std::string& text) {
        files[virtualName] = dir.Write(virtualName, text);
    }

    std::vector<std::string> searched;

private:
    PlomTest::TempDir dir;
    std::map<std::string, std::string> files;
};

class Entry : public Engine::Cloneable<Entry, Engine::Behaviour> {};

class LuaManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Scene::Reset();
        Engine::CrashReporter::Instance().Reset();
        GameCore::EngineServices::Install({
            .entryBehaviour = [this](GameCore::GameEngine*) -> Engine::Behaviour* { return entry; },
            .fileManager = [this](GameCore::GameEngine*) -> GameCore::IFileManager* { return &files; },
            .development = [this](GameCore::GameEngine*) { return config.Development(); },
        });
        manager.Init(nullptr);
    }
    void TearDown() override {
        GameCore::EngineServices::Install({});
        Engine::Scene::Reset();
        Engine::CrashReporter::Instance().Reset();
    }

    Engine::LuaState& Lua() { return *manager.MainLuaState(); }
    std::string Run(const std::string& chunk) { return manager.DoString(chunk).As<std::string>(); }
    void MakeEntry() { entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>(); }
    // The crash console where the manager looks for it: UI Root/ConsolePart/c2_error.
    static Engine::GameObject* MakeConsole() {
        Engine::GameObject* root = Engine::GameObject::Create("UI Root");
        Engine::GameObject* part = Engine::GameObject::Create("ConsolePart");
        part->transform()->SetParent(root->transform());
        Engine::GameObject* console = Engine::GameObject::Create("c2_error");
        console->transform()->SetParent(part->transform());
        return console;
    }

    FakeFileManager files;
    GameCore::GameConfig config{R"({"development": true})"};
    Engine::Behaviour* entry = nullptr;
    GameCore::LuaManager manager;
};

const char* WordPrefix() {
    return sizeof(void*) == 8 ? "x64/" : "x86/";
}

}  // namespace

// DoFile reads the word-size prefixed name as it is given and runs it under that name.
TEST_F(LuaManagerTest, DoFileUsesWordSizePrefixAndFileNameAsChunkName) {
    files.Add(std::string(WordPrefix()) + "main.lua", "return debug.getinfo(1, 'S').source");
    EXPECT_EQ(manager.DoFile("main.lua").As<std::string>(), "main.lua");
    EXPECT_EQ(files.searched.back(), std::string(WordPrefix()) + "main.lua");

    // No extension is added and no "." is replaced.
    EXPECT_FALSE(manager.DoFile("main").IsValid());
    EXPECT_EQ(files.searched.back(), std::string(WordPrefix()) + "main");
    EXPECT_FALSE(manager.DirectLoadFile("missing.lua").has_value());
}

// require maps module names onto script files and names the chunk "@" + the name as passed.
TEST_F(LuaManagerTest, RequireMapsModuleNamesToScripts) {
    const std::string prefix = WordPrefix();
    files.Add(prefix + "ui/main.lua", "return {source = debug.getinfo(1, 'S').source}");
    files.Add(prefix + "a/lua.lua", "return {source = 'a/lua.lua'}");
    struct Case {
        const char* name;
        const char* module;
        const char* expected;
    };
    const Case cases[] = {
        {"dotted", "ui.main", "@ui.main"},
        {"extension loses its dot", "a.lua", "a/lua.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(std::string("return require('") + c.module + "').source"), c.expected);
    }
    EXPECT_EQ(manager.LoadFile("ui.main").value_or(""), "return {source = debug.getinfo(1, 'S').source}");

    // A missing module is reported by require, not by the host.
    EXPECT_EQ(Run("local ok, e = pcall(require, 'no.such'); return tostring(ok) .. (e:find('no script', 1, "
                  "true) and ' found' or '')"),
              "false found");
}

// DoString runs under "temp buffer" and gives the first result; a compile error throws without the
// error hook; a run-time error goes to the hook.
TEST_F(LuaManagerTest, DoStringResultsAndErrors) {
    MakeEntry();
    EXPECT_EQ(Run("return debug.getinfo(1, 'S').source, 'second'"), "temp buffer");
    EXPECT_THROW(manager.DoString("this is not lua"), Engine::LuaCompileError);
    EXPECT_TRUE(entry->enabled());

    Engine::LogCapture log;
    EXPECT_FALSE(manager.DoString("error('boom')").IsValid());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "boom"));
    EXPECT_FALSE(entry->enabled());
}

// Development crash: the entry behaviour is disabled, the text goes to the crash log, no report is
// made; the first error shows the console (when the scene has one), later ones leave it alone.
TEST_F(LuaManagerTest, DevelopmentCrashFreezesTheEntry) {
    MakeEntry();
    Engine::GameObject* console = MakeConsole();
    console->SetActive(false);

    Engine::LogCapture log;
    manager.DoString("local function f() error('first failure') end f()");
    EXPECT_FALSE(entry->enabled());
    EXPECT_TRUE(console->activeSelf());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "build version: "));
    EXPECT_TRUE(log.Contains("stack traceback"));
    EXPECT_NE(Engine::Clipboard::GetText().find("first failure"), std::string::npos);
    EXPECT_TRUE(Engine::CrashReporter::Instance().Reports().empty());
    auto recent = Engine::CrashReporter::Instance().RecentLog();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.back().rfind("5 ", 0), 0u);
    EXPECT_NE(recent.back().find("first failure"), std::string::npos);

    log.Clear();
    manager.DoString("error('second failure')");
    EXPECT_FALSE(log.Contains("build version: "));
    EXPECT_EQ(Engine::Clipboard::GetText().find("second failure"), std::string::npos);
    EXPECT_NE(Engine::CrashReporter::Instance().RecentLog().back().find("second failure"), std::string::npos);
}

// The console's rows: with its label the text is shown there and copied, and its button quits;
// without a label, or without a console, the text only reaches the logs.
TEST_F(LuaManagerTest, ConsoleShowsCopiesAndQuits) {
    struct Case {
        const char* name;
        bool console;
        bool label;
    };
    const Case cases[] = {
        {"console with label", true, true},
        {"console without label", true, false},
        {"no console", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Scene::Reset();
        Engine::Clipboard::Reset();
        Engine::Application::ClearQuit();
        MakeEntry();
        Engine::UILabel* label = nullptr;
        Engine::UIButton* button = nullptr;
        if (c.console) {
            Engine::GameObject* console = MakeConsole();
            if (c.label) {
                Engine::GameObject* text = Engine::GameObject::Create("label_error");
                text->transform()->SetParent(console->transform());
                label = text->AddComponent<Engine::UILabel>();
            }
            Engine::GameObject* quit = Engine::GameObject::Create("Quit");
            quit->transform()->SetParent(console->transform());
            button = quit->AddComponent<Engine::UIButton>();
            console->SetActive(false);
        }
        Engine::LogCapture log;
        manager.DoString("error('boom at " PLOM_SOURCE_DIR "/x.lua')");
        EXPECT_FALSE(entry->enabled());
        EXPECT_NE(Engine::CrashReporter::Instance().RecentLog().back().find("boom"), std::string::npos);
        if (label != nullptr) {
            EXPECT_EQ(label->text().rfind("build version: ", 0), 0u);
            EXPECT_NE(label->text().find("boom at .../x.lua"), std::string::npos);
            EXPECT_EQ(Engine::Clipboard::GetText(), label->text());
        } else {
            EXPECT_EQ(Engine::Clipboard::GetText().empty(), !c.console);
            EXPECT_EQ(log.Contains(Engine::LogType::Error, "build version: "), c.console);
        }
        if (button != nullptr) {
            EXPECT_FALSE(Engine::Application::quitRequested());
            Engine::EventDelegate::Execute(button->onClick);
            EXPECT_TRUE(Engine::Application::quitRequested());
        }
    }
}

// The console text hides the build's own source folder behind "...".
TEST_F(LuaManagerTest, ConsoleTextHidesBuildPaths) {
    MakeEntry();
    MakeConsole()->SetActive(false);
    Engine::LogCapture log;
    manager.DisplayCrashToConsole(std::string("at ") + PLOM_SOURCE_DIR + "/src/x.lua:3");
    EXPECT_TRUE(log.Contains(".../src/x.lua:3"));
    EXPECT_FALSE(log.Contains(std::string(PLOM_SOURCE_DIR) + "/src"));
}

// Release builds, and development builds without an entry behaviour, report and end with -1.
TEST_F(LuaManagerTest, ReleaseCrashReportsAndExits) {
    struct Case {
        const char* name;
        const char* config;
        bool withEntry;
    };
    const Case cases[] = {
        {"release", R"({"development": false})", true},
        {"development without entry", R"({"development": true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config = GameCore::GameConfig(c.config);
        entry = nullptr;
        if (c.withEntry) {
            MakeEntry();
        }
        EXPECT_EXIT(
            {
                manager.DoString("error('fatal')");
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), "crash report: LuaException: Lua Crash");
    }
}

// Each poll runs one collection step until a cycle completes; a closed state ends the wait.
TEST_F(LuaManagerTest, WaitForLuaGarbageCollectStepsUntilACycleEnds) {
    manager.DoString("garbage = {} for i = 1, 20000 do garbage[i] = {i} end garbage = nil");
    GameCore::WaitForLuaGarbageCollect wait(&manager);
    int polls = 0;
    while (!wait.Poll() && polls < 100000) {
        ++polls;
    }
    EXPECT_TRUE(wait.isDone());
    EXPECT_TRUE(wait.Poll());

    GameCore::WaitForLuaGarbageCollect orphan(nullptr);
    EXPECT_TRUE(orphan.Poll());
}

// os.exit ends the process at once with the script's code.
TEST_F(LuaManagerTest, OsExitEndsTheProcessWithTheScriptsCode) {
    struct Case {
        const char* name;
        const char* chunk;
        int code;
    };
    const Case cases[] = {
        {"number", "os.exit(7)", 7},
        {"no code", "os.exit()", 0},
        {"true", "os.exit(true)", 0},
        {"false", "os.exit(false)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                manager.DoString(c.chunk);
                std::exit(99);
            },
            ::testing::ExitedWithCode(c.code), "");
    }
}
