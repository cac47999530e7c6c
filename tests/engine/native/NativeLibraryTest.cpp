/*
 * Calls the native C interface and the NativeLibrary class behind it, and checks results, output
 * arguments and logged errors. Key, package, touch queue and log callback are static state shared
 * by the process, so the fixtures call Reset to keep tests apart. File reads go from a name to
 * either the current package, for names below assets/, or the file system, and come back in a
 * native string handle that the caller creates and deletes. Packages are built in temporary
 * folders, as directories or zip files, and some have single entries damaged to see that reading
 * refuses them.
 */
#include "engine/native/NativeLibrary.h"

#include "engine/base/Log.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeEntryPoints.h"
#include "support/package/PackageStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Engine::LogCapture;
using Engine::LogType;
using Engine::NativeLibrary;
using Engine::NativeTouchEvent;
using PlomTest::PackageStore;
using PlomTest::TempDir;

namespace {

// Reset on both sides keeps a key or package from leaking between tests, including tests that do
// not use this fixture.
class NativeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { NativeLibrary::Reset(); }
    void TearDown() override { NativeLibrary::Reset(); }
};

// Reads a file through the native string calls, as the host does.
std::string ReadThroughNative(const std::string& name, std::int32_t* result = nullptr) {
    void* content = cvNewCppString();
    std::int32_t status = cvReadFileContent(content, name.c_str());
    // The bytes are copied by length, so embedded NULs survive, and before the handle is deleted,
    // which ends the life of the buffer the pointer refers to.
    std::string bytes(cvCStrCppString(content), static_cast<std::size_t>(cvLenCppString(content)));
    cvDelCppString(content);
    if (result != nullptr) {
        *result = status;
    }
    return bytes;
}

}  // namespace

// Every entry point of the call table is found by its name; unknown names are not.
TEST(NativeLibrary, FindsEveryEntryPointByName) {
    const char* names[] = {"cvReadFileContent",
                           "cvGetFileSize",
                           "cvIsAbsolutePath",
                           "cvIsFileExist",
                           "cvIsDirectoryExist",
                           "QvAndroidPopTouchEvent",
                           "QvAndroidTouchStructureMemSize",
                           "cvGetAESKey",
                           "cvInflate",
                           "cvDecodeData",
                           "cvFreeCharPtr",
                           "cvNewCppString",
                           "cvDelCppString",
                           "cvCStrCppString",
                           "cvLenCppString",
                           "cvSetCppString",
                           "cvExit",
                           "cvIs64bit",
                           "cvGetBuildVersion",
                           "startEngine",
                           "setBuglyLogFuncPtr"};
    for (const char* name : names) {
        EXPECT_NE(NativeLibrary::FindEntryPoint(name), nullptr) << name;
    }
    EXPECT_EQ(NativeLibrary::FindEntryPoint("cvMissing"), nullptr);
    // This is a real name less its last letter, so a lookup that accepts a matching prefix would
    // fail here.
    EXPECT_EQ(NativeLibrary::FindEntryPoint("cvGetAESKe"), nullptr);
    EXPECT_EQ(NativeLibrary::FindEntryPoint("cvGetFileSize"), reinterpret_cast<void*>(&cvGetFileSize));
}

// Native strings hold any bytes, embedded NULs included, and report their length.
TEST(NativeLibrary, NativeStringsHoldBytes) {
    void* text = cvNewCppString();
    EXPECT_EQ(cvLenCppString(text), 0);
    EXPECT_STREQ(cvCStrCppString(text), "");
    // The accented letter takes two bytes in UTF-8, so the result is 1 + 2 + 3 = 6 bytes, not 5
    // characters.
    EXPECT_EQ(cvSetCppString(text, "h\xc3\xa9llo"), 6);
    EXPECT_EQ(std::string(cvCStrCppString(text), 6), "h\xc3\xa9llo");
    cvDelCppString(text);
    cvDelCppString(nullptr);
    EXPECT_EQ(cvLenCppString(nullptr), 0);
}

