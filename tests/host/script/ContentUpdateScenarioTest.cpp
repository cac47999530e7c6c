// A content update end to end, driven by the game's own Lua as it would run on a device: version 1
// of a package runs, the loopback server holds version 2's changed files and the update list
// plompack's diff wrote, the script fetches and installs them, restarts into version 2, and a fresh
// start finds version 2 first. The first run is a child process killed half-way through the large file.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HostSession.h"
#include "PackBuilder.h"
#include "PackageDiff.h"
#include "engine/crash/CrashReporter.h"
#include "engine/http/HttpClient.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/app/HostAssembly.h"
#include "host/files/Crypto.h"
#include "host/files/FileUtility.h"
#include "host/files/VirtualFileManager.h"
#include "host/net/DownloadManager.h"
#include "host/script/LuaManager.h"
#include "support/Md5.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"
#include "support/process/ResetProcess.h"
#include "support/http/LoopbackHttpServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* ChildVariable = "PLOM_CONTENT_UPDATE_CHILD";
// The large file stalls after this many bytes while the child runs.
constexpr std::uint64_t StallBytes = 65536;

using PlomTest::Md5;

std::string Updater(int version) {
    std::string text =
        PlomTest::TempDir::Read(fs::path(PLOM_SOURCE_DIR) / "tests/host/script/fixtures/updater.lua");
    const std::string marker = "local VERSION = 1";
    text.replace(text.find(marker), marker.size(), "local VERSION = " + std::to_string(version));
    return text;
}

std::string Bulk(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 167 + i / 509 + seed * 13) & 0xff);
    }
    return bytes;
}

using ScriptTest::HostSession;

// Version 1 and 2 of a small game, the update list between them, and a server holding version 2.
class ContentUpdateScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::map<std::string, std::string> tree = {
            {"file_layout.json",
             R"({"layout": [{"path": "res/ui", "category": "ui"}, {"path": "lua", "category": ""}]})"},
            {"config.json", R"({"development": true, "server": ")" + server.Url("/") + R"("})"},
            {"lua/main.lua", Updater(1)},
            {"res/ui/title.txt", "Chains, version 1"},
            {"res/ui/same.txt", "never changes"},
            {"res/ui/big.bin", Bulk(300000, 1)},
        };
        v1 = Build(tree, first);
        tree["lua/main.lua"] = Updater(2);
        tree["res/ui/title.txt"] = "Chains, version 2";
        tree["res/ui/big.bin"] = Bulk(320000, 2);
        v2 = Build(tree, second);

        diff = PlomPack::PackageDiff::Compare(v1, v2);
        server.AddFile("/update.json", diff.ToJson());
        auto serve = [&](const PlomPack::PackageDiff::File& file) {
            server.AddFile("/" + file.realPath,
                           PlomTest::TempDir::Read(fs::path(v2) / "assets" / file.realPath));
        };
        for (const auto& file : diff.files) {
            serve(file);
        }
        ASSERT_TRUE(diff.table && diff.fingerPrint);
        serve(*diff.table);
        serve(*diff.fingerPrint);
    }

    std::string Build(const std::map<std::string, std::string>& tree, PlomTest::PackageBuilder& builder) {
        for (const auto& [path, text] : tree) {
            builder.Add(path, text);
        }
        return builder.BuildFolder();
    }

    // The changed file with this virtual name.
    const PlomPack::PackageDiff::File& Changed(const std::string& virtualName) const {
        for (const auto& file : diff.files) {
            if (file.virtualName == virtualName) {
                return file;
            }
        }
        throw std::runtime_error("not in the update list: " + virtualName);
    }

    // Starts this test program again as the device's first run; it is killed by the caller.
    pid_t SpawnChild() const {
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=ContentUpdateScenarioTest.DISABLED_ChildRun";
        std::string variable = std::string(ChildVariable) + "=" + writable.Path().string() + "|" + v1;
        std::vector<char*> args = {self.data(), filter.data(),
                                   const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind(ChildVariable, 0) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back(variable.data());
        env.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args.data(), env.data()) != 0) {
            return -1;
        }
        return pid;
    }

    // A partial file of the large download in the temporary folder, once it holds the bytes sent.
    bool PartialArrived() const {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(writable.Path(), error)) {
            if (entry.is_regular_file(error) && entry.path().filename().string().size() == 64 &&
                entry.file_size(error) >= StallBytes) {
                return true;
            }
        }
        return false;
    }

    PlomTest::LoopbackHttpServer server;
    PlomTest::PackageBuilder first;
    PlomTest::PackageBuilder second;
    PlomTest::TempDir writable;
    std::string v1;
    std::string v2;
    PlomPack::PackageDiff diff;
};

}  // namespace

