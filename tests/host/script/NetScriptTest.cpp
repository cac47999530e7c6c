/*
 * Tests the download API as Lua sees it, against a local HTTP server and a temporary folder. The
 * fixture hands the server address and folder to scripts as globals. Scripts start downloads and
 * record callbacks in globals; C++ then pumps frames until a Lua condition holds and compares
 * those globals, the files on disk and the server's request counts. Transfers on the shared
 * manager progress through the RunUntil helper, while a manager a script creates must be updated
 * separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/scene/Scene.h"
#include "host/files/ZipFileHelper.h"
#include "host/net/NetFixture.h"
#include "host/script/LuaManager.h"

namespace {

using NetTest::Md5;
using NetTest::Pattern;

// The whole scripting API over a loopback server; frames pump the client, then run the scheduler.
class NetScriptTest : public NetTest::NetFixture {
protected:
    // The base fixture goes first because the globals below take their values from its folder and
    // server. The fresh download manager keeps settings changed by one test, such as a timeout of
    // 7, out of the next.
    void SetUp() override {
        NetFixture::SetUp();
        Engine::Scene::Reset();
        GameCore::Net::DownloadManager::ResetInstance();
        manager.Init(nullptr);
        Lua().SetGlobal("folder", folder.Path().string());
        Lua().SetGlobal("base", server.Url(""));
    }
    void TearDown() override {
        NetFixture::TearDown();
        Engine::Scene::Reset();
        GameCore::ZipFileHelper::ResetInstance();
    }

    Engine::LuaState& Lua() { return *manager.MainLuaState(); }
    std::string Run(const std::string& chunk) { return manager.DoString(chunk).As<std::string>("<nil>"); }
    // Each step updates only the shared DownloadManager. The condition must be a Lua expression,
    // since it is pasted into a tostring call, and it has to give exactly true: a merely truthy
    // value such as a number never ends the wait.
    bool RunUntil(const std::string& condition) {
        return RunFrames([] { GameCore::Net::DownloadManager::Instance().Update(); },
                         [&] { return Run("return tostring(" + condition + ")") == "true"; });
    }
    std::string File(const std::string& name) const { return PlomTest::TempDir::Read(folder / name); }

    GameCore::LuaManager manager;
};

}  // namespace

// The download classes drop their namespace; the singleton is one script value with the defaults.
TEST_F(NetScriptTest, NamesAndSurface) {
    struct Case {
        const char* name;
        const char* expression;
        const char* expected;
    };
    // Order matters, because the cases share one manager: the stall default of 10 must be read
    // before the settings case changes it to 3.5.
    const Case cases[] = {
        {"manager", "type(DownloadManager)", "table"},
        {"task", "type(DownloadTask)", "table"},
        {"holder", "type(MultiDownloadTaskHolder)", "table"},
        {"certificate handler", "type(IgnoreCertificateHandler())", "userdata"},
        {"no namespaced form", "type(GameCore.Net)", "nil"},
        {"one singleton", "tostring(DownloadManager.Instance == DownloadManager.Instance)", "true"},
        {"stall default", "DownloadManager.Instance.StackTimeOut", "10"},
        {"settings",
         "local m = DownloadManager.Instance m.Timeout = 7 m.MaxRetryTime = 2 m.StackTimeOut = 3.5 "
         "return m.Timeout .. ' ' .. m.MaxRetryTime .. ' ' .. m.StackTimeOut",
         "7 2 3.5"},
        {"idle",
         "tostring(DownloadManager.Instance.IsDownloading) .. ' ' .. "
         "DownloadManager.Instance:GetDownloadProgress()",
         "false 1"},
        {"own manager", "DownloadManager(2, 1024):GetTotalBytes()", "0"},
        {"unlisted manager member", "tostring(DownloadManager.Instance.QueuedCount)", "nil"},
        {"unlisted task member", "tostring(DownloadTask('u', 'p', nil, 1).GetFileStartIndex)", "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chunk = c.expression;
        // A case that begins with "local" is a whole chunk with its own return; the others are
        // bare expressions and get one put in front.
        if (chunk.rfind("local", 0) != 0) {
            chunk = "return " + chunk;
        }
        EXPECT_EQ(Run(chunk), c.expected);
    }
    // Reading an unlisted member gives nil quietly, so the log must hold no error line either.
    EXPECT_TRUE(log.Texts(Engine::LogType::Error).empty());
}

// A single download from a script reaches its callbacks with the status; an existing file
// answers at once with 200 and nil and -1; a failure reports the status and text.
TEST_F(NetScriptTest, SingleDownloadCallbacks) {
    std::string body = Pattern(3000);
    server.AddFile("/a.bin", body);
    PlomTest::HttpBehaviour missing;
    missing.status = 404;
    server.AddFile("/gone.bin", "", missing);
    // Four bytes, matching the size of 4 passed below with no digest, so this file counts as
    // already downloaded.
    folder.Write("present.bin", "here");
    Lua().SetGlobal("digest", Md5(body));

    // The variable first is taken right after the first call. Its value of 1 proves that the
    // callback for an existing file runs inside Download, before any frame.
    Run(R"(
        calls = {}
        local m = DownloadManager.Instance
        local function ok(tag) return function(code, data) calls[#calls + 1] = tag .. ' ok ' .. code end end
        local function failed(tag) return function(code, err) calls[#calls + 1] = tag .. ' failed ' .. code end end
        present = m:Download(base .. '/a.bin', folder .. '/present.bin', nil, 4, ok('present'), failed('present'))
        first = #calls
        id = m:Download(base .. '/a.bin', folder .. '/a.bin', digest, 3000, ok('a'), failed('a'))
        m:Download(base .. '/gone.bin', folder .. '/gone.bin', nil, 0, ok('gone'), failed('gone'))
    )");
    EXPECT_EQ(Run("return present .. ' ' .. first .. ' ' .. calls[1]"), "-1 1 present ok 200");
    // The total is a.bin's 3000 alone: the file already present adds none of its 4 bytes, and
    // gone.bin was declared with size 0.
    EXPECT_EQ(Run("return tostring(id >= 0) .. ' ' .. DownloadManager.Instance:GetTotalBytes()"),
              "true 3000");
    ASSERT_TRUE(RunUntil("#calls == 3 and not DownloadManager.Instance.IsDownloading"));
    // The two transfers may finish in either order, so the calls are sorted before they are
    // compared.
    EXPECT_EQ(Run("table.sort(calls) return table.concat(calls, ', ')"),
              "a ok 200, gone failed 404, present ok 200");
    EXPECT_EQ(File("a.bin"), body);
    EXPECT_EQ(Run("return DownloadManager.Instance:GetTotalDownloadedBytes()"), "3000");
}

// A batch from Lua arrays: per-file and all-done callbacks, counts and progress; the first
// failure stops the files not yet started and the all-done callback never comes.
TEST_F(NetScriptTest, BatchDownloadFromTables) {
    // Each file has its own length and pattern seed, giving 1000, 1100 and 1200 bytes, 3300
    // together. Content saved under the wrong name would not match its digest.
    for (int i = 0; i < 3; ++i) {
        server.AddFile("/b" + std::to_string(i),
                       Pattern(1000 + 100 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
    }
    Lua().SetGlobal("d0", Md5(Pattern(1000, 0)));
    Lua().SetGlobal("d1", Md5(Pattern(1100, 1)));
    Lua().SetGlobal("d2", Md5(Pattern(1200, 2)));
    Run(R"(
        singles, all = 0, 0
        holder = DownloadManager.Instance:BatchDownload(
            {base .. '/b0', base .. '/b1', base .. '/b2'},
            {folder .. '/b0', folder .. '/b1', folder .. '/b2'},
            {d0, d1, d2}, {1000, 1100, 1200},
            function(code) singles = singles + 1 end,
            function(code, data) all = all + 1 allCode = code end,
            function(code, err) failure = err end)
        before = holder.Count .. ' ' .. holder.DownloadedCount .. ' ' .. holder:GetTotalBytes()
    )");
    EXPECT_EQ(Run("return before"), "3 0 3300");
    ASSERT_TRUE(RunUntil("all == 1"));
    // Read in order: three per-file calls, final status 200, three files done, progress 1, all
    // 3300 bytes, and a failure variable that was never set.
    EXPECT_EQ(Run("return singles .. ' ' .. allCode .. ' ' .. holder.DownloadedCount .. ' ' .. "
                  "holder:GetProgress() .. ' ' .. holder:GetDownloadedBytes() .. ' ' .. tostring(failure)"),
              "3 200 3 1 3300 nil");
    EXPECT_EQ(File("b2"), Pattern(1200, 2));

    // One slot, so the third file waits while the second fails.
    PlomTest::HttpBehaviour broken;
    broken.status = 500;
    server.AddFile("/bad", "", broken);
    std::filesystem::create_directories(folder / "temp");
    // The first batch already fetched /b1. Without clearing, its request would be counted in the
    // final check that the third file was never asked for.
    server.ClearRequests();
    // The manager is also stored in a global so that later chunks can update it. Assigning a pair
    // to the callback slot edits its list: '+=' adds a function and '-=' removes one addition.
    // Here one logging function and two additions of again, less one, leave two calls per failure.
    // The progress line compares two readings because only a value that is not a number differs
    // from itself.
    Run(R"(
        local own = DownloadManager(1, 4096)
        own:SetTempDownloadRoot(folder .. '/temp')
        ownManager = own
        failures, all2 = {}, 0
        local h = MultiDownloadTaskHolder(own, {base .. '/b0', base .. '/bad', base .. '/b1'},
            {folder .. '/c0', folder .. '/c1', folder .. '/c2'}, nil, nil)
        local function again() failures[#failures + 1] = 'again' end
        h.onNetworkError = {'+=', function(code, err) failures[#failures + 1] = code .. ' ' .. err end}
        h.onNetworkError = {'+=', again}
        h.onNetworkError = {'+=', again}
        h.onNetworkError = {'-=', again}
        h.onAllTaskComplete = function() all2 = all2 + 1 end
        progress = tostring(h:GetProgress() ~= h:GetProgress())
    )");
    EXPECT_EQ(Run("return progress"), "true");  // no sizes: not a number
    // RunUntil would pump the shared manager, not this one, so the frame step is spelled out.
    // Waiting for the manager to go idle as well gives a wrongly started third file time to show
    // up in the request count.
    ASSERT_TRUE(RunFrames(
        [&] { Run("ownManager:Update()"); },
        [&] { return Run("return tostring(#failures == 2 and not ownManager.IsDownloading)") == "true"; }));
    // The slot kept both functions added and lost one of the two additions of "again".
    EXPECT_EQ(Run("return failures[1]:sub(1, 3) .. ' ' .. failures[2] .. ' ' .. #failures .. ' ' .. all2"),
              "500 again 2 0");
    EXPECT_EQ(server.RequestCount("/b1"), 0u);
}

// What scripts pass wrongly ends as a Lua error or nil with an error line, never in the host.
TEST_F(NetScriptTest, BadArguments) {
    struct Case {
        const char* name;
        const char* call;
        const char* expected;  // part of the error
    };
    // Each call is pasted after a return, so it must be an expression. That is why the assignment
    // to a read-only member is wrapped in a function that is called at once.
    const Case cases[] = {
        {"entry of the wrong type", "m:BatchDownload({'a', true}, {'x', 'y'}, nil, nil, nil, nil, nil)",
         "entry 2 is boolean"},
        {"array that is a string", "m:BatchDownload('a', {'x'}, nil, nil, nil, nil, nil)", "table"},
        {"callback that is a number", "m:BatchDownload({'u'}, {'p'}, nil, nil, nil, 5, nil)",
         "expect valid Delegate"},
        {"overload by types", "m:Download('u', folder .. '/n', nil, 1, 5, nil)", "no overload"},
        {"negative size", "DownloadTask('u', 'p', nil, -1)", "out of range"},
        {"callback slots are write-only", "MultiDownloadTaskHolder(m, {}, {}, nil, nil).onNetworkError",
         "write-only"},
        {"read-only state", "(function() m.IsDownloading = true end)()", "read-only"},
    };
    Run("m = DownloadManager.Instance");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that unexpectedly succeeds yields "no error", which contains none of the expected
        // parts and so fails the check.
        std::string message = Run(std::string("local ok, e = pcall(function() return ") + c.call +
                                  " end) return ok and 'no error' or tostring(e)");
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    // Capture starts after the loop, so the single expected error line can only belong to the next
    // call.
    Engine::LogCapture capture;
    // Two addresses against one path is a mismatch of lengths: the call returns nil and logs,
    // where the cases above raise a Lua error.
    EXPECT_EQ(Run("return tostring(m:BatchDownload({'a', 'b'}, {'x'}, nil, nil, nil, nil, nil))"), "nil");
    EXPECT_EQ(capture.Texts(Engine::LogType::Error).size(), 1u);
    // A total of zero shows that none of the rejected calls left a task in the shared manager.
    EXPECT_EQ(Run("return m:GetTotalBytes()"), "0");
}

// A task a script builds: fields read and write, nil clears the digest, and the manager runs it
// as given; a running download stopped by id reports the suspension.
TEST_F(NetScriptTest, PreparedTaskAndStop) {
    std::string body = Pattern(2000, 3);
    server.AddFile("/t.bin", body);
    PlomTest::HttpBehaviour slow;
    // Stalling for 5 seconds after 100 of 200000 bytes keeps the transfer open, with some data
    // received, while the script stops it.
    slow.stallAfterBytes = 100;
    slow.stallSeconds = 5;
    server.AddFile("/slow.bin", Pattern(200000), slow);
    Lua().SetGlobal("digest", Md5(body));
    // The task starts with a digest that cannot match, which is cleared and then replaced by the
    // real one before the manager receives it. In the raw string the backslash reaches Lua intact,
    // so the buffer is 512 zero bytes.
    Run(R"(
        task = DownloadTask(base .. '/t.bin', folder .. '/t.bin', 'ffff', 2000)
        fields = tostring(task.md5CheckCode) .. ' ' .. tostring(task.temppath) .. ' ' .. task:GetTotalBytes()
        task.md5CheckCode = nil
        cleared = tostring(task.md5CheckCode)
        task.md5CheckCode = digest
        task.temppath = folder .. '/t.part'
        task:SetAllocBuffer(string.rep('\0', 512))
        DownloadManager.Instance:Download(task)
        stopped = {}
        slowId = DownloadManager.Instance:Download(base .. '/slow.bin', folder .. '/slow.bin', nil, 200000,
            nil, function(code, err) stopped[#stopped + 1] = code .. ' ' .. err end)
    )");
    EXPECT_EQ(Run("return fields .. ' ' .. cleared"), "ffff nil 2000 nil");
    // The nil test comes first because the lookup finds nothing until the task is running, and
    // calling a method on nil would be a Lua error. Requiring received bytes makes the stop hit a
    // transfer in progress.
    ASSERT_TRUE(
        RunUntil("DownloadManager.Instance:GetDownloadingTaskById(slowId) ~= nil and "
                 "DownloadManager.Instance:GetDownloadingTaskById(slowId):GetDownloadedBytes() > 0"));
    Run("DownloadManager.Instance:StopDownload(slowId)");
    // No frame runs between the stop and this check, so the callback must have been called from
    // within StopDownload. Its code is 0, not an HTTP status.
    EXPECT_EQ(Run("return stopped[1]"), "0 Request Suspended");
    // Stopping one download must not disturb the other: t.bin may still be in transfer and has to
    // finish, leaving no temporary file behind.
    ASSERT_TRUE(RunUntil("not DownloadManager.Instance.IsDownloading"));
    EXPECT_EQ(File("t.bin"), body);
    EXPECT_FALSE(std::filesystem::exists(folder / "t.part"));
}
