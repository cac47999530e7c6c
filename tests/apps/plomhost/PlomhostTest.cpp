#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "HostOptions.h"
#include "engine/render/ImageCodec.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built binary as a child process with its output in files and its writable folder in a
// temporary one.
Outcome RunHost(const std::string& arguments) {
    PlomTest::TempDir dir;
    const std::string out = dir / "out.txt";
    const std::string err = dir / "err.txt";
    const std::string command = std::string("'") + PLOMHOST_PATH + "' " + arguments + " --data-dir '" +
                                (dir / "data") + "' >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = PlomTest::TempDir::Read(out);
    outcome.err = PlomTest::TempDir::Read(err);
    return outcome;
}

// A package built from script sources, as a folder and as a zip.
struct Package {
    Package(std::initializer_list<std::pair<const std::string, std::string>> sources,
            const char* key = nullptr) {
        std::map<std::string, std::string> files(sources);
        files.try_emplace("file_layout.json", R"({"layout": [{"path": "lua", "category": ""}]})");
        files.try_emplace("config.json", R"({"development": false})");
        for (const auto& [name, text] : files) {
            builder.Add(name, text);
        }
        // plompack reads the key from the setting; the host under test must not inherit it.
        builder.Encrypted(key != nullptr);
        if (key != nullptr) {
            setenv("PLOM_AES_KEY", key, 1);
        }
        folder = builder.BuildFolder();
        zip = builder.BuildZip();
        unsetenv("PLOM_AES_KEY");
    }
    std::string Folder() const { return "'" + folder + "'"; }
    std::string Zip() const { return "'" + zip + "'"; }

    PlomTest::PackageBuilder builder;
    std::string folder;
    std::string zip;
};

constexpr int crashExit = 255;  // -1 as the process sees it
constexpr const char* encryptionKey = "00112233445566778899aabbccddeeff";

}  // namespace

// The executable: help and bounded runs of the demo exit 0; bad flags exit non-zero with a message on stderr.
TEST(Plomhost, CommandLineExitCodes) {
    struct Case {
        const char* name;
        const char* arguments;
        bool succeeds;
        const char* inOut;
        const char* inErr;
    };
    const Case cases[] = {
        {"help", "--help", true, "--frames", ""},
        {"help names the package", "--help", true, "PACKAGE", ""},
        {"three frames of the demo", "--frames 3", true, "demo:", ""},
        {"frames at a rate", "--frames 5 --fps 30", true, "", ""},
        {"real time", "--frames 2 --fps 120 --realtime", true, "", ""},
        {"unknown flag", "--bogus", false, "", "--bogus"},
        {"negative frames", "--frames -1", false, "", "--frames"},
        {"zero fps", "--frames 1 --fps 0", false, "", "--fps"},
        {"not a number", "--frames many", false, "", "--frames"},
        {"dev and release", "--dev --release --frames 1", false, "", "--"},
        {"bad key", "--key 1234 --frames 1", false, "", "--key"},
        {"missing package", "/nonexistent/package --frames 1", false, "", "/nonexistent/package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunHost(c.arguments);
        if (c.succeeds) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        } else {
            EXPECT_NE(outcome.exitCode, 0);
            EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << outcome.err;
        }
        EXPECT_NE(outcome.out.find(c.inOut), std::string::npos) << outcome.out;
    }
}

// How a run ends: frames running out give 0, os.exit gives the script's code, a script error ends
// a release build with -1 and one crash report, and freezes a development build until the frames
// run out. The flag overrides the package's own setting.
TEST(Plomhost, ExitCodesOfPackages) {
    const Package counting({{"lua/main.lua", "n = 0 function update() n = n + 1 end"}});
    const Package exiting(
        {{"lua/main.lua", "n = 0 function update() n = n + 1 if n == 3 then os.exit(3) end end"}});
    const Package loadError({{"lua/main.lua", "error('main failed at load')"}});
    const Package compileError({{"lua/main.lua", "this is not lua"}});
    const Package updateError({{"lua/main.lua", "function update() error('update failed') end"}});
    const Package moduleError({{"lua/main.lua", "function update() require('game.broken') end"},
                               {"lua/game/broken.lua", "error('module failed')"}});
    const Package devUpdateError({{"lua/main.lua", "function update() error('update failed') end"},
                                  {"config.json", R"({"development": true})"}});
    const Package encrypted({{"lua/main.lua", "n = 0 function update() n = n + 1 end"}}, encryptionKey);
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* inErr;
    };
    const Case cases[] = {
        {"frames run out", counting.Folder() + " --frames 5", 0, ""},
        {"zip package", counting.Zip() + " --frames 5", 0, ""},
        {"os.exit", exiting.Folder() + " --frames 10", 3, ""},
        {"os.exit of an unbounded run", exiting.Folder(), 3, ""},
        {"error at load", loadError.Folder() + " --frames 5", crashExit,
         "crash report: LuaException: Lua Crash"},
        {"compile error", compileError.Folder() + " --frames 5", crashExit,
         "crash report: LuaException: Lua Crash"},
        {"error in update", updateError.Folder() + " --frames 5", crashExit,
         "crash report: LuaException: Lua Crash"},
        {"error in a module", moduleError.Folder() + " --frames 5", crashExit, "module failed"},
        {"development freezes", devUpdateError.Folder() + " --frames 5", 0, "update failed"},
        {"--dev overrides", updateError.Folder() + " --frames 5 --dev", 0, "update failed"},
        {"encrypted with its key", encrypted.Folder() + " --frames 3 --key " + encryptionKey, 0, ""},
        {"encrypted without a key", encrypted.Folder() + " --frames 3", crashExit,
         "crash report: LuaException"},
        {"--release overrides", devUpdateError.Folder() + " --frames 5 --release", crashExit,
         "crash report: LuaException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunHost(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << outcome.err;
        if (c.exitCode != crashExit) {
            EXPECT_EQ(outcome.err.find("crash report:"), std::string::npos) << outcome.err;
        }
    }
}

