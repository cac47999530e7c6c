#pragma once

#include <cstdint>
#include <string>

namespace GameCore {

// Small static utilities the scripts share: time stamps, identifiers, text checks, application exit.
// Main thread for appExit; the rest from any thread.
class HelpUtil {
public:
    // Unix time of a wall-clock date and time read in UTC+8. Throws Engine::Exception for a date or
    // time that does not exist (month 13, 30 February, hour 24 ...).
    static std::int64_t getGMT8ByDate(int year, int mouth, int day, int hour, int min, int sec);
    // A new random identifier: 32 lower-case hexadecimal digits, no hyphens.
    static std::string getUUID();
    // Whole milliseconds since 1970-01-01 00:00:00 UTC.
    static double GetTimeStampMS();
    // Asks the current activity to exit the application.
    static void appExit();
    // One or more ideographs U+4E00 to U+9FFF, optionally followed by groups of one other character
    // (not a line break) and one ideograph. Scans the text itself instead of running a regular
    // expression, so a long text neither costs a compile nor deep backtracking.
    static bool checkOnlyChinese(const std::string& text);
    // Whether the pattern (Perl-compatible syntax, matched over code points; "." stops at every
    // Unicode line break and "$" only at the very end) matches anywhere in the text. A pattern that
    // does not compile, or a match that would run too long or too deep, logs an error and gives
    // false. The work of one call is bounded whatever the text.
    static bool IsRegexMatch(const std::string& pattern, const std::string& text);
};

}  // namespace GameCore
