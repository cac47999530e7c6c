/*
 * Checks the time stamps, thresholds and exception output of GameCore's Log by capturing the lines
 * that reach the engine's log. The time source and CurLogType are static state shared by the whole
 * program, so the fixture sets both before each test and puts them back afterwards. The tests go
 * from the formatter alone to whole lines, then to the grid of thresholds and levels, and end with
 * the system clock.
 */
#include "host/core/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/Log.h"

namespace GameCore {
namespace {

// A fixed clock and the default threshold for every test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Single-digit month, day and hour and a two-digit millisecond count make any change in
        // padding visible.
        Log::SetTimeSource([] { return Log::LocalTime{2021, 3, 9, 9, 5, 7, 42}; });
        Log::CurLogType = Log::LogType::Info;
    }
    void TearDown() override {
        Log::SetTimeSource(nullptr);
        Log::CurLogType = Log::LogType::Info;
    }

    // As a fixture member it is created before SetUp and destroyed after TearDown, so each test
    // starts with an empty capture that covers its whole body.
    Engine::LogCapture capture;
};

TEST_F(LogTest, TimeStampFormat) {
    struct Case {
        const char* name;
        Log::LocalTime time;
        const char* text;
    };
    // The hour alone goes without padding. The trailing space belongs to the stamp and parts it
    // from the message.
    const Case cases[] = {
        {"single-digit hour has no leading zero", {2021, 3, 9, 9, 5, 7, 42}, "2021-03-09 9:05:07.042 "},
        {"midnight", {1999, 12, 31, 0, 0, 0, 0}, "1999-12-31 0:00:00.000 "},
        {"afternoon", {2024, 2, 29, 23, 59, 59, 999}, "2024-02-29 23:59:59.999 "},
        {"small year padded", {33, 1, 1, 12, 0, 0, 5}, "0033-01-01 12:00:00.005 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Log::FormatTime(c.time), c.text) << c.name;
    }
}

TEST_F(LogTest, LinesCarryTheTimeStamp) {
    Log::LogInfo("boot done");
    Log::LogTemp("boot done");
    Log::LogWarning("");
    const std::vector<Engine::LogCapture::Line> lines = capture.Lines();
    // Ends the test if a line is missing, since the checks below index the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].type, Engine::LogType::Info);
    EXPECT_EQ(lines[0].text, "2021-03-09 9:05:07.042 boot done");
    EXPECT_EQ(lines[1].type, Engine::LogType::Info);
    EXPECT_EQ(lines[1].text, "2021-03-09 9:05:07.042 Temp: boot done");
    EXPECT_EQ(lines[2].type, Engine::LogType::Warning);
    EXPECT_EQ(lines[2].text, "2021-03-09 9:05:07.042 ");
}

// Which levels write under each threshold; LogTemp always writes.
TEST_F(LogTest, Thresholds) {
    struct Case {
        Log::LogType threshold;
        const char* name;
        bool info, warning, error, exception;
    };
    // A level writes when it is at or above the threshold, and None silences even exceptions.
    const Case cases[] = {
        {Log::LogType::Info, "info", true, true, true, true},
        {Log::LogType::Warning, "warning", false, true, true, true},
        {Log::LogType::Error, "error", false, false, true, true},
        {Log::LogType::Exception, "exception", false, false, false, true},
        {Log::LogType::None, "none", false, false, false, false},
    };
    for (const Case& c : cases) {
        Log::CurLogType = c.threshold;
        // Emptied before each call, so that the size counts the lines of that call alone.
        capture.Clear();
        Log::LogInfo("i");
        EXPECT_EQ(capture.Lines().size(), c.info ? 1u : 0u) << c.name << " info";
        capture.Clear();
        Log::LogWarning("w");
        EXPECT_EQ(capture.Lines().size(), c.warning ? 1u : 0u) << c.name << " warning";
        capture.Clear();
        Log::LogError("e");
        EXPECT_EQ(capture.Lines().size(), c.error ? 1u : 0u) << c.name << " error";
        capture.Clear();
        Log::LogException(std::runtime_error("x"));
        // Two lines or none: the stamp line has type Info, yet it still appears when the threshold
        // is Exception, so it is not filtered by its own type.
        EXPECT_EQ(capture.Lines().size(), c.exception ? 2u : 0u) << c.name << " exception";
        capture.Clear();
        Log::LogTemp("t");
        EXPECT_EQ(capture.Lines().size(), 1u) << c.name << " temp";
    }
}

TEST_F(LogTest, ExceptionWritesTimeStampThenTypeAndMessage) {
    Log::LogException(std::invalid_argument("bad index"));
    const std::vector<Engine::LogCapture::Line> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, Engine::LogType::Info);
    EXPECT_EQ(lines[0].text, "2021-03-09 9:05:07.042 ");
    EXPECT_EQ(lines[1].type, Engine::LogType::Exception);
    // The name is that of the thrown class, not of a base such as std::exception.
    EXPECT_EQ(lines[1].text, "std::invalid_argument: bad index");
}

// Without an injected source the stamp comes from the system clock, in the same shape.
TEST_F(LogTest, SystemTimeHasTheSameShape) {
    Log::SetTimeSource(nullptr);
    const std::string stamp = Log::FormatTime(Log::Now());
    // Date 10, space 1, time 11 or 12 and trailing space 1 make 23 characters, or 24 when the hour
    // has two digits.
    EXPECT_TRUE(stamp.size() == 23 || stamp.size() == 24) << stamp;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp.back(), ' ');
}

}  // namespace
}  // namespace GameCore
