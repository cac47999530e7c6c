#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Application.h"
#include "engine/scene/Player.h"
#include "engine/tween/TweenManager.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/core/TaskPool.h"
#include "host/files/VirtualFileManager.h"
#include "host/script/LuaManager.h"
#include "support/TempDir.h"
#include "support/java/RecordingJavaScope.h"
#include "support/lua/ScriptHostFixture.h"

namespace {

using GameEngineTest = PlomTest::ScriptHostFixture;

GameCore::GameEngine& TheEngine() {
    return GameCore::GameEngine::Instance();
}

std::string Eval(const std::string& chunk) {
    return TheEngine().LuaManager()->DoString(chunk).As<std::string>("<nil>");
}

// Records every frame call with its argument count, so tests read what the host called.
constexpr const char* RecordingMain = R"(
calls = {}
local function note(name, ...) calls[#calls + 1] = name .. select('#', ...) end
function update(dt, udt) note('u', dt, udt) lastDelta = dt end
function lateUpdate(...) note('l', ...) end
function fixedUpdate(dt, udt) note('f', dt, udt) end
)";

}  // namespace

// Start-up runs main.lua in the state handed to the Java bridge and the native start, then every
// frame calls update with two numbers, lateUpdate with none and fixedUpdate on fixed steps.
TEST_F(GameEngineTest, StartsAndCallsTheFrameFunctions) {
    UsePackage({{"lua/main.lua", RecordingMain}});
    GameMain* main = Boot();
    ASSERT_TRUE(main->Initialized());
    EXPECT_EQ(JavaHost().LuaStatePeer(),
              reinterpret_cast<std::intptr_t>(TheEngine().LuaManager()->MainLuaStateHandle()));
    EXPECT_EQ(TheEngine().Language(), "zh_CN");
    EXPECT_EQ(TheEngine().Resolution(), "");
    ASSERT_NE(TheEngine().MainTaskPool(), nullptr);
    EXPECT_EQ(TheEngine().MainTaskPool()->MaxCountOfRunningTask(), 4);
    EXPECT_EQ(TheEngine().FileManager()->WritablePath(), WritablePath());

    Frames(2);
    std::string calls = Eval("return table.concat(calls, ' ')");
    EXPECT_NE(calls.find("u2 l0"), std::string::npos) << calls;
    EXPECT_NE(calls.find("f2"), std::string::npos) << calls;
    EXPECT_EQ(Eval("return tostring(lastDelta > 0)"), "true");
}

// Missing frame globals, or ones that are not functions, are skipped without an error.
TEST_F(GameEngineTest, OptionalFrameGlobals) {
    struct Case {
        const char* name;
        const char* main;
        bool update;
        bool late;
        bool fixed;
    };
    const Case cases[] = {
        {"update only", "n = 0 function update(a, b) n = n + 1 end", true, false, false},
        {"fixed as a table", "function update() end function lateUpdate() end fixedUpdate = {}", true, true,
         false},
        {"none", "x = 1", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UsePackage({{"lua/main.lua", c.main}});
        GameMain* main = Boot();
        Engine::LogCapture log;
        Frames(3);
        EXPECT_EQ(main->HasUpdate(), c.update);
        EXPECT_EQ(main->HasLateUpdate(), c.late);
        EXPECT_EQ(main->HasFixedUpdate(), c.fixed);
        EXPECT_TRUE(log.Texts(Engine::LogType::Error).empty());
        EXPECT_TRUE(main->enabled());
    }
}

// A restart runs main.lua again in a fresh state: old globals are gone, the managers stay.
TEST_F(GameEngineTest, RestartGameDropsOldGlobals) {
    UsePackage({{"lua/main.lua", "starts = (starts or 0) + 1 function update() end"}});
    Boot();
    Frames(1);
    Eval("leftover = 'old'");
    GameCore::VirtualFileManager* files = TheEngine().FileManager();
    GameCore::LuaManager* before = TheEngine().LuaManager();

    TheEngine().RestartGame();
    EXPECT_NE(TheEngine().LuaManager(), before);
    EXPECT_EQ(TheEngine().FileManager(), files);
    EXPECT_EQ(Eval("return tostring(leftover)"), "nil");
    EXPECT_EQ(Eval("return tostring(starts)"), "1");
    EXPECT_EQ(JavaHost().LuaStatePeer(),
              reinterpret_cast<std::intptr_t>(TheEngine().LuaManager()->MainLuaStateHandle()));
    Frames(2);
}

// A script may restart the game from inside its own update; the old state outlives that call.
// The engine's originResolution survives the restart, so it marks that one was done.
TEST_F(GameEngineTest, RestartFromAScript) {
    UsePackage(
        {{"lua/main.lua",
          "local engine = GameCore.GameEngine.Instance frames = 0 "
          "function update() frames = frames + 1 if frames == 2 and engine.originResolution.x ~= 1 then "
          "engine.originResolution = {x = 1, y = 1} engine:RestartGame() end end"}});
    Boot();
    Frames(5);
    EXPECT_EQ(Eval("return tostring(frames)"), "3");
    EXPECT_EQ(TheEngine().originResolution.x, 1.0f);
}

// Each state makes a looping tween calling back into it and adds a focus handler; the old state
// restarts the game from its tween callback (mode "inside") and may go on making more ("after").
std::string RetiringMain(const char* mode) {
    return std::string("MODE = ") + mode + R"(
local engine = GameCore.GameEngine.Instance
steps = 0
local box = {v = 0}
local function loop()
  return Engine.TweenManager.To(function() return box.v end, function(v) box.v = v end, 1, 0.05):SetLoops(-1)
end
loop():OnStepComplete(function()
  steps = steps + 1
  if MODE and steps == 2 and engine.originResolution.x ~= 1 then
    engine.originResolution = {x = 1, y = 1}
    engine:RestartGame()
    if MODE == 'after' then
      loop():OnUpdate(function() steps = steps + 1 end)
      engine.onApplicationFocus = {'+=', function() end}
    end
  end
end)
engine.onApplicationFocus = {'+=', function(f) focused = f end}
function update() end
)";
}

