/*
 * Converts between UTF-8 bytes, code points and UTF-16. Next holds the decoding rules and Append
 * the encoding rules, and the other functions build on them. Next moves offset forward by at least
 * one byte on each call, which is what makes the loops over a text end.
 */
#include "engine/base/Utf8.h"

namespace Engine {

// The offset must be below text.size(), since the lead byte is read before any length check; the
// loops here test that first.
char32_t Utf8::Next(std::string_view text, std::size_t& offset) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    int length;
    char32_t value;
    char32_t minimum;
    // The lead byte's high bits give the sequence length. The minimum is the smallest code point
    // that needs that length, used below to reject overlong forms.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte with no lead, or a byte from 0xF8 up, cannot start a sequence.
        ++offset;
        return Replacement;
    }
    if (offset + length > text.size()) {
        ++offset;
        return Replacement;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char c = byte(offset + i);
        if ((c & 0xC0) != 0x80) {
            ++offset;
            return Replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum of 0x80. Only the lead is skipped, so the 80
    // is then read by itself and yields a second replacement.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++offset;
        return Replacement;
    }
    offset += length;
    return value;
}

bool Utf8::IsValid(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        char32_t c = Next(text, offset);
        // A literal U+FFFD is three bytes; a replaced error advances one.
        if (c == Replacement && offset - start == 1) {
            return false;
        }
    }
    return true;
}

std::vector<char32_t> Utf8::Decode(std::string_view text) {
    std::vector<char32_t> result;
    // A code point takes at least one byte, so the byte count is an upper bound and the vector
    // does not regrow.
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        result.push_back(Next(text, offset));
    }
    return result;
}

void Utf8::Append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = Replacement;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8::Encode(const std::vector<char32_t>& codePoints) {
    return Encode(std::u32string_view(codePoints.data(), codePoints.size()));
}

std::string Utf8::Encode(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) {
        Append(out, c);
    }
    return out;
}

std::size_t Utf8::Length(std::string_view text) {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        Next(text, offset);
        ++count;
    }
    return count;
}

// Counts code points with Next but copies the original bytes, so invalid sequences come through
// unchanged. A start past the end gives an empty string.
std::string Utf8::Substring(std::string_view text, std::size_t start, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < start && offset < text.size(); ++i) {
        Next(text, offset);
    }
    std::size_t begin = offset;
    for (std::size_t i = 0; i < count && offset < text.size(); ++i) {
        Next(text, offset);
    }
    return std::string(text.substr(begin, offset - begin));
}

// The result can be longer than the input, as each bad byte becomes the three bytes of U+FFFD.
std::string Utf8::Sanitize(std::string_view text) { return Encode(Decode(text)); }

std::u16string Utf8::ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t c = Next(text, offset);
        if (c >= 0x10000) {
            // Values past 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, whose high ten bits
            // give D83D and low ten bits DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf8::FromUtf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high half counts only when a low half follows, and the bound is tested before text[i +
        // 1] is read. An unpaired half becomes U+FFFD in the next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        Append(out, c);
    }
    return out;
}

}  // namespace Engine