TEST(NativeLibrary, ReportsBuildAndPlatform) {
    const char* version = nullptr;
    std::int32_t length = cvGetBuildVersion(&version);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version, static_cast<std::size_t>(length)), NativeLibrary::BuildVersion());
    EXPECT_EQ(NativeLibrary::BuildVersion().rfind("plom-native ", 0), 0u);
    EXPECT_EQ(cvIs64bit(), sizeof(void*) == 8 ? 1 : 0);
    EXPECT_EQ(QvAndroidTouchStructureMemSize(), 32u);
}

TEST(NativeLibrary, ExitEndsTheProcessWithTheCode) {
    EXPECT_EXIT(cvExit(7), ::testing::ExitedWithCode(7), "");
}

// The touch queue hands out events oldest first as 32-byte records and reports an empty queue.
TEST_F(NativeLibraryTest, TouchQueueIsFirstInFirstOut) {
    unsigned char record[32];
    // The filler shows that popping from an empty queue leaves the caller's record untouched.
    std::memset(record, 0xAB, sizeof(record));
    EXPECT_EQ(QvAndroidPopTouchEvent(record), 0u);
    EXPECT_EQ(record[0], 0xAB);
    EXPECT_EQ(QvAndroidPopTouchEvent(nullptr), 0u);

    NativeLibrary::PushTouchEvent({1, 1, 10, 20, 0.5f, 0, 1000});
    // A negative coordinate checks the sign, and the time needs more than 32 bits, so reading half
    // of the 8-byte field would give a wrong value.
    NativeLibrary::PushTouchEvent({2, 3, -5, 7, 1.0f, 0, 0x123456789});
    ASSERT_EQ(QvAndroidPopTouchEvent(record), 1u);
    NativeTouchEvent first;
    std::memcpy(&first, record, sizeof(first));
    EXPECT_EQ(first.FingerId, 1);
    EXPECT_EQ(first.ActionType, 1);
    EXPECT_EQ(first.X, 10);
    EXPECT_EQ(first.Y, 20);
    EXPECT_FLOAT_EQ(first.Pressure, 0.5f);
    EXPECT_EQ(first.EventTime, 1000);
    // Little-endian offsets as the host reads them.
    std::int64_t eventTime = 0;
    ASSERT_EQ(QvAndroidPopTouchEvent(record), 1u);
    // Six values precede the time, 4 bytes apart, which puts it at 6 * 4 = 24 and X, the third
    // value, at 2 * 4 = 8.
    std::memcpy(&eventTime, record + 24, 8);
    EXPECT_EQ(eventTime, 0x123456789);
    std::int32_t x = 0;
    std::memcpy(&x, record + 8, 4);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(QvAndroidPopTouchEvent(record), 0u);
}

TEST_F(NativeLibraryTest, TouchQueueTakesEventsFromOtherThreads) {
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Each writer uses its own finger id and counts X up from 0, so the reader can check order
        // per writer while the four streams mix freely.
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                NativeLibrary::PushTouchEvent({t, 2, i, 0, 0.0f, 0, i});
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    int popped = 0;
    // -1 lies below the first X of 0. The check asks for rising values, so a duplicated or
    // reordered event fails it, and the total of 4 * 500 = 2000 catches a lost one.
    int lastPerFinger[4] = {-1, -1, -1, -1};
    while (std::optional<NativeTouchEvent> touchEvent = NativeLibrary::PopTouchEvent()) {
        EXPECT_GT(touchEvent->X, lastPerFinger[touchEvent->FingerId]);
        lastPerFinger[touchEvent->FingerId] = touchEvent->X;
        ++popped;
    }
    EXPECT_EQ(popped, 4 * perThread);
}

