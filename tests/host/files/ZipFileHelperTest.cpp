#include "host/files/ZipFileHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "support/TempDir.h"

namespace GameCore {
namespace {

namespace fs = std::filesystem;

struct ZipItem {
    std::string name;
    std::string bytes;
    bool symbolicLink = false;
    bool stored = false;
};

// Writes an archive with exactly these entry names (names ending in "/" become folders).
void WriteZip(const std::string& file, const std::vector<ZipItem>& items) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipItem& item : items) {
        zip_int64_t index;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source = zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(index, 0) << item.name << ": " << zip_strerror(archive);
        if (item.stored) {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (item.symbolicLink) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class ZipFileHelperTest : public testing::Test {
protected:
    void TearDown() override { ZipFileHelper::ResetInstance(); }

    // Polls the flags as a script would, with a generous limit so a hang fails instead of blocking.
    bool Finish(ZipFileHelper& helper) {
        for (int i = 0; i < 2000 && !helper.IsCompleteFlag && !helper.IsExtractErrorFlag; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        helper.Wait();
        return helper.IsCompleteFlag;
    }

    PlomTest::TempDir dir;
};

// totalCount and extractedCount before each entry, then 0 and 0 with the complete flag.
TEST_F(ZipFileHelperTest, ReportsProgressAndExtracts) {
    WriteZip(dir / "a.zip", {{"one.txt", "1"}, {"sub/two.txt", "22"}, {"sub/deeper/three.txt", "333"}});
    ZipFileHelper& helper = ZipFileHelper::Instance();
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    helper.SetProgressListener([&](std::int64_t extracted, std::int64_t total) {
        std::lock_guard lock(mutex);
        reports.emplace_back(extracted, total);
    });
    dir.Write("out/sub/two.txt", "old contents");
    helper.ExtractZip(dir / "a.zip", dir / "out");
    ASSERT_TRUE(Finish(helper)) << helper.GetErrorMsg();
    EXPECT_FALSE(helper.IsExtractErrorFlag);
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}, {0, 0}}));
    EXPECT_EQ(helper.extractedCount, 0);
    EXPECT_EQ(helper.totalCount, 0);
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "out/one.txt"), "1");
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "out/sub/two.txt"), "22");
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "out/sub/deeper/three.txt"), "333");

    // A second run clears the flags first and works the same.
    helper.SetProgressListener(nullptr);
    helper.ExtractZip(dir / "a.zip", dir / "out2");
    EXPECT_TRUE(Finish(helper));
    EXPECT_TRUE(fs::is_regular_file(dir.Path() / "out2/sub/deeper/three.txt"));
}

struct RefusedCase {
    const char* name;
    std::vector<ZipItem> items;
    const char* entry;
};

// Any entry that could land outside the target refuses the archive before anything is written.
const RefusedCase refusedCases[] = {
    {"ParentComponent", {{"ok.txt", "1"}, {"../evil.txt", "x"}}, "../evil.txt"},
    {"InnerParentComponent", {{"ok.txt", "1"}, {"a/../../evil.txt", "x"}}, "a/../../evil.txt"},
    {"BackslashParent", {{"ok.txt", "1"}, {"a\\..\\..\\evil.txt", "x"}}, "a\\..\\..\\evil.txt"},
    {"Absolute", {{"ok.txt", "1"}, {"/tmp/evil.txt", "x"}}, "/tmp/evil.txt"},
    {"DriveLetter", {{"ok.txt", "1"}, {"C:evil.txt", "x"}}, "C:evil.txt"},
    {"SymbolicLink", {{"ok.txt", "1"}, {"link", "/etc", true}}, "link"},
};

