/*
 * Tests the bridge from the host to the entry points of the native library, through a resolver
 * that tests can replace. UseLibrary installs one that counts look-ups, hides chosen names or
 * swaps in a fake decode and free, and otherwise asks NativeLibrary. The fakes are plain functions
 * and cannot carry state of their own, so counters and switches are globals that SetUp clears
 * before each test.
 */
#include "host/files/CorvelInterface.h"

#include "engine/base/Exception.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeLibrary.h"
#include "engine/native/NativeTouchEvent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using Engine::NativeLibrary;
using GameCore::Bytes;
using GameCore::CorvelInterface;

namespace {

// Counts the resolver's look-ups and the native buffers handed out and released, so tests can
// see lazy resolution and leaks.
std::map<std::string, int> lookups;
int buffersOut = 0;
int buffersFreed = 0;
// Read on each FakeDecode call, so a test can switch to failure between two decodes.
bool decodeFails = false;

std::int32_t FakeDecode(const void* data, std::int32_t len, void** outData) {
    // The extra byte keeps the request above zero for empty input, where malloc(0) may return
    // null.
    void* buffer = std::malloc(static_cast<std::size_t>(len) + 1);
    ++buffersOut;
    if (decodeFails) {
        // A library that fails may still hand out a buffer; the host must release it.
        *outData = buffer;
        return -1;
    }
    for (std::int32_t i = 0; i < len; ++i) {
        static_cast<char*>(buffer)[i] = static_cast<char>(std::toupper(static_cast<const char*>(data)[i]));
    }
    *outData = buffer;
    // The result is the output length; a negative one signals failure.
    return len;
}

void FakeFree(void* s) {
    ++buffersFreed;
    std::free(s);
}

class CorvelInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeLibrary::Reset();
        lookups.clear();
        buffersOut = buffersFreed = 0;
        decodeFails = false;
    }
    void TearDown() override {
        // Takes the test's lambda out again, so that later tests do not resolve through it.
        CorvelInterface::SetResolver({});
        NativeLibrary::Reset();
    }

    // The built-in library, minus the names in missing, with the fake decode when asked.
    static void UseLibrary(std::vector<std::string> missing = {}, bool fakeDecode = false) {
        // Captures by value, because the resolver is used after UseLibrary has returned.
        CorvelInterface::SetResolver([missing, fakeDecode](const char* name) -> void* {
            // Counted before the name is judged, so look-ups that fail show up too.
            ++lookups[name];
            for (const std::string& gone : missing) {
                if (gone == name) {
                    return nullptr;
                }
            }
            if (fakeDecode && std::string(name) == "cvDecodeData") {
                return reinterpret_cast<void*>(&FakeDecode);
            }
            // Replaced together with the decode, since a buffer from FakeDecode's malloc has to
            // end in the matching free.
            if (fakeDecode && std::string(name) == "cvFreeCharPtr") {
                return reinterpret_cast<void*>(&FakeFree);
            }
            return NativeLibrary::FindEntryPoint(name);
        });
    }
};

}  // namespace

TEST_F(CorvelInterfaceTest, ResolvesEachEntryPointOnItsFirstCall) {
    UseLibrary();
    EXPECT_TRUE(lookups.empty());
    EXPECT_EQ(CorvelInterface::cvIs64bit(), sizeof(void*) == 8);
    EXPECT_EQ(CorvelInterface::cvIs64bit(), sizeof(void*) == 8);
    EXPECT_EQ(CorvelInterface::QvAndroidTouchStructureMemSize(), 32u);
    // One look-up each, although cvIs64bit was called twice: the resolved pointer is kept.
    EXPECT_EQ(lookups, (std::map<std::string, int>{{"cvIs64bit", 1}, {"QvAndroidTouchStructureMemSize", 1}}));
}