// Options turn into the player's settings without running anything.
TEST(HostOptions, ParsesIntoPlayerSettings) {
    const char* argv[] = {"plomhost", "pkg.zip",    "--frames",  "12",         "--fps",
                          "25",       "--realtime", "--release", "--data-dir", "/tmp/d"};
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(10, argv);
    ASSERT_TRUE(parsed.options);
    Engine::PlayerSettings settings = parsed.options->ToPlayerSettings();
    EXPECT_EQ(settings.maxFrames, 12);
    EXPECT_EQ(settings.frameRate, 25);
    EXPECT_EQ(settings.mode, Engine::PlayerMode::Realtime);
    EXPECT_EQ(parsed.options->package, "pkg.zip");
    EXPECT_EQ(parsed.options->dataDir, "/tmp/d");
    EXPECT_EQ(parsed.options->development, std::optional<bool>(false));

    const char* plain[] = {"plomhost"};
    parsed = PlomHost::ParseHostOptions(1, plain);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->frames, 0);
    EXPECT_EQ(parsed.options->package, "");
    EXPECT_FALSE(parsed.options->development.has_value());
}

// Only a run bounded by --frames is headless; one nobody bounds follows the wall clock and sleeps
// to the frame rate instead of spinning a core.
TEST(HostOptions, ClockFollowsTheBound) {
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        Engine::PlayerMode mode;
    };
    const Case cases[] = {
        {"bounded", {"plomhost", "--frames", "3"}, Engine::PlayerMode::Headless},
        {"unbounded", {"plomhost"}, Engine::PlayerMode::Realtime},
        {"unbounded with a rate", {"plomhost", "--fps", "30"}, Engine::PlayerMode::Realtime},
        {"bounded in real time", {"plomhost", "--frames", "3", "--realtime"}, Engine::PlayerMode::Realtime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(static_cast<int>(c.argv.size()), c.argv.data());
        ASSERT_TRUE(parsed.options);
        EXPECT_EQ(parsed.options->ToPlayerSettings().mode, c.mode);
    }
}

// A development build frozen by a script error says so once, however long it runs; a healthy run
// never does.
TEST(Plomhost, FrozenDevelopmentBuildSaysSoOnce) {
    const Package frozen({{"lua/main.lua", "function update() error('update failed') end"},
                          {"config.json", R"({"development": true})"}});
    const Package healthy({{"lua/main.lua", "n = 0 function update() n = n + 1 end"},
                           {"config.json", R"({"development": true})"}});
    const std::string notice = "the game is frozen after a script error";
    auto count = [&notice](const std::string& text) {
        int found = 0;
        for (std::size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) {
            ++found;
        }
        return found;
    };
    Outcome outcome = RunHost(frozen.Folder() + " --frames 20");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(count(outcome.err), 1) << outcome.err;
    outcome = RunHost(healthy.Folder() + " --frames 20");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(count(outcome.err), 0) << outcome.err;
}

// --screenshot writes a real PNG of the screen; its frame defaults to the last of a bounded run.
TEST(Plomhost, ScreenshotWritesPng) {
    PlomTest::TempDir dir;
    const std::string shot = dir / "shot.png";
    Outcome outcome = RunHost("--frames 3 --screenshot '" + shot + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::string png = PlomTest::TempDir::Read(shot);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const char* argv[] = {"plomhost", "--frames", "7", "--screenshot", "x.png"};
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(5, argv);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->screenshotFrame, 7);
    const char* early[] = {"plomhost", "--screenshot", "x.png", "--screenshot-frame", "2"};
    parsed = PlomHost::ParseHostOptions(5, early);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->screenshotFrame, 2);
}