// The key comes only from the setting: 32 hex digits, either case; anything else is refused
// without showing the key and keeps the previous one.
TEST_F(NativeLibraryTest, AesKeyFromHexSetting) {
    EXPECT_EQ(cvGetAESKey(), nullptr);
    // The digit pairs spell the bytes 0 to 15 in order, with both letter cases mixed, so key[i]
    // must equal i.
    ASSERT_TRUE(NativeLibrary::SetAesKeyHex("000102030405060708090a0B0c0D0e0F"));
    const auto* key = static_cast<const std::uint8_t*>(cvGetAESKey());
    ASSERT_NE(key, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(key[i], i);
    }

    struct Case {
        const char* name;
        const char* hex;
        const char* error;
    };
    // The last two rows have exactly 32 characters, so they pass the length check and fail on a
    // character instead. The messages give a length or a reason and leave the rejected text out.
    const Case cases[] = {
        {"short", "00010203",
         "NativeLibrary::SetAesKeyHex: the key must be 32 hexadecimal digits, got 8 characters"},
        {"long", "000102030405060708090a0b0c0d0e0f00",
         "NativeLibrary::SetAesKeyHex: the key must be 32 hexadecimal digits, got 34 characters"},
        {"empty", "", "NativeLibrary::SetAesKeyHex: the key must be 32 hexadecimal digits, got 0 characters"},
        {"notHex", "zz0102030405060708090a0b0c0d0e0f",
         "NativeLibrary::SetAesKeyHex: the key holds a character that is not a hexadecimal digit"},
        {"space", "00010203040506070809 a0b0c0d0e0f",
         "NativeLibrary::SetAesKeyHex: the key holds a character that is not a hexadecimal digit"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(NativeLibrary::SetAesKeyHex(c.hex)) << c.name;
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.error}) << c.name;
        ASSERT_TRUE(NativeLibrary::GetAesKey()) << c.name;
        EXPECT_EQ((*NativeLibrary::GetAesKey())[15], 15) << c.name;
    }
    NativeLibrary::ClearAesKey();
    EXPECT_EQ(cvGetAESKey(), nullptr);
}

TEST_F(NativeLibraryTest, AesKeyFromEnvironment) {
    ::unsetenv(NativeLibrary::AesKeySetting);
    {
        LogCapture log;
        EXPECT_FALSE(NativeLibrary::LoadAesKeyFromEnvironment());
        EXPECT_TRUE(log.Contains(LogType::Error,
                                 "NativeLibrary::LoadAesKeyFromEnvironment: PLOM_AES_KEY is not set"));
    }
    ::setenv(NativeLibrary::AesKeySetting, "ffffffffffffffffffffffffffffffff", 1);
    EXPECT_TRUE(NativeLibrary::LoadAesKeyFromEnvironment());
    ::unsetenv(NativeLibrary::AesKeySetting);
    ASSERT_TRUE(NativeLibrary::GetAesKey());
    EXPECT_EQ((*NativeLibrary::GetAesKey())[0], 0xFF);
}

TEST_F(NativeLibraryTest, StartEngineRecordsPathsAndCreatesTheLogFolder) {
    TempDir dir;
    // Neither errors nor native exists yet, so the folder's parent has to be created as well.
    std::string writable = dir / "errors/native";
    startEngine(nullptr, writable.c_str(), "https://ci.invalid/report");
    EXPECT_EQ(NativeLibrary::WritablePath(), writable);
    EXPECT_EQ(NativeLibrary::CiUrl(), "https://ci.invalid/report");
    EXPECT_TRUE(std::filesystem::is_directory(writable));
}

namespace {
// The callback is a plain function pointer and cannot capture anything, so it writes to this
// namespace-level list.
std::vector<std::string> nativeLines;
void RecordNativeLine(std::int32_t level, const char* tag, const char* message) {
    nativeLines.push_back(std::to_string(level) + " " + tag + " " + message);
}
}  // namespace

TEST_F(NativeLibraryTest, NativeLogGoesToTheRegisteredCallback) {
    nativeLines.clear();
    // With no callback the line is dropped, not kept for later: registering one afterwards does
    // not bring it back.
    NativeLibrary::NativeLog(3, "corvel", "dropped");
    setBuglyLogFuncPtr(&RecordNativeLine);
    NativeLibrary::NativeLog(4, "corvel", "kept");
    setBuglyLogFuncPtr(nullptr);
    NativeLibrary::NativeLog(5, "corvel", "dropped too");
    EXPECT_EQ(nativeLines, std::vector<std::string>{"4 corvel kept"});
}

