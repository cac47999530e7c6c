/*
 * Checks that a LogCapture collects lines of different types in the order logged, and that a
 * minimum type keeps lower ones out.
 */
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Engine;

TEST(Log, CaptureSeesEveryChannelInOrder) {
    LogCapture capture;
    Log::Info("one");
    Log::Warning("two");
    Log::Error("three");
    Log::Exception(std::runtime_error("four"));
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].type, LogType::Info);
    EXPECT_EQ(lines[3].type, LogType::Exception);
    EXPECT_EQ(lines[3].text, "four");
    EXPECT_EQ(capture.Texts(LogType::Error), std::vector<std::string>{"three"});
    EXPECT_TRUE(capture.Contains(LogType::Warning, "tw"));
    EXPECT_FALSE(capture.Contains(LogType::Info, "two"));
}

TEST(Log, MinimumTypeDropsLowerLines) {
    LogCapture capture;
    Log::SetMinimumType(LogType::Warning);
    Log::Info("dropped");
    Log::Warning("kept");
    // The minimum belongs to the whole log, not to this capture, so it is put back for later
    // tests.
    Log::SetMinimumType(LogType::Info);
    EXPECT_EQ(capture.Lines().size(), 1u);
}
