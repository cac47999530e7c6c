/*
 * Drives the process-wide CrashReporter through its public calls and checks the report text it
 * writes and the recent log lines it keeps. The reporter is a singleton, so the fixture resets it
 * on both sides of each test; otherwise the folder, provider, scene data and log lines of one test
 * would show up in the next.
 */
#include "engine/crash/CrashReporter.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace Engine;

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override { CrashReporter::Instance().Reset(); }
    void TearDown() override { CrashReporter::Instance().Reset(); }
    PlomTest::TempDir dir;
};

// A report file carries the stack, the device data in the provider's order, scene data and the
// recent log lines.
TEST_F(CrashReporterTest, ReportFileCarriesEverySection) {
    CrashReporter& reporter = CrashReporter::Instance();
    reporter.SetReportFolder((dir.Path() / "Error").string());
    reporter.SetExtraInfoProvider([] {
        return std::vector<std::pair<std::string, std::string>>{{"deviceModel", "desktop"}, {"ip-4", "127.0.0.1"}};
    });
    reporter.AddSceneData("scene", "one");
    // The same key again: the later value takes the place of the earlier one, so the report holds
    // "two" and no "one".
    reporter.AddSceneData("scene", "two");
    reporter.PrintLog(5, "before the crash");
    auto report = reporter.ReportException("LuaException", "Lua Crash", "stack line");
    ASSERT_FALSE(report.path.empty());
    std::string text = PlomTest::TempDir::Read(report.path);
    EXPECT_NE(text.find("name: LuaException\nmessage: Lua Crash"), std::string::npos);
    EXPECT_NE(text.find("[stack]\nstack line"), std::string::npos);
    EXPECT_NE(text.find("deviceModel: desktop\nip-4: 127.0.0.1"), std::string::npos);
    EXPECT_NE(text.find("scene: two"), std::string::npos);
    EXPECT_EQ(text.find("scene: one"), std::string::npos);
    EXPECT_NE(text.find("5 before the crash"), std::string::npos);
    EXPECT_EQ(reporter.Reports().size(), 1u);
}

TEST_F(CrashReporterTest, RecentLogIsBoundedAndReportsWorkWithoutFolder) {
    CrashReporter& reporter = CrashReporter::Instance();
    // Ten lines more than the log holds: "0" to "9" drop out, and the oldest one left is "10",
    // written after its level as "2 10".
    for (std::size_t i = 0; i < CrashReporter::RecentLogLines + 10; ++i) {
        reporter.PrintLog(2, std::to_string(i));
    }
    auto lines = reporter.RecentLog();
    ASSERT_EQ(lines.size(), CrashReporter::RecentLogLines);
    EXPECT_EQ(lines.front(), "2 10");
    // SetUp's Reset left no report folder, so nothing is written and the path stays empty.
    EXPECT_TRUE(reporter.ReportException("n", "m", "s").path.empty());
    EXPECT_FALSE(reporter.IsInitialized());
    reporter.Init("app");
    EXPECT_TRUE(reporter.IsInitialized());
}
