/*
 * Cuts a piece out of UTF-8 text by converting it to UTF-16, checking the range and converting the
 * piece back.
 */
#include "host/scene/StringUtil.h"

#include "engine/base/Exception.h"
#include "engine/base/Utf8.h"

std::string StringUtil::subChars(std::string_view text, int startIndex, int endIndex) {
    if (startIndex < 0 || endIndex < 0) {
        throw ::Engine::Exception("StringUtil.subChars: startIndex and length must not be negative");
    }
    std::u16string units = ::Engine::Utf8::ToUtf16(text);
    const auto start = static_cast<std::size_t>(startIndex);
    // start is tested first, so the subtraction cannot wrap below zero. With 6 units, start 6 and
    // count 0 pass and give an empty text.
    if (start > units.size() || static_cast<std::size_t>(endIndex) > units.size() - start) {
        throw ::Engine::Exception("StringUtil.subChars: the range " + std::to_string(startIndex) + ", " +
                                  std::to_string(endIndex) + " lies outside a text of " +
                                  std::to_string(units.size()) + " characters");
    }
    return ::Engine::Utf8::FromUtf16(std::u16string_view(units).substr(start, static_cast<std::size_t>(endIndex)));
}