// The demo opens on its menu: titles, the selected tab in its disabled tint beside a normal one, a
// level row inside the soft-clipped list and one faded at its edge, the best score's digits, the
// buttons popped in, all over the dimmed board. Pixels allow a small tolerance, since the
// rasteriser may round differently.
TEST(Plomhost, DemoScreenshotShowsTheScene) {
    PlomTest::TempDir dir;
    const std::string shot = dir / "demo.png";
    // Three seconds in: every pop-in is over and the list is on its way down.
    Outcome outcome = RunHost("--frames 180 --screenshot '" + shot + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("demo: menu with 3 tabs, best 1,234,560, console true"), std::string::npos)
        << outcome.out;
    std::string bytes = PlomTest::TempDir::Read(shot);
    Engine::Image image;
    std::string error;
    ASSERT_TRUE(Engine::ImageCodec::DecodePng(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), image, error))
        << error;
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 1280);
    struct Probe {
        const char* name;
        int x, y;  // from the top left
        int r, g, b;
    };
    const Probe probes[] = {
        {"clear colour under the dim", 20, 20, 12, 18, 45},
        {"title", 210, 100, 255, 217, 77},
        {"selected tab", 300, 270, 250, 204, 64},
        {"other tab", 80, 270, 77, 158, 242},
        {"best score digit", 412, 390, 255, 255, 255},
        {"level row inside the list", 350, 560, 209, 203, 184},
        {"level dot", 124, 524, 222, 180, 14},
        {"row faded at the list's edge", 400, 860, 36, 49, 92},
        {"play", 200, 990, 41, 169, 94},
        {"settings", 130, 1110, 68, 101, 191},
        {"quit", 420, 1110, 198, 72, 68},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Decoded images keep the engine's rows, bottom first.
        const int row = image.height - 1 - p.y;
        const Engine::Color32 c = image.pixels[static_cast<std::size_t>(row * image.width + p.x)];
        EXPECT_NEAR(c.r, p.r, 12);
        EXPECT_NEAR(c.g, p.g, 12);
        EXPECT_NEAR(c.b, p.b, 12);
    }
}

namespace {

std::string SourcePath(const std::string& relative) {
    return (PlomTest::SourceDir() / "tests/apps/plomhost" / relative).string();
}

bool DecodePngFile(const std::string& path, Engine::Image& image) {
    const std::string bytes = PlomTest::TempDir::Read(path);
    std::string error;
    return Engine::ImageCodec::DecodePng(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), image, error);
}

struct GoldenCase {
    const char* name;
    // "" runs the session to its recorded end.
    const char* frames;
    const char* golden;
};

class PlomhostReplay : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

// A session recorded in a window (a click on a button, a drag up the level list), fed back
// headless: the menu shows what the stored pictures have, pixel for pixel, mid-drag and after.
TEST_P(PlomhostReplay, ScreenshotsMatchTheGoldenImages) {
    PlomTest::TempDir dir;
    const std::string shot = dir / "shot.png";
    std::string arguments = "--replay '" + SourcePath("sessions/demo-drag.txt") + "' --screenshot '" + shot + "'";
    if (GetParam().frames[0] != '\0') {
        arguments += std::string(" --frames ") + GetParam().frames;
    }
    Outcome outcome = RunHost(arguments);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    Engine::Image image;
    Engine::Image golden;
    ASSERT_TRUE(DecodePngFile(shot, image));
    ASSERT_TRUE(DecodePngFile(SourcePath(std::string("golden/") + GetParam().golden), golden));
    ASSERT_EQ(image.width, golden.width);
    ASSERT_EQ(image.height, golden.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Engine::Color32 a = image.pixels[i];
        const Engine::Color32 b = golden.pixels[i];
        differing += (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, PlomhostReplay,
                         ::testing::Values(GoldenCase{"MidDrag", "300", "demo-drag-300.png"},
                                           GoldenCase{"AfterTheLift", "", "demo-drag-389.png"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Plomhost, ReplayRefusesABrokenSessionAndAWindow) {
    PlomTest::TempDir dir;
    const std::string broken = dir.Write("broken.txt", "plom-input 1 720 1280 60\n5 mouse 0 down 9999 1\n");
    Outcome outcome = RunHost("--replay '" + broken + "' --frames 3");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("line 2: position off the 720x1280 screen"), std::string::npos) << outcome.err;
    EXPECT_NE(RunHost("--replay '" + broken + "' --window").exitCode, 0);
    EXPECT_NE(RunHost("--size 720by1280 --frames 1").exitCode, 0);
}