// A restart retires the old state: its tweens die and its functions leave the engine's callback
// slots, so nothing calls into a closed state afterwards.
TEST_F(GameEngineTest, RestartRetiresWhatTheOldStateMade) {
    struct Case {
        const char* name;
        const char* mode;
    };
    const Case cases[] = {
        {"restart by the host", "nil"},
        {"restart from the old state's tween", "'inside'"},
        {"old script goes on after the restart", "'after'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UsePackage({{"lua/main.lua", RetiringMain(c.mode)}});
        Boot();
        Frames(20);
        if (std::string(c.mode) == "nil") {
            EXPECT_EQ(Engine::TweenManager::Instance().TotalActiveTweens(), 1);
            TheEngine().RestartGame();
        }
        Engine::LogCapture log;
        Frames(20);
        EXPECT_EQ(TheEngine().originResolution.x == 1.0f, std::string(c.mode) != "nil");
        EXPECT_EQ(Engine::TweenManager::Instance().TotalActiveTweens(), 1);
        EXPECT_EQ(TheEngine().onApplicationFocus.Count(), 1u);
        EXPECT_EQ(Eval("return tostring(steps > 0)"), "true");
        EXPECT_TRUE(log.Texts(Engine::LogType::Error).empty()) << log.Texts(Engine::LogType::Error)[0];
        player->SetFocused(false);
        Frames(1);
        EXPECT_EQ(Eval("return tostring(focused)"), "false");
        Engine::TweenManager::Instance().Reset();
    }
}

// After a resume, the second late update calls forcePause() once; a pause alone calls nothing.
TEST_F(GameEngineTest, ResumeCounterForcesOnePause) {
    UsePackage({{"lua/main.lua", "function update() end"}});
    GameMain* main = Boot();
    EXPECT_EQ(main->WaitResume(), GameMain::WaitResumeIdle);
    player->SetPaused(true);
    Frames(3);
    EXPECT_EQ(JavaHost().ForcePauseCount(), 0);

    Engine::LogCapture log;
    player->SetPaused(false);
    EXPECT_TRUE(log.Contains("on application resume"));
    EXPECT_TRUE(log.Contains("Set Wait Resume success"));
    EXPECT_EQ(main->WaitResume(), 0);
    Frames(1);
    EXPECT_EQ(JavaHost().ForcePauseCount(), 0);
    Frames(1);
    EXPECT_EQ(JavaHost().ForcePauseCount(), 1);
    EXPECT_TRUE(log.Contains("call force pause"));
    Frames(3);
    EXPECT_EQ(JavaHost().ForcePauseCount(), 1);
    EXPECT_EQ(main->WaitResume(), GameMain::WaitResumeIdle);
}

// Scripts set the life-cycle callbacks through the delegate bridge; the host calls them.
TEST_F(GameEngineTest, LifeCycleCallbacksReachScripts) {
    UsePackage({{"lua/main.lua", R"(
events = {}
local engine = GameCore.GameEngine.Instance
local function pause(p) events[#events + 1] = 'pause:' .. tostring(p) end
engine.onApplicationPause = pause
engine.onApplicationPause = {'+=', pause}
engine.onApplicationPause = {'-=', pause}
engine.onApplicationFocus = function(f) events[#events + 1] = 'focus:' .. tostring(f) end
engine.onApplicationQuit = function() events[#events + 1] = 'quit' end
)"}});
    Boot();
    Frames(1);
    player->SetPaused(true);
    player->SetFocused(false);
    TheEngine().OnApplicationQuit();
    EXPECT_EQ(Eval("return table.concat(events, ' ')"), "pause:true focus:false quit");
}

// The engine's script surface: listed members are there, the managers come back as objects.
TEST_F(GameEngineTest, ScriptSurfaceOfTheEngine) {
    UsePackage({{"lua/main.lua", "engine = GameCore.GameEngine.Instance"}});
    Boot();
    EXPECT_EQ(Eval("return engine.Language .. '|' .. engine.Resolution .. '|' .. "
                   "tostring(engine.AssetManager == engine.AssetManager and engine.AssetManager ~= nil)"),
              "zh_CN||true");
    EXPECT_EQ(Eval("return tostring(engine.GameConfig.Development) .. ' ' .. engine.GameConfig.CiUrl"),
              "true http://127.0.0.1/ci");
    EXPECT_EQ(Eval("return tostring(engine.FileManager.WritablePath == '" + WritablePath() + "')"), "true");
    EXPECT_EQ(Eval("return tostring(engine.FileManager:SearchFile('main.lua') ~= '')"), "false");
    EXPECT_EQ(Eval("return tostring(engine.FileManager:SearchFile('x64/main.lua') ~= '' or "
                   "engine.FileManager:SearchFile('x86/main.lua') ~= '')"),
              "true");
    EXPECT_EQ(Eval("return tostring(engine.Behaviour ~= nil and engine.LuaManager ~= nil and "
                   "engine.MainTaskPool ~= nil)"),
              "true");
    EXPECT_EQ(Eval("local o = engine.originResolution return tostring(o.x > 0 and o.y > 0)"), "true");
    EXPECT_EQ(Eval("local ok = pcall(function() return engine.onApplicationQuit end) return tostring(ok)"),
              "false");
    EXPECT_EQ(Eval("engine:GarbageCollect() return 'ok'"), "ok");
}

// Script errors in development builds freeze the entry: no more frame calls, the engine stops.
TEST_F(GameEngineTest, DevelopmentErrorsFreezeTheFrameCalls) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
    };
    const Case cases[] = {
        {"in update",
         {{"lua/main.lua",
           "n = 0 function update() n = n + 1 if n == 2 then error('update failed') end end"}}},
        {"in a required module",
         {{"lua/main.lua", "n = 0 function update() n = n + 1 if n == 2 then require('broken') end end"},
          {"lua/broken.lua", "error('module failed')"}}},
        {"in a delegate",
         {{"lua/main.lua",
           "n = 0 function update() n = n + 1 end "
           "GameCore.GameEngine.Instance.onApplicationFocus = function() n = n + 1 error('delegate failed') "
           "end"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UsePackage(c.files);
        GameMain* main = Boot();
        Frames(1);
        player->SetFocused(false);
        Frames(4);
        EXPECT_FALSE(main->enabled());
        EXPECT_EQ(Eval("return tostring(n)"), "2");
    }
}

// Removes the stored main.lua of the mounted package, leaving its file table as it was.
void DeleteStoredMain() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Engine::NativeLibrary::PackagePath())) {
        std::string parent = entry.path().parent_path().filename().string();
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("main.") &&
            (parent == "x64" || parent == "x86")) {
            std::filesystem::remove(entry.path());
        }
    }
}

struct EntryFailureCase {
    const char* name;
    std::map<std::string, std::string> files;
    bool deleteStored;
    const char* logged;  // part of the error line
};

// A main.lua that is missing (from the table or the disk) or does not compile is never silent: a
// development build logs it and freezes, a release build reports the crash and ends with -1.
TEST_F(GameEngineTest, BrokenEntryScriptTakesTheCrashPath) {
    const EntryFailureCase cases[] = {
        {"missing from the table", {{"lua/other.lua", "function update() end"}}, false,
         "main.lua is missing from the file table or the disk"},
        {"missing on the disk", {{"lua/main.lua", "function update() end"}}, true,
         "main.lua is missing from the file table or the disk"},
        {"does not compile", {{"lua/main.lua", "function update(\n"}}, false, "[string \"main.lua\"]:"},
    };
    for (const EntryFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UsePackage(c.files);
        if (c.deleteStored) {
            DeleteStoredMain();
        }
        Engine::LogCapture log;
        GameMain* main = Boot();
        Frames(2);
        EXPECT_FALSE(main->enabled());
        std::vector<std::string> errors = log.Texts(Engine::LogType::Error);
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& line) { return line.find(c.logged) != std::string::npos; }));

        TearDown();
        SetUp();
        std::map<std::string, std::string> release = c.files;
        release["config.json"] = R"({"development": false})";
        UsePackage(release);
        if (c.deleteStored) {
            DeleteStoredMain();
        }
        EXPECT_EXIT(
            {
                Boot();
                Frames(1);
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), "crash report: LuaException: Lua Crash");
    }
}