// The device's first run, started by ResumesAfterAKillThenRestartsIntoTheNewVersion: it runs the
// update until it is killed (bounded, should the kill never come).
TEST_F(ContentUpdateScenarioTest, DISABLED_ChildRun) {
    const char* value = std::getenv(ChildVariable);
    if (value == nullptr) {
        GTEST_SKIP() << "started by another test";
    }
    std::string text = value;
    std::size_t bar = text.find('|');
    HostSession session(text.substr(0, bar), text.substr(bar + 1));
    session.WaitUntil("updateState == 'restart'", std::chrono::seconds(20));
}

TEST_F(ContentUpdateScenarioTest, ResumesAfterAKillThenRestartsIntoTheNewVersion) {
    const PlomPack::PackageDiff::File& big = Changed("ui/big.bin");
    const std::string bigUrl = "/" + big.realPath;
    PlomTest::HttpBehaviour stall;
    stall.stallAfterBytes = StallBytes;
    stall.stallSeconds = 30;
    server.SetBehaviour(bigUrl, stall);

    // First run: killed once part of the large file is on disk.
    pid_t child = SpawnChild();
    ASSERT_GT(child, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!PartialArrived() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool arrived = PartialArrived();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(arrived) << "the child never wrote the first bytes of the large file";
    ASSERT_TRUE(WIFSIGNALED(status));
    const fs::path cache = writable.Path() / "Caches";
    EXPECT_FALSE(fs::exists(cache / big.realPath));
    EXPECT_FALSE(fs::exists(cache / "fingerprint.json"));

    // Second run: the same package again; the update resumes and restarts into version 2.
    server.SetBehaviour(bigUrl, {});
    server.ClearRequests();
    {
        HostSession session(writable.Path().string(), v1);
        ASSERT_EQ(session.Eval("version"), "1");
        ASSERT_TRUE(session.WaitUntil("version == 2 and updateState == 'current'"))
            << session.Eval("updateState");

        bool resumed = false;
        for (const auto& request : server.Requests()) {
            if (request.target == bigUrl &&
                request.Header("Range") == "bytes=" + std::to_string(StallBytes) + "-") {
                resumed = true;
            }
        }
        EXPECT_TRUE(resumed) << "no range request continued the partial file";
        for (const auto& file : diff.files) {
            SCOPED_TRACE(file.virtualName);
            EXPECT_EQ(Md5(PlomTest::TempDir::Read(cache / file.realPath)), file.md5);
        }
        EXPECT_EQ(PlomTest::TempDir::Read(cache / "fingerprint.json"),
                  PlomTest::TempDir::Read(fs::path(v2) / "assets/fingerprint.json"));
        EXPECT_EQ(session.Files().SearchFile("ui/title.txt"),
                  (cache / Changed("ui/title.txt").realPath).string());
    }

    // A fresh start reads the installed table: version 2 first, unchanged files from the package.
    server.ClearRequests();
    HostSession fresh(writable.Path().string(), v1);
    EXPECT_EQ(fresh.Eval("version"), "2");
    ASSERT_TRUE(fresh.WaitUntil("updateState == 'current'")) << fresh.Eval("updateState");
    struct Case {
        const char* virtualName;
        const char* text;  // "" for the large file
    };
    const Case cases[] = {
        {"ui/title.txt", "Chains, version 2"},
        {"ui/big.bin", ""},
        {"ui/same.txt", "never changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualName);
        std::string found = fresh.Files().SearchFile(c.virtualName);
        GameCore::Bytes read = GameCore::FileUtility::ReadBytesFromFile(found);
        std::string bytes(read.begin(), read.end());
        if (*c.text != '\0') {
            EXPECT_EQ(bytes, c.text);
        } else {
            EXPECT_EQ(Md5(bytes), Md5(Bulk(320000, 2))) << found << ", " << bytes.size() << " bytes";
        }
    }
    EXPECT_EQ(fresh.Files().SearchFile("ui/same.txt").rfind(cache.string(), 0), std::string::npos);
    EXPECT_EQ(server.RequestCount(bigUrl), 0u);
}

// An update list naming a path outside the cache is refused before anything is fetched.
TEST_F(ContentUpdateScenarioTest, RefusesPathsOutsideTheCache) {
    PlomPack::PackageDiff tampered = diff;
    tampered.files.front().realPath = "res/../../escape.txt";
    server.AddFile("/update.json", tampered.ToJson());
    server.AddFile("/res/../../escape.txt", "outside");
    HostSession session(writable.Path().string(), v1);
    ASSERT_TRUE(session.WaitUntil("updateState:find('failed') ~= nil"));
    EXPECT_EQ(session.Eval("updateState"), "failed: refused path res/../../escape.txt");
    EXPECT_FALSE(fs::exists(writable.Path() / "escape.txt"));
    EXPECT_EQ(server.Requests().size(), 1u);  // the list only
}
