/*
 * Checks how a JavaValue is read back as a C++ type with As and as text with ToString. As accepts
 * the stored type, null and widening, and throws JavaException for the mismatches tried here.
 */
#include "engine/java/JavaValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/java/RecordingJavaHost.h"

namespace Engine {
namespace {

// Null reads as the empty value of every type; int widens to long and float to double.
TEST(JavaValue, NullAndWideningConversions) {
    const JavaValue null;
    EXPECT_FALSE(null.As<bool>());
    EXPECT_EQ(null.As<std::int32_t>(), 0);
    EXPECT_EQ(null.As<std::int64_t>(), 0);
    EXPECT_EQ(null.As<double>(), 0.0);
    EXPECT_EQ(null.As<std::string>(), "");
    EXPECT_TRUE(null.As<JavaObject>().IsNull());

    EXPECT_EQ(JavaValue(7).As<std::int64_t>(), 7);
    EXPECT_EQ(JavaValue(1.5f).As<double>(), 1.5);
    // 1 << 40 does not fit in 32 bits, so a detour through int would lose it.
    EXPECT_EQ(JavaValue(std::int64_t{1} << 40).As<std::int64_t>(), std::int64_t{1} << 40);
    EXPECT_EQ(JavaValue("text").As<std::string>(), "text");
}

// Every other mismatch is an error, as a wrong result signature is on the device.
TEST(JavaValue, MismatchThrows) {
    // The target type of As is a template argument, so each row carries its own reader function.
    struct Case {
        const char* name;
        JavaValue value;
        std::function<void(const JavaValue&)> read;
    };
    // Types decide, not values: the long 5 would fit in an int and 1.5 in a float, yet both reads
    // throw, and the string "true" is not parsed.
    const std::vector<Case> cases = {
        {"long as int", JavaValue(std::int64_t{5}), [](const JavaValue& v) { v.As<std::int32_t>(); }},
        {"string as bool", JavaValue("true"), [](const JavaValue& v) { v.As<bool>(); }},
        {"int as string", JavaValue(5), [](const JavaValue& v) { v.As<std::string>(); }},
        {"double as float", JavaValue(1.5), [](const JavaValue& v) { v.As<float>(); }},
        {"bool as object", JavaValue(true), [](const JavaValue& v) { v.As<JavaObject>(); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.read(c.value), JavaException) << c.name;
    }
}

TEST(JavaValue, ToStringNamesTypeAndValue) {
    // Supplies the object row: its first object gets number 1, hence "a.b.C#1".
    auto host = RecordingJavaHost::Create();
    JavaObject object = host->MakeObject("a.b.C");
    struct Case {
        const char* name;
        JavaValue value;
        const char* text;
    };
    // The suffixes L and f tell a long from an int and a float from a double, and the quotes tell
    // the string "null" from null.
    const std::vector<Case> cases = {
        {"null", JavaValue(), "null"},
        {"null object", JavaValue(JavaObject()), "null"},
        {"bool", JavaValue(true), "true"},
        {"int", JavaValue(-3), "-3"},
        {"long", JavaValue(std::int64_t{42}), "42L"},
        {"float", JavaValue(1.5f), "1.5f"},
        {"double", JavaValue(0.25), "0.25"},
        {"string", JavaValue("hi"), "\"hi\""},
        {"object", JavaValue(object), "a.b.C#1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToString(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace Engine
