#pragma once

#include <string>
#include <string_view>

// Text helpers for scripts. Counts are in UTF-16 code units, as the scripts' texts were measured.
class StringUtil {
public:
    // The `endIndex` code units starting at `startIndex` (a count, not an end position): subChars
    // of "abcdef", 2, 3 is "cde". A range outside the text throws, so the script sees a Lua error.
    static std::string subChars(std::string_view text, int startIndex, int endIndex);
};