// A missing entry point fails on its call with an error naming it; other calls keep working.
TEST_F(CorvelInterfaceTest, MissingEntryPointNamesIt) {
    UseLibrary({"cvGetAESKey"});
    try {
        CorvelInterface::cvGetAESKey();
        FAIL() << "no error";
    } catch (const Engine::Exception& error) {
        EXPECT_STREQ(error.what(),
                     "CorvelInterface: unable to find entry point \"cvGetAESKey\" in library \"corvel\"");
    }
    EXPECT_THROW(CorvelInterface::cvGetAESKey(), Engine::Exception);
    // A failed look-up is not remembered, so the second call asks the resolver again.
    EXPECT_EQ(lookups["cvGetAESKey"], 2);
    // Holds for either pointer size; what counts is that the call gets through.
    EXPECT_TRUE(CorvelInterface::cvIs64bit() || sizeof(void*) == 4);
}

TEST_F(CorvelInterfaceTest, StringsAndVersion) {
    CorvelInterface::NativeString text = CorvelInterface::cvNewCppString();
    EXPECT_EQ(CorvelInterface::CppStringToBytes(text), Bytes{});
    CorvelInterface::cvSetCppString(text, "abc");
    EXPECT_EQ(CorvelInterface::CppStringToBytes(text), (Bytes{'a', 'b', 'c'}));
    // The caller owns the string from cvNewCppString on and has to hand it back here.
    CorvelInterface::cvDelCppString(text);

    EXPECT_EQ(CorvelInterface::GetBuildVersion(), NativeLibrary::BuildVersion());
    // The length counts bytes: h takes one and é two, so 3 leaves out the exclamation mark.
    EXPECT_EQ(CorvelInterface::PtrToString("h\xc3\xa9!", 3), "h\xc3\xa9");
    // An invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(CorvelInterface::PtrToString("a\xff", 2), "a\xef\xbf\xbd");
    EXPECT_EQ(CorvelInterface::PtrToString(nullptr, 4), "");
}

TEST_F(CorvelInterfaceTest, PopsTouchEvents) {
    NativeLibrary::PushTouchEvent({3, 2, 100, 200, 0.25f, 0, 99});
    Engine::NativeTouchEvent record;
    ASSERT_EQ(CorvelInterface::QvAndroidPopTouchEvent(&record), 1u);
    EXPECT_EQ(record.FingerId, 3);
    EXPECT_EQ(record.Y, 200);
    EXPECT_EQ(record.EventTime, 99);
    // The pop took the sole event off the queue, so now it returns 0.
    EXPECT_EQ(CorvelInterface::QvAndroidPopTouchEvent(&record), 0u);
}

// The native decode releases the result buffer on success and failure alike.
TEST_F(CorvelInterfaceTest, DecodeReleasesNativeBuffers) {
    UseLibrary({}, true);
    EXPECT_EQ(CorvelInterface::DecodeData(Bytes{'a', 'b'}), (Bytes{'A', 'B'}));
    EXPECT_EQ(CorvelInterface::DecodeData(Bytes{}), Bytes{});
    decodeFails = true;
    EXPECT_THROW(CorvelInterface::DecodeData(Bytes{'x'}), Engine::Exception);
    // One buffer each for "ab", the empty input and the failed call.
    EXPECT_EQ(buffersOut, 3);
    EXPECT_EQ(buffersFreed, 3);
}

TEST_F(CorvelInterfaceTest, DecodesThroughTheLibrary) {
    std::string encoded = Engine::EncodedFile::Encode("return 1");
    EXPECT_EQ(CorvelInterface::DecodeData(Bytes(encoded.begin(), encoded.end())),
              (Bytes{'r', 'e', 't', 'u', 'r', 'n', ' ', '1'}));
    // Cuts the encoded text short, so that the library itself reports the failure.
    std::string broken = encoded.substr(0, 14);
    try {
        CorvelInterface::DecodeData(Bytes(broken.begin(), broken.end()));
        FAIL() << "no error";
    } catch (const Engine::Exception& error) {
        EXPECT_STREQ(error.what(), "CorvelInterface::DecodeData: cvDecodeData failed on 14 bytes");
    }
}

TEST_F(CorvelInterfaceTest, ExitEndsTheProcess) {
    // The statement runs in a child process, so cvExit does not end the test program.
    EXPECT_EXIT(CorvelInterface::cvExit(3), ::testing::ExitedWithCode(3), "");
}