// The command line's choice overrides the package: a release run of a development package ends
// with -1 on the first script error, a development run of a release package freezes instead.
TEST_F(GameEngineTest, DevelopmentOverride) {
    UsePackage({{"lua/main.lua", "function update() error('update failed') end"},
                {"config.json", R"({"development": true})"}});
    EXPECT_EXIT(
        {
            TheEngine().SetDevelopmentOverride(false);
            Boot();
            Frames(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "crash report: LuaException: Lua Crash");

    TearDown();
    SetUp();
    UsePackage({{"lua/main.lua", "function update() error('update failed') end"},
                {"config.json", R"({"development": false})"}});
    TheEngine().SetDevelopmentOverride(true);
    GameMain* main = Boot();
    Frames(2);
    EXPECT_FALSE(main->enabled());
}

// Without a loadable file table start-up stops before main.lua, with an error line.
TEST_F(GameEngineTest, StartupStopsWithoutAFileTable) {
    Engine::LogCapture log;
    GameMain* main = Boot();
    EXPECT_FALSE(main->Initialized());
    EXPECT_FALSE(main->HasUpdate());
    EXPECT_TRUE(
        log.Contains(Engine::LogType::Error, "GameEngine::Init: the file manager cannot load its table"));
    Frames(2);
}

// A script that runs start-up again from its own update does not pull its state or the managers
// it holds from under itself.
TEST_F(GameEngineTest, SecondInitFromAScript) {
    UsePackage({{"lua/main.lua",
                 "local engine = GameCore.GameEngine.Instance n = 0 "
                 "function update() n = n + 1 if n == 2 then local files = engine.FileManager "
                 "engine:Init(engine.Behaviour, nil) again = files.WritablePath end end"}});
    Boot();
    GameCore::LuaManager* first = TheEngine().LuaManager();
    Frames(3);
    EXPECT_NE(TheEngine().LuaManager(), first);
    Frames(1);
}

// Start-up speaks to the Java host in its fixed order, and asks it about the automation agent only
// when the configuration does not already enable it.
TEST_F(GameEngineTest, JavaCallsOfStartup) {
    struct Case {
        const char* name;
        const char* config;
        bool asksMetaInfo;
    };
    const Case cases[] = {
        {"agent off in the configuration", R"({"enable_poco": false})", true},
        {"agent on in the configuration", R"({"enable_poco": true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UsePackage({{"lua/main.lua", "function update() end"}, {"config.json", c.config}});
        PlomTest::RecordingJavaScope java;
        java.Host().Answer("com.zarvoxa.android.QvContext", "getWritablePath",
                           Engine::JavaValue(WritablePath()));
        java.Host().Answer("com.zarvoxa.mxp.android.MxpMetaInfo", "getInstance",
                           Engine::JavaValue(java.Host().MakeObject("com.zarvoxa.mxp.android.MxpMetaInfo")));
        GameMain* main = Boot();
        ASSERT_TRUE(main->Initialized());

        std::vector<std::string> calls = java.Calls();
        auto position = [&calls](const std::string& part) {
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].find(part) != std::string::npos) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };
        EXPECT_EQ(position("getApkCommentSubPlatform") >= 0, c.asksMetaInfo);
        const char* order[] = {"android.os.Looper.myLooper",  "QvContext.setMainLooper",
                               "QvContext.getWritablePath",   "QvContext.initNativeAndroidContext",
                               "LuaHelper.clearLuaStateList", "luajava.CPtr",
                               "LuaHelper.setLuaState"};
        int last = -1;
        for (const char* call : order) {
            SCOPED_TRACE(call);
            int at = position(call);
            EXPECT_GT(at, last);
            last = at;
        }
        TearDown();
        SetUp();
    }
}

// Partial downloads live in this game's writable folder, not in a folder every instance and user
// shares, and the scripts' DeleteAppData reaches the persistent data folder of the real host.
TEST_F(GameEngineTest, StartUpWiresTheTemporaryAndPersistentFolders) {
    UsePackage({{"lua/main.lua", "x = 1"}});
    PlomTest::TempDir appData;
    appData.Write("data/save.bin", "save");
    std::string previous = Engine::Application::persistentDataPath();
    Engine::Application::SetPersistentDataPath(appData / "data");
    Boot();
    EXPECT_EQ(TheEngine().FileManager()->TempPath(), WritablePath() + "/Temp");
    Eval("GameCore.FileUtility.DeleteAppData() return ''");
    EXPECT_FALSE(std::filesystem::exists(appData / "data"));
    Engine::Application::SetPersistentDataPath(previous);
}
