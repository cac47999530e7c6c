#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// UTF-8 helpers. Invalid sequences (overlong forms, surrogates, values past U+10FFFF, truncated
// tails) decode as U+FFFD one byte at a time, so every function accepts any bytes.
struct Utf8 {
    static constexpr char32_t Replacement = 0xFFFD;

    static bool IsValid(std::string_view text);
    // Decodes the code point at offset and advances offset past it.
    static char32_t Next(std::string_view text, std::size_t& offset);
    static std::vector<char32_t> Decode(std::string_view text);
    static void Append(std::string& out, char32_t codePoint);
    static std::string Encode(const std::vector<char32_t>& codePoints);
    static std::string Encode(std::u32string_view codePoints);
    // Number of code points.
    static std::size_t Length(std::string_view text);
    // Code points [start, start + count), clamped to the text.
    static std::string Substring(std::string_view text, std::size_t start, std::size_t count = std::string::npos);
    // Replaces invalid sequences with U+FFFD.
    static std::string Sanitize(std::string_view text);
    static std::u16string ToUtf16(std::string_view text);
    static std::string FromUtf16(std::u16string_view text);
};

}  // namespace Engine