// Plain file-system names: absolute and relative paths, sizes, existence.
TEST_F(NativeLibraryTest, FileSystemNames) {
    TempDir dir;
    std::string file = dir.Write("sub/data.bin", std::string("a\0b", 3));
    EXPECT_EQ(ReadThroughNative(file), std::string("a\0b", 3));
    EXPECT_EQ(cvGetFileSize(file.c_str()), 3);
    EXPECT_EQ(cvIsFileExist(file.c_str()), 1);
    EXPECT_EQ(cvIsFileExist((dir / "sub").c_str()), 0);
    EXPECT_EQ(cvIsDirectoryExist((dir / "sub").c_str()), 1);
    EXPECT_EQ(cvIsDirectoryExist(file.c_str()), 0);
    EXPECT_EQ(cvIsAbsolutePath(file.c_str()), 1);
    EXPECT_EQ(cvIsAbsolutePath("relative/name"), 0);
    EXPECT_EQ(cvIsAbsolutePath(""), 0);

    std::int32_t status = 0;
    void* content = cvNewCppString();
    // Old content shows that a failed read empties the string; otherwise the caller could mistake
    // stale bytes for the file.
    cvSetCppString(content, "old");
    EXPECT_EQ(cvReadFileContent(content, (dir / "missing").c_str()), -1);
    EXPECT_EQ(cvLenCppString(content), 0);
    cvDelCppString(content);
    EXPECT_EQ(ReadThroughNative(dir / "sub", &status), "");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(cvGetFileSize((dir / "missing").c_str()), -1);
    EXPECT_EQ(cvIsFileExist(""), 0);
}

// The package reached through "assets/" names: same cases over a folder, a zip and a zip whose
// files sit below one top folder.
class NativePackageTest : public ::testing::TestWithParam<PackageStore> {
protected:
    void SetUp() override {
        NativeLibrary::Reset();
        // One set of files goes into all three layouts, so the tests below expect the same answers
        // from each. The binary entry gives its length because it starts with a NUL.
        std::string path = PlomTest::BuildPackage(dir, GetParam(),
                                                  {{"assets/config.json", "{\"a\":1}"},
                                                   {"assets/scripts/main.lua", "print('hi')"},
                                                   {"assets/empty.txt", ""},
                                                   {"assets/bin/blob", std::string("\0\x01\x02", 3)}});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // missing package.
        ASSERT_TRUE(NativeLibrary::SetPackage(path));
    }
    void TearDown() override { NativeLibrary::Reset(); }

    TempDir dir;
};

TEST_P(NativePackageTest, ReadsPackagedFiles) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;
    };
    // The last two rows are other spellings of the first name: the path is normalised before the
    // lookup, so a dot-dot segment and a doubled slash lead to the same entry.
    const Case cases[] = {
        {"root", "assets/config.json", "{\"a\":1}"},
        {"nested", "assets/scripts/main.lua", "print('hi')"},
        {"binary", "assets/bin/blob", std::string("\0\x01\x02", 3)},
        {"dotSegments", "assets/scripts/../config.json", "{\"a\":1}"},
        {"doubledSlash", "assets//config.json", "{\"a\":1}"},
    };
    for (const Case& c : cases) {
        std::int32_t status = -2;
        EXPECT_EQ(ReadThroughNative(c.file, &status), c.content) << c.name;
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(cvIsFileExist(c.file), 1) << c.name;
        EXPECT_EQ(cvGetFileSize(c.file), static_cast<std::int32_t>(c.content.size())) << c.name;
    }
    // An empty file is a success with status 0 and size 0, unlike a missing one, which gives -1
    // for both.
    std::int32_t status = 0;
    EXPECT_EQ(ReadThroughNative("assets/empty.txt", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cvIsFileExist("assets/empty.txt"), 1);
    EXPECT_EQ(cvGetFileSize("assets/empty.txt"), 0);
}

