/*
 * Checks the process-wide settings and facts offered by Time, Screen, Application and SystemInfo
 * through their static functions. Values are set, read back and returned to their defaults.
 * Because this state is shared by the whole process, the fixture's reset before and after a test
 * keeps one test's settings out of the next.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SceneFixture.h"

using namespace Engine;

namespace {

class ServicesTest : public SceneTest::SceneFixture {};

}  // namespace

// Bad settings are refused with an error line and leave the old value.
TEST_F(ServicesTest, BadSettingsAreRefused) {
    Time::SetTimeScale(-1.0f);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Time::SetFixedDeltaTime(0.0f);
    EXPECT_EQ(Time::fixedDeltaTime(), 0.02f);
    Screen::SetResolution(0, 100);
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_TRUE(log.Contains(LogType::Error, "Screen::SetResolution: bad size 0x100"));
    // One error line for each refused call: the negative time scale, the zero fixed step and the
    // zero width.
    EXPECT_EQ(log.Texts(LogType::Error).size(), 3u);
}

// During fixed steps deltaTime reads the fixed step; scaled time stops at scale 0, unscaled does not.
TEST_F(ServicesTest, TimeScaleAndFixedSteps) {
    Time::SetTimeScale(0.0f);
    Time::BeginFrame(0.1);
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    // At scale 0 the frame adds no scaled time, so no fixed step comes due.
    EXPECT_FALSE(Time::BeginFixedStep());
    Time::SetTimeScale(1.0f);
    Time::BeginFrame(0.05);
    int steps = 0;
    // The frame's 0.05 s holds two whole steps of 0.02 s; the remaining 0.01 s is too short for a
    // third.
    while (Time::BeginFixedStep()) {
        EXPECT_TRUE(Time::inFixedTimeStep());
        EXPECT_EQ(Time::deltaTime(), 0.02f);
        ++steps;
    }
    // Ends the fixed-step view of time, after which deltaTime reads the frame's own 0.05 again.
    Time::EndFixedSteps();
    EXPECT_EQ(steps, 2);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    // Counts the two BeginFrame calls; the fixed steps do not add to it.
    EXPECT_EQ(Time::frameCount(), 2);
}

// The settable facts read back, and Reset restores the defaults.
TEST_F(ServicesTest, SettableFactsAndReset) {
    Screen::SetResolution(1080, 1920);
    Application::SetPersistentDataPath("/data/files");
    Application::SetTemporaryCachePath("/data/cache");
    Application::SetPlatform(RuntimePlatform::Android);
    SystemInfo::SetDeviceModel("Phone X");
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Application::persistentDataPath(), "/data/files");
    EXPECT_EQ(Application::temporaryCachePath(), "/data/cache");
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_EQ(SystemInfo::deviceModel(), "Phone X");
    SceneTest::ResetAll();
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::persistentDataPath().empty());
    EXPECT_NE(SystemInfo::deviceModel(), "Phone X");
    EXPECT_GT(SystemInfo::processorCount(), 0);
}

TEST_F(ServicesTest, QuitRequest) {
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit(3);
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 3);
    // Withdraws the request, so a later check no longer sees a quit pending.
    Application::ClearQuit();
    EXPECT_FALSE(Application::quitRequested());
}

// The device id is stable and never the raw machine id.
TEST_F(ServicesTest, DeviceIdDoesNotExposeMachineId) {
    const std::string id = SystemInfo::deviceUniqueIdentifier();
    std::ifstream in("/etc/machine-id");
    std::string machineId;
    if (!std::getline(in, machineId) || machineId.empty()) {
        // The skip leaves the test here, so the checks below run only where there is a machine id
        // to compare with.
        GTEST_SKIP() << "no machine id here";
    }
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id.find(machineId), std::string::npos);
    // The second read follows a reset, so the id has to come out the same again and not merely be
    // remembered by this test.
    SystemInfo::Reset();
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
}
