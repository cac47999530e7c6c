/*
 * Pins down the HelpUtil functions for dates, identifiers, time stamps, text matching and leaving
 * the app. Matching gets the closest look: checkOnlyChinese and IsRegexMatch run side by side on
 * the same texts, then IsRegexMatch alone faces long inputs, a broken pattern and a runaway one,
 * where false comes with a logged error. The exit test records the Java calls and compares them in
 * order.
 */
#include "host/core/HelpUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "support/java/RecordingJavaScope.h"

namespace GameCore {
namespace {

TEST(HelpUtil, getGMT8ByDate) {
    struct Case {
        const char* name;
        int year, month, day, hour, min, sec;
        std::int64_t expected;
    };
    // The fields are wall-clock time in UTC+8 and the result is Unix seconds, so each value is the
    // UTC reading less 8 x 3600 = 28800. For 1969-12-31 23:59:59 that is -1 - 28800 = -28801.
    const Case cases[] = {
        {"epoch in UTC+8", 1970, 1, 1, 8, 0, 0, 0},
        {"midnight 1970", 1970, 1, 1, 0, 0, 0, -28800},
        {"leap day", 2020, 2, 29, 12, 30, 15, 1582950615},
        {"end of 2099", 2099, 12, 31, 23, 59, 59, 4102444799 - 28800},
        {"before 1970", 1969, 12, 31, 23, 59, 59, -28801},
        {"year 1", 1, 1, 1, 0, 0, 0, -62135596800 - 28800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelpUtil::getGMT8ByDate(c.year, c.month, c.day, c.hour, c.min, c.sec), c.expected)
            << c.name;
    }
}

TEST(HelpUtil, getGMT8ByDateRejectsDatesThatDoNotExist) {
    struct Case {
        const char* name;
        int year, month, day, hour, min, sec;
    };
    // Each row breaks one field and keeps the others valid, so the throw can be put down to that
    // field. 1900 is no leap year, being divisible by 100 but not by 400.
    const Case cases[] = {
        {"month 13", 2021, 13, 1, 0, 0, 0},    {"month 0", 2021, 0, 1, 0, 0, 0},
        {"29 Feb 2021", 2021, 2, 29, 0, 0, 0}, {"29 Feb 1900", 1900, 2, 29, 0, 0, 0},
        {"31 April", 2021, 4, 31, 0, 0, 0},    {"hour 24", 2021, 1, 1, 24, 0, 0},
        {"minute 60", 2021, 1, 1, 0, 60, 0},   {"negative second", 2021, 1, 1, 0, 0, -1},
        {"year 0", 0, 1, 1, 0, 0, 0},          {"year 10000", 10000, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(HelpUtil::getGMT8ByDate(c.year, c.month, c.day, c.hour, c.min, c.sec), Engine::Exception)
            << c.name;
    }
    // Divisible by 400, hence a leap year: a check that ruled out every century year would fail
    // here.
    EXPECT_NO_THROW(HelpUtil::getGMT8ByDate(2000, 2, 29, 0, 0, 0));
}

TEST(HelpUtil, getUUIDIsFreshLowerHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = HelpUtil::getUUID();
        // Stops the test on a short id, because id[12] is read below.
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        // The version digit of a UUID comes after its first 8 + 4 digits, and 4 marks a random
        // one.
        EXPECT_EQ(id[12], '4') << id;
        seen.insert(id);
    }
    // The set drops duplicates, so 64 entries mean that no two ids were equal.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(HelpUtil, GetTimeStampMSIsWholeMilliseconds) {
    const double stamp = HelpUtil::GetTimeStampMS();
    EXPECT_EQ(stamp, std::floor(stamp));
    // After 2020-01-01 and before 2200-01-01.
    EXPECT_GT(stamp, 1577836800000.0);
    // A count in microseconds would break this bound, and one in seconds the lower bound.
    EXPECT_LT(stamp, 7258118400000.0);
}

// The scanner agrees with the regular expression it stands for on every case.
TEST(HelpUtil, checkOnlyChinese) {
    // One or more ideographs, then pairs of any one character and an ideograph. "阿·凡·提" splits
    // into 阿, ·凡 and ·提, while "中中·文文" leaves a last 文 that has no partner.
    static const std::string pattern = "^[\u4e00-\u9fff]+(.[\u4e00-\u9fff])*$";
    struct Case {
        const char* name;
        const char* text;
        bool expected;
    };
    // The dot accepts a space but none of the line breaks listed here. An invalid byte counts as
    // one character, so it can stand as a separator but not as an ideograph.
    const Case cases[] = {
        {"two ideographs", "中文", true},
        {"one ideograph", "中", true},
        {"ideograph middle dot ideograph", "阿·凡", true},
        {"dot pairs repeat", "阿·凡·提", true},
        {"range ends", "\u4e00\u9fff", true},
        {"empty", "", false},
        {"latin", "abc", false},
        {"mixed latin", "中a", false},
        {"leading latin", "a中", false},
        {"two separators", "中··文", false},
        {"trailing separator", "中文·", false},
        {"odd run then pair", "中中·文文", false},
        {"line break as separator", "中\n文", false},
        {"carriage return as separator", "中\r文", false},
        {"vertical tab as separator", "中\v文", false},
        {"next line as separator", "中\u0085文", false},
        {"line separator as separator", "中\u2028文", false},
        {"line break at the end", "中文\n", false},
        {"space as separator", "中 文", true},
        {"outside the range", "\u3400\u4e00", false},
        {"extension B", "\U00020000", false},
        {"invalid bytes", "中\xff文", true},
        {"lone invalid byte", "\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelpUtil::checkOnlyChinese(c.text), c.expected) << c.name;
        EXPECT_EQ(HelpUtil::IsRegexMatch(pattern, c.text), c.expected) << c.name << " (regex)";
    }
}

TEST(HelpUtil, IsRegexMatch) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* text;
        bool expected;
    };
    // Both long strings must outlive the table, whose rows hold just their c_str() pointers.
    const std::string longLetters(50000, 'a');
    std::string longIdeographs;
    // Even indexes give an ideograph and odd ones a dot, so the text starts and ends with an
    // ideograph: 1 + 2 x 12,500 = 25,001 characters, a full match.
    for (int i = 0; i < 25001; ++i) {
        longIdeographs += i % 2 == 1 ? "·" : "中";
    }
    // The text "a\xff" "b" is written as two literals because b is a hex digit and would otherwise
    // become part of the escape.
    const Case cases[] = {
        {"anywhere", "b+", "abbc", true},
        {"anchored", "^b", "abc", false},
        {"code point dot", "^.$", "中", true},
        {"no match", "[0-9]", "abc", false},
        {"empty pattern", "", "x", true},
        {"end is the very end", "^a$", "a\n", false},
        {"digits", "\\d{2}", "a12", true},
        {"case-insensitive group", "(?i)^abc$", "ABC", true},
        {"invalid bytes read as one character", "^a.b$", "a\xff" "b", true},
        // Each repetition of a group is one more level of backtracking: none of these may overflow.
        {"50,000 repetitions of an alternative", "^(a|b)*$", longLetters.c_str(), true},
        {"50,000 repetitions, failing at the end", "^(a|b)*c$", longLetters.c_str(), false},
        {"the ideograph pattern over 25,001 characters", "^[\u4e00-\u9fff]+(.[\u4e00-\u9fff])*$",
         longIdeographs.c_str(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelpUtil::IsRegexMatch(c.pattern, c.text), c.expected) << c.name;
    }
    Engine::LogCapture log;
    EXPECT_FALSE(HelpUtil::IsRegexMatch("(unclosed", "x"));
    EXPECT_EQ(log.Texts(Engine::LogType::Error),
              std::vector<std::string>{"HelpUtil::IsRegexMatch: cannot parse pattern \"(unclosed\""});
}

// A pattern that backtracks without end stops at the match limit: false and an error line.
TEST(HelpUtil, IsRegexMatchStopsARunawayPattern) {
    Engine::LogCapture log;
    // Forty letters can be split into runs in 2^39 ways, and the final b makes each of them fail,
    // so plain backtracking would practically never finish.
    EXPECT_FALSE(HelpUtil::IsRegexMatch("^(a+)+$", std::string(40, 'a') + "b"));
    std::vector<std::string> errors = log.Texts(Engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // A prefix test: what follows the parenthesis is left open.
    EXPECT_EQ(errors[0].rfind("HelpUtil::IsRegexMatch: pattern \"^(a+)+$\" is too complex for the text (", 0), 0u)
        << errors[0];
}

TEST(HelpUtil, appExitCallsTheActivity) {
    // Must be in place before appExit runs, so that its Java calls are recorded.
    PlomTest::RecordingJavaScope java;
    HelpUtil::appExit();
    EXPECT_EQ(java.Calls(),
              (std::vector<std::string>{"GetStatic org.plomhost.engine.PlomPlayer.currentActivity",
                                        "Call android.app.Activity#1.exitApp()"}));
}

}  // namespace
}  // namespace GameCore