TEST_P(NativePackageTest, MissingNamesAndDirectories) {
    struct Case {
        const char* name;
        const char* file;
    };
    // The trailing slash makes a file name invalid, though it is accepted for folders further
    // down. The last row climbs above the package root: after the dots are resolved it is
    // ../config.json.
    const Case missing[] = {
        {"absent", "assets/nope.txt"},
        {"folderAsFile", "assets/scripts"},
        {"trailingSlash", "assets/config.json/"},
        {"wrongCase", "assets/Config.json"},
        {"escapes", "assets/../assets/../../config.json"},
    };
    for (const Case& c : missing) {
        std::int32_t status = 0;
        EXPECT_EQ(ReadThroughNative(c.file, &status), "") << c.name;
        EXPECT_EQ(status, -1) << c.name;
        EXPECT_EQ(cvIsFileExist(c.file), 0) << c.name;
        EXPECT_EQ(cvGetFileSize(c.file), -1) << c.name;
    }
    EXPECT_EQ(cvIsDirectoryExist("assets"), 1);
    EXPECT_EQ(cvIsDirectoryExist("assets/scripts"), 1);
    EXPECT_EQ(cvIsDirectoryExist("assets/scripts/"), 1);
    EXPECT_EQ(cvIsDirectoryExist("assets/config.json"), 0);
    EXPECT_EQ(cvIsDirectoryExist("assets/none"), 0);
}

TEST_P(NativePackageTest, TellsPackagedNamesFromPaths) {
    struct Case {
        const char* name;
        const char* file;
        bool packaged;
    };
    // The name alone decides, after dot segments are resolved: a missing file below assets/ is
    // still a packaged name, while assets/../config.json resolves to config.json and is not. The
    // prefix has to end at a slash or at the end of the name, which rules out assetsx.
    const Case cases[] = {
        {"assetsFile", "assets/config.json", true},
        {"assetsMissing", "assets/none.txt", true},
        {"assetsFolder", "assets", true},
        {"leavesAssets", "assets/../config.json", false},
        {"absolute", "/tmp/assets/config.json", false},
        {"otherRelative", "data/assets/config.json", false},
        {"prefixOnly", "assetsx/config.json", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeLibrary::IsPackagedName(c.file), c.packaged) << c.name;
    }
    ASSERT_TRUE(NativeLibrary::SetPackage(""));
    EXPECT_FALSE(NativeLibrary::IsPackagedName("assets/config.json"));
}

