/*
 * Checks UTF-8 conversion by code points, with mixed text and with malformed bytes.
 */
#include "engine/base/Utf8.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Utf8, DecodesAndCountsMixedText) {
    std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, e-acute, a CJK ideograph, an emoji
    EXPECT_TRUE(Utf8::IsValid(text));
    // The characters take 1, 2, 3 and 4 bytes: ten bytes, but a length of 4. Substring positions
    // count the same way.
    EXPECT_EQ(Utf8::Length(text), 4u);
    EXPECT_EQ(Utf8::Decode(text), (std::vector<char32_t>{U'a', 0xE9, 0x4E2D, 0x1F600}));
    EXPECT_EQ(Utf8::Substring(text, 2, 1), "\xE4\xB8\xAD");
    // A count past the end is cut to what is left.
    EXPECT_EQ(Utf8::Substring(text, 3, 99), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8::Encode(Utf8::Decode(text)), text);
    EXPECT_EQ(Utf8::FromUtf16(Utf8::ToUtf16(text)), text);
}

TEST(Utf8, InvalidSequencesBecomeReplacement) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"overlong", "\xC0\xAF"},        {"surrogate", "\xED\xA0\x80"}, {"truncated", "\xE4\xB8"},
                 {"stray continuation", "\x80"}, {"past max", "\xF4\x90\x80\x80"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Utf8::IsValid(c.bytes)) << c.name;
        // Malformed bytes yield only replacement characters, so no part of a bad sequence passes
        // as text.
        for (char32_t cp : Utf8::Decode(c.bytes)) {
            EXPECT_EQ(cp, Utf8::Replacement) << c.name;
        }
        EXPECT_TRUE(Utf8::IsValid(Utf8::Sanitize(c.bytes))) << c.name;
    }
}
