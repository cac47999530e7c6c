/*
 * Date, identifier, clock, text and regex helpers that keep no state between calls. getGMT8ByDate
 * checks its fields and then counts days with DaysFromCivil; IsRegexMatch builds and frees its
 * matcher objects within one call, under fixed limits. An impossible date or a failed matcher
 * allocation throws, while a pattern that does not compile or hits a limit is logged and counts as
 * no match.
 */
#include "host/core/HelpUtil.h"

// Must come before the include: the header uses it to map the generic pcre2_ names to the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/base/Exception.h"
#include "engine/base/Hex.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/java/JavaBridge.h"
#include "engine/java/JavaObject.h"

namespace GameCore {
namespace {

constexpr std::int64_t Gmt8OffsetSeconds = 8 * 3600;

bool IsLeapYear(int year) {
    // By this rule 2000 and 2024 are leap years, while 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be within 1 to 12, since it indexes the table directly.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down; yearOfEra
    // then stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080; 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

constexpr bool IsIdeograph(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

// What "." leaves out: every Unicode line break, as IsRegexMatch's patterns see them.
constexpr bool IsLineTerminator(char32_t c) {
    return (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Bounds of one match: steps (time) and backtracking depth and memory (the matcher keeps its
// backtracking frames on the heap, never on the stack). Enough for the game's patterns over tens of
// thousands of characters; a runaway pattern stops after some ten milliseconds.
constexpr std::uint32_t MatchLimit = 1'000'000;
constexpr std::uint32_t DepthLimit = 1'000'000;
// The library takes this limit in kibibytes, so the value amounts to 64 MiB.
constexpr std::uint32_t HeapLimitKiB = 64 * 1024;

// One deleter serves the four handle types: overload resolution picks the matching free function.
struct Pcre2Deleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
template <class T>
using Pcre2Ptr = std::unique_ptr<T, Pcre2Deleter>;

std::string Pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    // A negative length means the library has no text for the code or the buffer was too small;
    // the number is reported instead.
    return length > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length))
                      : "error " + std::to_string(code);
}

}  // namespace

std::int64_t HelpUtil::getGMT8ByDate(int year, int mouth, int day, int hour, int min, int sec) {
    // The order matters: the month is checked before DaysInMonth is called with it. A seconds
    // value of 60 is refused.
    const bool valid = year >= 1 && year <= 9999 && mouth >= 1 && mouth <= 12 && day >= 1 &&
                       day <= DaysInMonth(year, mouth) && hour >= 0 && hour <= 23 && min >= 0 && min <= 59 &&
                       sec >= 0 && sec <= 59;
    if (!valid) {
        throw Engine::Exception("HelpUtil::getGMT8ByDate: no such date " + std::to_string(year) + "-" +
                                std::to_string(mouth) + "-" + std::to_string(day) + " " +
                                std::to_string(hour) + ":" + std::to_string(min) + ":" + std::to_string(sec));
    }
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(mouth), static_cast<unsigned>(day));
    // The fields are wall-clock time eight hours ahead of UTC, so the offset is taken off:
    // 1970-01-01 08:00:00 gives 28800 - 28800 = 0.
    return days * 86400 + hour * 3600 + min * 60 + sec - Gmt8OffsetSeconds;
}

std::string HelpUtil::getUUID() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    // Four draws fill the 16 bytes, each word giving its lowest byte first.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const unsigned int word = device();
        for (std::size_t j = 0; j < 4; ++j) {
            bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
        }
    }
    // Version 4 (random), variant 10xx.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return Engine::ToHex(bytes.data(), bytes.size());
}

double HelpUtil::GetTimeStampMS() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // This is wall-clock time, which can jump when the system clock is set, so it does not suit
    // measuring durations. A double holds present-day millisecond counts exactly.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void HelpUtil::appExit() {
    Engine::JavaBridge::CurrentActivity().Call<void>("exitApp");
}

bool HelpUtil::checkOnlyChinese(const std::string& text) {
    const std::vector<char32_t> c = Engine::Utf8::Decode(text);
    const std::size_t n = c.size();
    // The leading run of ideographs must end where the pairs of (any, ideograph) begin; since every
    // ideograph also fits the pairs, the shortest run of the right parity decides.
    const std::size_t run = n % 2 == 1 ? 1 : 2;
    // Empty text has even length, so it needs a run of 2 and fails here.
    if (n < run) {
        return false;
    }
    for (std::size_t i = 0; i < run; ++i) {
        if (!IsIdeograph(c[i])) {
            return false;
        }
    }
    // The run leaves an even number of characters, so i + 1 stays in range. With 5 characters, 0,
    // 2 and 4 must be ideographs, while 1 and 3 may be anything but a line break.
    for (std::size_t i = run; i < n; i += 2) {
        if (IsLineTerminator(c[i]) || !IsIdeograph(c[i + 1])) {
            return false;
        }
    }
    return true;
}

bool HelpUtil::IsRegexMatch(const std::string& pattern, const std::string& text) {
    // Invalid bytes read as U+FFFD, so both always pass the matcher's UTF check.
    const std::string clean = Engine::Utf8::Sanitize(pattern);
    const std::string subject = Engine::Utf8::Sanitize(text);

    Pcre2Ptr<pcre2_compile_context> compileContext(pcre2_compile_context_create(nullptr));
    Pcre2Ptr<pcre2_match_context> matchContext(pcre2_match_context_create(nullptr));
    if (!compileContext || !matchContext) {
        throw Engine::Exception("HelpUtil::IsRegexMatch: out of memory");
    }
    // Makes "." stop at any Unicode line break, not just at the library's built-in default.
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);
    pcre2_set_match_limit(matchContext.get(), MatchLimit);
    pcre2_set_depth_limit(matchContext.get(), DepthLimit);
    pcre2_set_heap_limit(matchContext.get(), HeapLimitKiB);

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // With PCRE2_DOLLAR_ENDONLY, "$" matches only at the very end: "a$" does not match "a"
    // followed by a newline.
    Pcre2Ptr<pcre2_code> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(clean.data()), clean.size(),
                                            PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &errorOffset,
                                            compileContext.get()));
    if (!code) {
        Engine::Log::Error("HelpUtil::IsRegexMatch: cannot parse pattern \"" + pattern + "\"");
        return false;
    }
    // One offset pair is enough, since the caller learns only whether there was a match, not
    // where.
    Pcre2Ptr<pcre2_match_data> matchData(pcre2_match_data_create(1, nullptr));
    if (!matchData) {
        throw Engine::Exception("HelpUtil::IsRegexMatch: out of memory");
    }
    // The search may match anywhere in the text; a pattern needs its own anchors to cover all of
    // it. The UTF check can be skipped because the subject was sanitized above.
    int result = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                             PCRE2_NO_UTF_CHECK, matchData.get(), matchContext.get());
    // Zero is a match too: it means the pattern has more groups than the single offset pair can
    // hold.
    if (result >= 0) {
        return true;
    }
    if (result == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT || result == PCRE2_ERROR_HEAPLIMIT) {
        Engine::Log::Error("HelpUtil::IsRegexMatch: pattern \"" + pattern + "\" is too complex for the text (" +
                           Pcre2Message(result) + ")");
    } else {
        Engine::Log::Error("HelpUtil::IsRegexMatch: pattern \"" + pattern + "\" failed: " + Pcre2Message(result));
    }
    return false;
}

}  // namespace GameCore