// Zip reads share one archive handle; readers on several threads all get whole files.
TEST_P(NativePackageTest, ReadsFromSeveralThreads) {
    std::vector<std::thread> readers;
    // Four readers make 200 reads each. They count mismatches in an atomic, and the test thread
    // checks the sum after joining them, before the captured variable goes out of scope.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i) {
                if (ReadThroughNative("assets/scripts/main.lua") != "print('hi')") {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, NativePackageTest,
                         ::testing::Values(PackageStore::Folder, PackageStore::Zip,
                                           PackageStore::ZipWithTopFolder),
                         [](const ::testing::TestParamInfo<PackageStore>& store) {
                             return std::string(PlomTest::PackageStoreName(store.param));
                         });

// An entry whose sizes or data lie is refused with its name, never read short, never allocated
// by its declared size; the intact row reads through the same code.
enum class Damage { None, DeclaresFourGiB, DeclaresFewerBytes, FlippedDataByte, StoredDeclaresMore };

// stored picks an uncompressed entry, which matters for the kind of damage: without compression a
// changed byte leaves the size right, and packed and plain sizes are equal.
struct DamagedEntryCase {
    const char* name;
    bool stored;
    Damage damage;
};

class NativeDamagedPackageTest : public ::testing::TestWithParam<DamagedEntryCase> {
protected:
    void TearDown() override { NativeLibrary::Reset(); }
    TempDir dir;
};

// Overwrites four bytes with the value, lowest byte first, as zip headers store numbers:
// 0xfffff000 becomes 00 f0 ff ff. The four bytes must already exist in the string.
void PutLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

std::uint32_t GetLittle32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // The loop starts at the highest byte and shifts it up as lower ones follow. The cast to
        // unsigned char keeps bytes of 0x80 and up from being sign-extended into the upper bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

TEST_P(NativeDamagedPackageTest, RefusesTheEntryByName) {
    const DamagedEntryCase& c = GetParam();
    std::string payload(20000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>('a' + (i * 13 + i / 97) % 26);
    }
    std::string path = dir / "package.zip";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive is
    // closed, so payload has to live until then.
    zip_source_t* source = zip_source_buffer(archive, payload.data(), payload.size(), 0);
    zip_int64_t index = zip_file_add(archive, "assets/big.txt", source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             c.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    ASSERT_EQ(zip_close(archive), 0);

    // The damage is done to the raw bytes of the finished archive, since libzip itself would write
    // sizes that match the data.
    std::string bytes = TempDir::Read(path);
    // This signature starts the central directory entry. A stored payload cannot contain it, as it
    // consists of lowercase letters.
    std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    std::uint32_t compressed = GetLittle32(bytes, central + 20);
    // Local header at 0: sizes at 18 and 22; central header: sizes at 20 and 24.
    auto declare = [&](std::uint32_t packed, std::uint32_t plain) {
        // Local and central header get the same values, so they agree with each other and just the
        // data can contradict them.
        PutLittle32(bytes, 18, packed);
        PutLittle32(bytes, 22, plain);
        PutLittle32(bytes, central + 20, packed);
        PutLittle32(bytes, central + 24, plain);
    };
    switch (c.damage) {
        case Damage::None:
            break;
        case Damage::DeclaresFourGiB:
            // This is 4096 below 4 GiB. The value stays short of 0xffffffff, which in a zip header
            // means that the size is in a zip64 field.
            declare(compressed, 0xfffff000u);
            break;
        case Damage::DeclaresFewerBytes:
            // Declares 19900 bytes where the stream expands to 20000; returning the first 19900
            // would be a silent short read.
            declare(compressed, static_cast<std::uint32_t>(payload.size() - 100));
            break;
        case Damage::FlippedDataByte:
            // The local header has 30 fixed bytes and the name assets/big.txt has 14, and the flip
            // lands 40 bytes further on. Changing bit 0x20 turns a lowercase letter into a
            // capital: the sizes still match, and the checksum is what gives it away.
            bytes[30 + 14 + 40] ^= 0x20;
            break;
        case Damage::StoredDeclaresMore:
            // Both sizes grow to 20016, so they stay equal as a stored entry requires, but the
            // last 16 bytes belong to what follows the data in the archive.
            declare(compressed + 16, static_cast<std::uint32_t>(payload.size() + 16));
            break;
    }
    dir.Write("package.zip", bytes);
    ASSERT_TRUE(NativeLibrary::SetPackage(path));
    LogCapture log;
    std::int32_t status = 0;
    std::string read = ReadThroughNative("assets/big.txt", &status);
    if (c.damage == Damage::None) {
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(read == payload);
        return;
    }
    EXPECT_EQ(status, -1);
    EXPECT_EQ(read, "");
    EXPECT_TRUE(log.Contains(LogType::Error, "\"assets/big.txt\"")) << "the message names the entry";
}

// The two intact rows are the controls: they show that a refusal in the others comes from the
// damage and not from how the archive was built.
INSTANTIATE_TEST_SUITE_P(
    Entries, NativeDamagedPackageTest,
    ::testing::Values(DamagedEntryCase{"intact_deflated", false, Damage::None},
                      DamagedEntryCase{"intact_stored", true, Damage::None},
                      DamagedEntryCase{"declares_four_gib", false, Damage::DeclaresFourGiB},
                      DamagedEntryCase{"declares_fewer_bytes", false, Damage::DeclaresFewerBytes},
                      DamagedEntryCase{"flipped_stored_byte", true, Damage::FlippedDataByte},
                      DamagedEntryCase{"stored_declares_more", true, Damage::StoredDeclaresMore}),
    [](const ::testing::TestParamInfo<DamagedEntryCase>& row) { return std::string(row.param.name); });

TEST_F(NativeLibraryTest, RefusesWhatIsNotAPackage) {
    TempDir dir;
    dir.Write("noassets/readme.txt", "x");
    std::string notZip = dir.Write("fake.zip", "PK not really");
    std::string zipWithoutAssets = PlomTest::BuildPackage(dir, PackageStore::Zip, {{"other/a.txt", "a"}});
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"missing", dir / "nowhere",
         "NativeLibrary::SetPackage: no folder or zip archive at \"" + dir / "nowhere" + "\""},
        {"folderWithoutAssets", dir / "noassets",
         "NativeLibrary::SetPackage: no \"assets/\" in \"" + dir / "noassets" + "\""},
        {"zipWithoutAssets", zipWithoutAssets,
         "NativeLibrary::SetPackage: no \"assets/\" in \"" + zipWithoutAssets + "\""},
        {"notAZip", notZip, "NativeLibrary::SetPackage: cannot open \"" + notZip + "\": Not a zip archive"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(NativeLibrary::SetPackage(c.path)) << c.name;
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.error}) << c.name;
        EXPECT_EQ(NativeLibrary::PackagePath(), "") << c.name;
    }
}