class ZipFileHelperRefused : public ZipFileHelperTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ZipFileHelperRefused, SetsErrorNamingTheEntry) {
    WriteZip(dir / "bad.zip", GetParam().items);
    Engine::LogCapture log;
    ZipFileHelper helper;
    helper.ExtractZip(dir / "bad.zip", dir / "target/inner");
    EXPECT_FALSE(Finish(helper));
    EXPECT_TRUE(helper.IsExtractErrorFlag);
    std::string expected = std::string("refused entry \"") + GetParam().entry + "\"";
    EXPECT_NE(helper.GetErrorMsg().find(expected), std::string::npos) << helper.GetErrorMsg();
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ZipFileHelper::ExtractZip: " + helper.GetErrorMsg()));
    EXPECT_FALSE(fs::exists(dir.Path() / "target/inner/ok.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "target/evil.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(ZipFileHelper, ZipFileHelperRefused, testing::ValuesIn(refusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& row) {
                             return std::string(row.param.name);
                         });

// A link already inside the target folder does not lead an entry out of it.
TEST_F(ZipFileHelperTest, ExistingLinkInTargetIsNotFollowedOut) {
    fs::create_directories(dir.Path() / "outside");
    fs::create_directories(dir.Path() / "target");
    fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "target/escape");
    WriteZip(dir / "a.zip", {{"escape/evil.txt", "x"}});
    ZipFileHelper helper;
    helper.ExtractZip(dir / "a.zip", dir / "target");
    EXPECT_FALSE(Finish(helper));
    EXPECT_NE(helper.GetErrorMsg().find("refused entry \"escape/evil.txt\""), std::string::npos)
        << helper.GetErrorMsg();
    EXPECT_FALSE(fs::exists(dir.Path() / "outside/evil.txt"));
}

struct BrokenArchive {
    const char* name;
    std::string bytes;  // empty name: no file at all
    const char* message;
};

// A missing or corrupt archive sets the error flag with the library's message.
TEST_F(ZipFileHelperTest, BrokenArchivesSetTheErrorFlag) {
    WriteZip(dir / "good.zip", {{"a.txt", std::string(1000, 'a')}});
    std::string good = PlomTest::TempDir::Read(dir.Path() / "good.zip");
    std::string truncated = good.substr(0, good.size() / 2);
    const BrokenArchive cases[] = {
        {"missing", "", "No such file"},
        {"notzip", "this is not an archive at all", "Not a zip archive"},
        {"truncated", truncated, "Not a zip archive"},
    };
    for (const BrokenArchive& c : cases) {
        std::string file = dir / (std::string(c.name) + ".zip");
        if (!c.bytes.empty()) {
            dir.Write(std::string(c.name) + ".zip", c.bytes);
        }
        ZipFileHelper helper;
        helper.ExtractZip(file, dir / "out");
        EXPECT_FALSE(Finish(helper)) << c.name;
        EXPECT_TRUE(helper.IsExtractErrorFlag) << c.name;
        EXPECT_NE(helper.GetErrorMsg().find(c.message), std::string::npos)
            << c.name << ": " << helper.GetErrorMsg();
    }
}

// A file standing where a folder must go is a write failure in the target.
TEST_F(ZipFileHelperTest, WriteFailureSetsTheErrorFlag) {
    WriteZip(dir / "a.zip", {{"first.txt", "1"}, {"sub/two.txt", "2"}});
    dir.Write("out/sub", "a file, not a folder");
    ZipFileHelper helper;
    helper.ExtractZip(dir / "a.zip", dir / "out");
    EXPECT_FALSE(Finish(helper));
    EXPECT_TRUE(helper.IsExtractErrorFlag);
    EXPECT_NE(helper.GetErrorMsg().find("sub/two.txt"), std::string::npos) << helper.GetErrorMsg();
    // What was extracted before the failure stays.
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "out/first.txt"), "1");
}

// A damaged entry fails the extraction naming it, and the good file it would have replaced stays
// whole: each entry is written beside its target and renamed over it only once its CRC checked.
struct DamagedCase {
    const char* name;
    bool stored;
    const char* message;
};

class ZipFileHelperDamaged : public ZipFileHelperTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(ZipFileHelperDamaged, KeepsTheGoodFileOnDisk) {
    std::string payload(4000, 'z');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    WriteZip(dir / "good.zip", {{"a.txt", payload, false, GetParam().stored}});
    std::string bytes = PlomTest::TempDir::Read(dir.Path() / "good.zip");
    // A byte inside the entry's data, after the 30-byte local header and the name.
    bytes[30 + 5 + 20] ^= 0x55;
    dir.Write("bad.zip", bytes);
    dir.Write("out/a.txt", "the good file");
    ZipFileHelper helper;
    helper.ExtractZip(dir / "bad.zip", dir / "out");
    EXPECT_FALSE(Finish(helper));
    EXPECT_TRUE(helper.IsExtractErrorFlag);
    EXPECT_NE(helper.GetErrorMsg().find(GetParam().message), std::string::npos) << helper.GetErrorMsg();
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "out/a.txt"), "the good file");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(dir.Path() / "out")) {
        left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"}) << "no temporary file stays behind";
}

INSTANTIATE_TEST_SUITE_P(ZipFileHelper, ZipFileHelperDamaged,
                         testing::Values(DamagedCase{"deflated", false, "\"a.txt\""},
                                         DamagedCase{"stored", true, "\"a.txt\""}),
                         [](const testing::TestParamInfo<DamagedCase>& row) {
                             return std::string(row.param.name);
                         });

// A call while one runs is refused where scripts look, in the flags, and says why; the running
// state ends before the completion flag shows, so the next archive started on seeing it runs.
TEST_F(ZipFileHelperTest, RefusalIsVisibleAndCompletionFreesTheHelper) {
    WriteZip(dir / "one.zip", {{"one.txt", "1"}});
    WriteZip(dir / "two.zip", {{"two.txt", "2"}});
    ZipFileHelper helper;
    std::mutex gate;
    std::unique_lock held(gate);
    helper.SetProgressListener([&](std::int64_t, std::int64_t) { std::lock_guard wait(gate); });
    helper.ExtractZip(dir / "one.zip", dir / "out");
    Engine::LogCapture log;
    helper.ExtractZip(dir / "two.zip", dir / "out");
    EXPECT_FALSE(helper.IsCompleteFlag);
    EXPECT_TRUE(helper.IsExtractErrorFlag);
    EXPECT_NE(helper.GetErrorMsg().find("refused"), std::string::npos) << helper.GetErrorMsg();
    EXPECT_TRUE(log.Contains(
        Engine::LogType::Error,
        "ZipFileHelper::ExtractZip: an extraction is running, \"" + (dir / "two.zip") + "\" refused"));
    held.unlock();
    helper.Wait();
    helper.SetProgressListener({});

    // The complete flag as a script sees it, without waiting for the worker.
    helper.ExtractZip(dir / "one.zip", dir / "next");
    while (!helper.IsCompleteFlag && !helper.IsExtractErrorFlag) {
        std::this_thread::yield();
    }
    helper.ExtractZip(dir / "two.zip", dir / "next");
    EXPECT_TRUE(Finish(helper)) << helper.GetErrorMsg();
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "next/two.txt"), "2");
}

}  // namespace
}  // namespace GameCore
