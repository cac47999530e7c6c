#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "HostOptions.h"
#include "support/TempDir.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built binary as a child process with its output in files.
Outcome RunHost(const std::string& arguments) {
    PlomTest::TempDir dir;
    const std::string out = dir / "out.txt";
    const std::string err = dir / "err.txt";
    const std::string command = std::string("'") + PLOMHOST_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = PlomTest::TempDir::Read(out);
    outcome.err = PlomTest::TempDir::Read(err);
    return outcome;
}

}  // namespace

// The executable: help and a bounded run exit 0; bad flags exit non-zero with a message on stderr.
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
        {"three frames", "--frames 3", true, "", ""},
        {"frames at a rate", "--frames 5 --fps 30", true, "", ""},
        {"real time", "--frames 2 --fps 120 --realtime", true, "", ""},
        {"unknown flag", "--bogus", false, "", "--bogus"},
        {"negative frames", "--frames -1", false, "", "--frames"},
        {"zero fps", "--frames 1 --fps 0", false, "", "--fps"},
        {"not a number", "--frames many", false, "", "--frames"},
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

// Options turn into the player's settings without running anything.
TEST(HostOptions, ParsesIntoPlayerSettings) {
    const char* argv[] = {"plomhost", "--frames", "12", "--fps", "25", "--realtime"};
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(6, argv);
    ASSERT_TRUE(parsed.options);
    Engine::PlayerSettings settings = parsed.options->ToPlayerSettings();
    EXPECT_EQ(settings.maxFrames, 12);
    EXPECT_EQ(settings.frameRate, 25);
    EXPECT_EQ(settings.mode, Engine::PlayerMode::Realtime);

    const char* plain[] = {"plomhost"};
    parsed = PlomHost::ParseHostOptions(1, plain);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->ToPlayerSettings().mode, Engine::PlayerMode::Headless);
    EXPECT_EQ(parsed.options->frames, 0);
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