// Without a package, "assets/" names are ordinary relative paths (development from a source tree).
TEST_F(NativeLibraryTest, AssetsNamesWithoutAPackageAreRelativePaths) {
    TempDir dir;
    dir.Write("assets/local.txt", "local");
    // The working directory belongs to the whole process, so it is saved here and put back before
    // dir is destroyed.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(ReadThroughNative("assets/local.txt"), "local");
    EXPECT_EQ(cvIsFileExist("assets/local.txt"), 1);
    EXPECT_EQ(cvGetFileSize("assets/local.txt"), 5);
    std::filesystem::current_path(previous);
}

// cvDecodeData and cvInflate hand out buffers released with cvFreeCharPtr; bad input gives -1
// and a null buffer.
TEST_F(NativeLibraryTest, DecodeAndInflateBuffers) {
    std::string plain = "return { level = 3 }";
    std::string encoded = Engine::EncodedFile::Encode(plain);
    // A non-null start value proves that the function writes the pointer itself.
    void* out = reinterpret_cast<void*>(1);
    std::int32_t length = cvDecodeData(encoded.data(), static_cast<std::int32_t>(encoded.size()), &out);
    ASSERT_EQ(length, static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(std::string(static_cast<char*>(out), plain.size()), plain);
    cvFreeCharPtr(out);

    length = cvDecodeData(plain.data(), static_cast<std::int32_t>(plain.size()), &out);
    ASSERT_EQ(length, static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(std::string(static_cast<char*>(out), plain.size()), plain);
    cvFreeCharPtr(out);

    // Null with length 0 is valid empty input: the result is 0 and a buffer that is not null and
    // still needs freeing.
    length = cvDecodeData(nullptr, 0, &out);
    EXPECT_EQ(length, 0);
    EXPECT_NE(out, nullptr);
    cvFreeCharPtr(out);

    uLongf zipped = compressBound(plain.size());
    std::string deflated(zipped, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &zipped,
                       reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
              Z_OK);
    // compress has replaced the upper bound from compressBound with the real length; without the
    // cut, the input would end in unused zeros.
    deflated.resize(zipped);
    length = cvInflate(deflated.data(), static_cast<std::int32_t>(deflated.size()), &out);
    ASSERT_EQ(length, static_cast<std::int32_t>(plain.size()));
    EXPECT_EQ(std::string(static_cast<char*>(out), plain.size()), plain);
    cvFreeCharPtr(out);

    LogCapture log;
    // A zlib stream ends in a 4-byte checksum. Without the last 3 bytes all data is there but
    // cannot be verified, and the call refuses it.
    EXPECT_EQ(cvInflate(deflated.data(), static_cast<std::int32_t>(deflated.size() - 3), &out), -1);
    EXPECT_EQ(out, nullptr);
    // Six bytes include the magic but not the 12-byte header, so the input counts as encoded and
    // truncated, not as plain data.
    EXPECT_EQ(cvDecodeData(encoded.data(), 6, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cvDecodeData(encoded.data(), -1, &out), -1);
    EXPECT_EQ(cvDecodeData(nullptr, 4, &out), -1);
    EXPECT_EQ(cvDecodeData(encoded.data(), 4, nullptr), -1);
    EXPECT_EQ(
        log.Texts(LogType::Error),
        (std::vector<std::string>{
            "cvInflate: corrupted or truncated zlib data of " + std::to_string(deflated.size() - 3) +
                " bytes",
            "EncodedFile::Decode: truncated header (6 bytes)", "cvDecodeData: invalid buffer of length -1",
            "cvDecodeData: invalid buffer of length 4", "cvDecodeData: outData is null"}));
}

namespace {

// A zip package with one entry stored as it is and one deflated.
std::string MixedZipPackage(const TempDir& dir, const std::string& stored, const std::string& deflated) {
    const std::string path = dir / "mixed.zip";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // EXPECT is used because gtest's ASSERT macros return from the function without a value, which
    // does not compile in one that returns a string.
    EXPECT_NE(archive, nullptr);
    const std::pair<const char*, const std::string*> entries[] = {{"assets/stored.bin", &stored},
                                                                  {"assets/deflated.bin", &deflated}};
    for (const auto& [name, bytes] : entries) {
        // The bytes are not copied, so both strings must stay alive until zip_close writes the
        // archive.
        zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 bytes == &stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

}  // namespace

// Random access to packaged files: a stored entry of a zip package reads at any offset; a deflated
// entry, a missing one and reads past the end are refused; folder packages are read by path.
TEST(NativePackagedFile, ReadsStoredZipEntriesInPlace) {
    NativeLibrary::Reset();
    TempDir dir;
    std::string stored(100000, '\0');
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // i / 256 raises the pattern by one in each 256-byte block, so a read from a neighbouring
        // block does not match.
        stored[i] = static_cast<char>(i * 7 + i / 256);
    }
    ASSERT_TRUE(NativeLibrary::SetPackage(MixedZipPackage(dir, stored, std::string(5000, 'd'))));
    std::unique_ptr<Engine::PackagedFile> file = NativeLibrary::OpenPackagedFile("assets/stored.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), stored.size());
    std::string part(300, '\0');
    ASSERT_TRUE(file->ReadAt(70000, part.data(), part.size()));
    EXPECT_EQ(part, stored.substr(70000, 300));
    // 99990 + 300 passes the end at 100000; the read is refused as a whole instead of returning
    // the 10 bytes that exist.
    EXPECT_FALSE(file->ReadAt(stored.size() - 10, part.data(), part.size()));
    // The offset is 2^64 - 6, and adding 10 wraps round to 4, so a bound check on that sum would
    // let it through.
    EXPECT_FALSE(file->ReadAt(~std::uint64_t{0} - 5, part.data(), 10));
    // Deflated data has to be expanded from its start, so an arbitrary offset cannot be read in
    // place and null is returned.
    EXPECT_EQ(NativeLibrary::OpenPackagedFile("assets/deflated.bin"), nullptr);
    EXPECT_EQ(NativeLibrary::OpenPackagedFile("assets/missing.bin"), nullptr);
    // The package may change; the open file keeps reading the one it came from.
    ASSERT_TRUE(
        NativeLibrary::SetPackage(PlomTest::BuildPackage(dir, PackageStore::Folder, {{"assets/a", "x"}})));
    ASSERT_TRUE(file->ReadAt(0, part.data(), part.size()));
    EXPECT_EQ(part, stored.substr(0, 300));
    // A folder package has no archive to read from; its files are opened through the path that
    // PackagedFilePath gives.
    EXPECT_EQ(NativeLibrary::OpenPackagedFile("assets/a"), nullptr);
    EXPECT_NE(NativeLibrary::PackagedFilePath("assets/a"), "");
    NativeLibrary::Reset();
}
