/*
 * Follows VirtualFileManager from start-up to saving, on real folders. Init reads
 * fingerprint.json, whose digest names the table file, and the table fills a map from virtual
 * names to stored paths. SearchFile looks up the stored path and tries it in the cache, the
 * downloadable content and the package, in that order. WriteFilesJson saves the map to the cache,
 * again under the name the fingerprint gives. Many tests skip Init and fill the map directly,
 * while those that call it must put their files in place first.
 */
#include "host/files/VirtualFileManager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileTableConfig.h"
#include "support/TempDir.h"

namespace GameCore {
namespace {

namespace fs = std::filesystem;

// A writable folder, a temporary folder and a package folder mounted as "assets/".
class VirtualFileManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Creates "pkg/assets", so the mounted package has its folder even in tests that add
        // nothing to it.
        root.Write("pkg/assets/.keep", "");
        ASSERT_TRUE(Engine::NativeLibrary::SetPackage(root / "pkg"));
        // Init is not called here, because tests have to write a fingerprint and table beforehand
        // or want to see it fail.
        manager = std::make_unique<VirtualFileManager>(root / "w", root / "t");
    }
    // Releases the package before the fixture, and with it the folder, is destroyed.
    void TearDown() override { Engine::NativeLibrary::Reset(); }

    // Returns the path on disk, not the name lookups give: SearchFile reports a packaged file as
    // "assets/" plus the relative name.
    std::string Package(const std::string& relative, const std::string& bytes = "p") {
        return root.Write("pkg/assets/" + relative, bytes);
    }
    // Here the returned path is the one SearchFile reports for a cached file, so tests can compare
    // the two directly.
    std::string Cache(const std::string& relative, const std::string& bytes = "c") {
        return root.Write("w/Caches/" + relative, bytes);
    }
    std::string Dlc(const std::string& relative, const std::string& bytes = "d") {
        return root.Write("w/Dlc/" + relative, bytes);
    }
    void PackageTable(const VirtualFileTableConfig& table, const std::string& md5 = "t1") {
        // The fingerprint and the table's file name are made from the same digest, which is how
        // Init gets from one to the other.
        Package("fingerprint.json", FingerPrint{md5, "", 3}.ToJson());
        Package(FingerPrint{md5, "", 3}.TableFileName(), table.ToJson());
    }
    std::vector<std::string> Names(const std::vector<std::shared_ptr<const VirtualFile>>& files) {
        std::vector<std::string> names;
        for (const auto& file : files) {
            names.push_back(file->VirtualName());
        }
        return names;
    }

    // Declared before the manager, so it is destroyed after it: members go in reverse order.
    PlomTest::TempDir root;
    std::unique_ptr<VirtualFileManager> manager;
};

TEST_F(VirtualFileManagerTest, PathsFollowTheWritableDirectory) {
    std::string w = root / "w";
    EXPECT_EQ(manager->AssetPath(), "assets");
    EXPECT_EQ(manager->WritablePath(), w);
    EXPECT_EQ(manager->CachePath(), w + "/Caches");
    EXPECT_EQ(manager->DlcPath(), w + "/Dlc");
    EXPECT_EQ(manager->UserDataPath(), w + "/Data");
    EXPECT_EQ(manager->ErrorLogPath(), w + "/Error");
    EXPECT_EQ(manager->StatsLogPath(), w + "/Stats");
    EXPECT_EQ(manager->TempPath(), root / "t");
    // A temporary path given in a mixed form: the backslash becomes a slash, "some/.." cancels
    // out, the trailing slash goes and the current folder is put in front.
    VirtualFileManager relative("w", "some/../tmp\\x/");
    EXPECT_EQ(relative.TempPath(), fs::current_path().string() + "/tmp/x");
}

// Init makes the storage folders (not Dlc) and loads the table the packaged fingerprint names.
TEST_F(VirtualFileManagerTest, InitLoadsTableNamedByFingerPrint) {
    VirtualFileTableConfig table;
    // The virtual name is category plus file name, "x64/main.lua". The stored path is the group's
    // path plus the file name with the digest before its extension, "lua/main.abcd.lua".
    table.AddVirtualFileEntry("lua", "x64", "", "", "main.lua", 4, "", "abcd");
    // The padded digest goes into the fingerprint as well as into the table's file name, and Init
    // must still arrive at that file.
    PackageTable(table, " t1\n");
    Package("lua/main.abcd.lua", "main");
    ASSERT_TRUE(manager->Init(nullptr));
    for (const char* folder : {"Caches", "Data", "Error", "Stats"}) {
        EXPECT_TRUE(fs::is_directory(root.Path() / "w" / folder)) << folder;
    }
    EXPECT_FALSE(fs::exists(root.Path() / "w/Dlc"));
    EXPECT_TRUE(fs::is_directory(root.Path() / "t"));
    EXPECT_EQ(manager->SearchFile("x64/main.lua"), "assets/lua/main.abcd.lua");
    // The stored path comes back without a root, whereas SearchFile above adds the root where the
    // file was found.
    EXPECT_EQ(manager->GetRealPathByVirtualName("x64/main.lua"), "lua/main.abcd.lua");
}

struct ShadowCase {
    const char* name;
    bool cache;
    bool dlc;
    bool package;
    const char* expectedRoot;  // "" when nothing is found
};

// The first root holding the stored path wins: cache, then downloadable content, then package.
const ShadowCase shadowCases[] = {
    {"AllThree", true, true, true, "cache"},         {"DlcAndPackage", false, true, true, "dlc"},
    {"CacheAndPackage", true, false, true, "cache"}, {"PackageOnly", false, false, true, "assets"},
    {"CacheOnly", true, false, false, "cache"},      {"None", false, false, false, ""},
};

class VirtualFileManagerShadow : public VirtualFileManagerTest,
                                 public testing::WithParamInterface<ShadowCase> {};

TEST_P(VirtualFileManagerShadow, FirstRootWins) {
    const ShadowCase& c = GetParam();
    manager->AddVirtualFile("x64", "x64", "", "", "main.lua", 1, "", "77");
    const std::string stored = "x64/main.77.lua";
    std::string expected;
    // The blocks run from the weakest root to the strongest, each overwriting the expected path.
    // With package and downloaded copies, "assets/..." is set first and then replaced by the Dlc
    // path.
    if (c.package) {
        Package(stored);
        expected = "assets/" + stored;
    }
    if (c.dlc) {
        Dlc(stored);
        expected = manager->DlcPath() + "/" + stored;
    }
    if (c.cache) {
        Cache(stored);
        expected = manager->CachePath() + "/" + stored;
    }
    EXPECT_EQ(manager->SearchFile("x64/main.lua"), expected);
    EXPECT_EQ(manager->IsVirtualFileRealExist("x64/main.lua"), !expected.empty());
    // An unversioned copy never stands in for the listed version.
    Cache("x64/main.lua");
    // Also covers the row without any stored copy: the unversioned file is now in the cache, yet
    // the answer must still be "".
    EXPECT_EQ(manager->SearchFile("x64/main.lua"), expected);
}

INSTANTIATE_TEST_SUITE_P(VirtualFileManager, VirtualFileManagerShadow, testing::ValuesIn(shadowCases),
                         [](const testing::TestParamInfo<ShadowCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(VirtualFileManagerTest, DeletingTheCachedCopyFallsBackToThePackage) {
    manager->AddVirtualFile("x64", "x64", "", "", "main.lua", 1, "", "77");
    std::string cached = Cache("x64/main.77.lua");
    Package("x64/main.77.lua");
    EXPECT_EQ(manager->SearchFile("x64/main.lua"), cached);
    fs::remove(cached);
    // The result changes without reloading the table, so each search has to look at the disk
    // again.
    EXPECT_EQ(manager->SearchFile("x64/main.lua"), "assets/x64/main.77.lua");
}

// Names outside the map are searched as they are; absolute names are only checked.
TEST_F(VirtualFileManagerTest, SearchFileOfPlainAndAbsoluteNames) {
    std::string cached = Cache("notes/plain.txt");
    EXPECT_EQ(manager->SearchFile("notes/plain.txt"), cached);
    EXPECT_EQ(manager->SearchFile(cached), cached);
    // A missing absolute path gives "" and is not looked for in another root.
    EXPECT_EQ(manager->SearchFile(root / "w/Caches/missing.txt"), "");
    Cache("abs/x");
    // "abs/x" exists in the cache, but the leading slash makes the name absolute, so it must not
    // be tried below the roots.
    EXPECT_EQ(manager->SearchFile("/abs/x"), "");
    EXPECT_EQ(manager->SearchFile(""), "");
    EXPECT_EQ(manager->SearchFile("nothing"), "");
    // These two know the map only. SearchFile can find an unlisted file on disk, but there is no
    // record of it here.
    EXPECT_EQ(manager->GetRealPathByVirtualName("nothing"), "");
    EXPECT_EQ(manager->GetVirtualFileByVirtualName("nothing"), nullptr);
}

struct SelectionCase {
    const char* name;
    const char* resolution;
    const char* language;
    bool loaded;
};

// With the engine's values ("" and zh_CN): every zh_CN group, and groups with neither variant.
const SelectionCase selectionCases[] = {
    {"Plain", "", "", true},
    {"Language", "", "zh_CN", true},
    {"LanguageAnyResolution", "hd", "zh_CN", true},
    {"OtherLanguage", "", "en", false},
    {"ResolutionOnly", "hd", "", false},
    {"LanguageCaseMatters", "", "zh_cn", false},
};

class VirtualFileManagerSelection : public VirtualFileManagerTest,
                                    public testing::WithParamInterface<SelectionCase> {};

TEST_P(VirtualFileManagerSelection, SelectsGroupsByVariant) {
    VirtualFileTableConfig table;
    // Resolution and language are not part of the virtual name, so each row can be looked up as
    // "ui/a.png".
    table.AddVirtualFileEntry("res", "ui", GetParam().resolution, GetParam().language, "a.png", 1, "", "m");
    manager->LoadVirtualTable(table);
    EXPECT_EQ(manager->GetVirtualFileByVirtualName("ui/a.png") != nullptr, GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(VirtualFileManager, VirtualFileManagerSelection, testing::ValuesIn(selectionCases),
                         [](const testing::TestParamInfo<SelectionCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(VirtualFileManagerTest, EngineResolutionSelectsItsGroups) {
    // Set before loading, since the groups taken from the table depend on these values. "hd" alone
    // and "en" alone are enough for a group, and the "sd" group is left out.
    manager->SetVariants("hd", "en");
    VirtualFileTableConfig table;
    table.AddVirtualFileEntry("res", "ui", "hd", "", "a.png", 1, "", "m");
    table.AddVirtualFileEntry("res", "ui", "sd", "", "b.png", 1, "", "m");
    table.AddVirtualFileEntry("res", "ui", "", "en", "c.png", 1, "", "m");
    manager->LoadVirtualTable(table);
    EXPECT_EQ(Names(manager->Files()), (std::vector<std::string>{"ui/a.png", "ui/c.png"}));
}

// A name already present stops the load; what came before stays.
TEST_F(VirtualFileManagerTest, DuplicateVirtualNameFails) {
    VirtualFileTableConfig table;
    table.AddVirtualFileEntry("res", "ui", "hd", "zh_CN", "first.png", 1, "", "m");
    // Both groups match the language, so both are selected, and both give the virtual name
    // "ui/a.png".
    table.AddVirtualFileEntry("res", "ui", "hd", "zh_CN", "a.png", 1, "", "m");
    table.AddVirtualFileEntry("res", "ui", "sd", "zh_CN", "a.png", 1, "", "m");
    table.AddVirtualFileEntry("res", "ui", "sd", "zh_CN", "after.png", 1, "", "m");
    // Catches the exception by hand to compare its message, which EXPECT_THROW does not do.
    try {
        manager->LoadVirtualTable(table);
        FAIL() << "no duplicate error";
    } catch (const Engine::Exception& error) {
        EXPECT_STREQ(error.what(), "VirtualFileManager::AddVirtualFile: duplicate virtual name \"ui/a.png\"");
    }
    // The load is not rolled back: entries before the duplicate stay and "after.png" is never
    // reached.
    EXPECT_EQ(Names(manager->Files()), (std::vector<std::string>{"ui/first.png", "ui/a.png"}));
    // A different path does not help, because the virtual name alone must be unique.
    EXPECT_THROW(manager->AddVirtualFile("other", "ui", "", "", "first.png", 0, "", ""), Engine::Exception);
    DlcFileTableConfig dlc("s");
    dlc.AddVirtualFileEntry("p", "ui", "first.png", 0, "", "");
    // Entries of downloadable content share the same map, so they collide with the table's names.
    EXPECT_THROW(manager->LoadVirtualTableByDlc(dlc), Engine::Exception);
    manager->ClearTable();
    EXPECT_TRUE(manager->Files().empty());
    manager->LoadVirtualTableByDlc(dlc);
    // An entry with an empty digest is stored under its plain file name.
    EXPECT_EQ(manager->GetRealPathByVirtualName("ui/first.png"), "p/first.png");
}

// Replacing a record keeps its place in enumeration and in the written table.
TEST_F(VirtualFileManagerTest, AddOrUpdateKeepsOrderThroughWriteFilesJson) {
    Package("fingerprint.json", FingerPrint{"old", "", 1}.ToJson());
    manager->AddVirtualFile("res", "ui", "", "", "a.png", 1, "", "a1");
    manager->AddVirtualFile("lua", "x64", "", "", "m.lua", 1, "", "m1");
    manager->AddVirtualFile("res", "ui", "", "", "b.png", 1, "", "b1");
    // Replaces the record from the first call; the following call uses a new name and so adds one
    // at the end.
    manager->AddOrUpdateVirtualFile("res", "ui", "", "", "a.png", 9, "", "a2");
    manager->AddOrUpdateVirtualFile("dl", "ui", "", "", "c.png", 3, "", "c1");
    EXPECT_EQ(Names(manager->FindFilesByCategory("ui")),
              (std::vector<std::string>{"ui/a.png", "ui/b.png", "ui/c.png"}));
    EXPECT_EQ(manager->GetVirtualFileByVirtualName("ui/a.png")->Md5(), "a2");
    // The entry is listed, but no file for it exists under any root.
    EXPECT_EQ(manager->SearchFile("ui/a.png"), "");

    // The cached fingerprint, found first, names the written table.
    Cache("fingerprint.json", FingerPrint{"new", "", 2}.ToJson());
    // The package holds a fingerprint with the digest "old", so writing "file.new.json" shows that
    // the cached one was used.
    ASSERT_TRUE(manager->WriteFilesJson());
    auto written = VirtualFileTableConfig::CreateFromFile(manager->CachePath() + "/file.new.json");
    // Entries with the same path and category share a group. "b.png" joins "a.png" although
    // "m.lua" was added between them, and "dl" is a group of its own.
    ASSERT_EQ(written.layout.size(), 3u);
    EXPECT_EQ(written.layout[0].file,
              (std::vector<VirtualFileEntryConfig>{{"a.png", 9, "", "a2"}, {"b.png", 1, "", "b1"}}));
    EXPECT_EQ(written.layout[1].path, "lua");
    EXPECT_EQ(written.layout[2].path, "dl");

    // The next start reads it back in the same order.
    VirtualFileManager next(root / "w", root / "t");
    ASSERT_TRUE(next.Init(nullptr));
    // The order is that of the groups in the table, so "b.png" now comes before "m.lua", unlike
    // the order of adding.
    EXPECT_EQ(Names(next.Files()),
              (std::vector<std::string>{"ui/a.png", "ui/b.png", "x64/m.lua", "ui/c.png"}));
}

// A write cut short by a full disk leaves the previous table whole and no temporary file behind.
TEST_F(VirtualFileManagerTest, InterruptedWriteKeepsThePreviousTable) {
    Cache("fingerprint.json", FingerPrint{"t", "", 1}.ToJson());
    manager->AddVirtualFile("res", "ui", "", "", "a.png", 1, "", "a1");
    ASSERT_TRUE(manager->WriteFilesJson());
    std::string tablePath = manager->CachePath() + "/file.t.json";
    std::string before = PlomTest::TempDir::Read(tablePath);
    // Makes the next table too large for the limit set below: the digests take 3200 characters and
    // the file names 1490, together 4690 against 4096 bytes.
    for (int i = 0; i < 200; ++i) {
        manager->AddVirtualFile("res", "ui", "", "", "f" + std::to_string(i) + ".png", i, "",
                                "0123456789abcdef");
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without this, the signal for exceeding the limit would end the process before the write
    // could report an error.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Engine::LogCapture log;
    // The result is kept and checked later, because the limit also applies to whatever the checks
    // might print to a file.
    bool written = manager->WriteFilesJson();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    ASSERT_EQ(log.Texts(Engine::LogType::Error).size(), 1u);
    EXPECT_EQ(log.Texts(Engine::LogType::Error)[0].rfind(
                  "FileUtility::WriteTextToFile: cannot write \"" + manager->CachePath(), 0),
              0u);
    EXPECT_EQ(PlomTest::TempDir::Read(tablePath), before);
    // Counts everything in the cache folder, so a temporary file under whatever name would be
    // noticed.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(manager->CachePath())) {
        ++files;
    }
    EXPECT_EQ(files, 2u);  // fingerprint and table only
    // The failed write must not disturb the records in memory: with the limit lifted, the same
    // call saves "a.png" and the 200 others.
    EXPECT_TRUE(manager->WriteFilesJson());
    EXPECT_EQ(VirtualFileTableConfig::CreateFromFile(tablePath).getFiles().size(), 201u);
}

// A downloaded fingerprint cannot make WriteFilesJson write outside the cache.
TEST_F(VirtualFileManagerTest, WriteFilesJsonRefusesAFingerPrintThatLeavesTheCache) {
    // Put into the table's name this gives "file./../../escaped.json", which leads from the cache
    // folder up to "w/escaped.json". The checks below look there and one level higher.
    Cache("fingerprint.json", R"({"md5": "/../../escaped"})");
    manager->AddVirtualFile("res", "ui", "", "", "a.png", 1, "", "a1");
    Engine::LogCapture log;
    EXPECT_FALSE(manager->WriteFilesJson());
    EXPECT_EQ(log.Texts(Engine::LogType::Error).size(), 1u);
    EXPECT_FALSE(fs::exists(root.Path() / "escaped.json"));
    EXPECT_FALSE(fs::exists(root.Path() / "w/escaped.json"));
}

TEST_F(VirtualFileManagerTest, WriteFilesJsonWithoutFingerPrintFails) {
    manager->AddVirtualFile("res", "ui", "", "", "a.png", 1, "", "a1");
    Engine::LogCapture log;
    EXPECT_FALSE(manager->WriteFilesJson());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                             "VirtualFileManager::WriteFilesJson: cannot find \"fingerprint.json\""));
    // The name that would result from an empty digest.
    EXPECT_FALSE(fs::exists(manager->CachePath() + "/file..json"));
}

struct InitFailure {
    const char* name;
    const char* fingerPrint;  // nullptr: no fingerprint at all
    const char* table;
    // A part of the message is enough, as the full line may also hold a path or the parser's own
    // words.
    const char* logged;
};

// Start-up stops with one error line when the fingerprint or its table is unusable.
const InitFailure initFailures[] = {
    {"NoFingerPrint", nullptr, "", "VirtualFileManager::Init: cannot find \"fingerprint.json\""},
    {"FingerPrintNotJson", "{\"md5\": ", "",
     "is not a fingerprint: FingerPrint::CreateFromContent: cannot parse JSON"},
    {"FingerPrintWrongType", "{\"md5\": 5}", "", "is not a fingerprint"},
    {"FingerPrintLeavesTheFolder", "{\"md5\": \"../../x\"}", "",
     "names no table file: \"file.../../x.json\""},
    {"TruncatedTable", "{\"md5\": \"t\"}", "{\"layout\": [{\"path\"",
     "VirtualFileManager::Init: VirtualFileTableConfig::CreateFromFile: \"assets/file.t.json\": cannot parse "
     "JSON"},
    {"DuplicateInTable", "{\"md5\": \"t\"}",
     R"({"layout": [{"file": [{"filename": "a"}, {"filename": "a"}]}]})",
     "VirtualFileManager::Init: VirtualFileManager::AddVirtualFile: duplicate virtual name \"a\""},
    {"BadEntryInSkippedGroup", "{\"md5\": \"t\"}",
     R"({"layout": [{"language": "en", "file": [{"size": "9"}]}]})",
     "\"assets/file.t.json\": cannot parse JSON"},
};

class VirtualFileManagerInit : public VirtualFileManagerTest,
                               public testing::WithParamInterface<InitFailure> {};

TEST_P(VirtualFileManagerInit, FailsWithOneErrorLine) {
    if (GetParam().fingerPrint != nullptr) {
        Package("fingerprint.json", GetParam().fingerPrint);
        // The table always goes to "file.t.json", so it is only reached by rows whose digest is
        // "t"; the others stop at the fingerprint.
        Package("file.t.json", GetParam().table);
    }
    Engine::LogCapture log;
    // In the last row the bad entry is in an "en" group that would not be selected, yet Init
    // fails: the whole table has to be well formed, not just the groups in use.
    EXPECT_FALSE(manager->Init(nullptr));
    auto errors = log.Texts(Engine::LogType::Error);
    // One failure, one line: an error passed up through several functions must not be logged at
    // each level.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().logged), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(VirtualFileManager, VirtualFileManagerInit, testing::ValuesIn(initFailures),
                         [](const testing::TestParamInfo<InitFailure>& row) {
                             return std::string(row.param.name);
                         });

// Members of a group may come in any order; its values apply to entries listed before them.
TEST_F(VirtualFileManagerTest, TableMembersInAnyOrder) {
    Package("fingerprint.json", FingerPrint{"t", "", 1}.ToJson());
    Package("file.t.json", R"({"layout": [
        {"file": [{"md5": "m1", "filename": "a.png", "size": 4}], "category": "ui", "path": "res"},
        {"file": [{"filename": "b.png"}], "language": "en", "path": "en"}]})");
    ASSERT_TRUE(manager->Init(nullptr));
    // Only "a.png" is loaded. The second group names its language after its files, and is still
    // recognized as "en" and left out.
    ASSERT_EQ(manager->Files().size(), 1u);
    EXPECT_EQ(manager->GetRealPathByVirtualName("ui/a.png"), "res/a.m1.png");
    EXPECT_EQ(manager->Files()[0]->Size(), 4);
}

// A crash between writing a table's temporary file and renaming it leaves the temporary file;
// the next start removes it, and only it.
TEST_F(VirtualFileManagerTest, InitSweepsAbandonedTableWrites) {
    Package("fingerprint.json", FingerPrint{"t", "", 1}.ToJson());
    // The digits after ".tmp" are the id of the process that wrote the file. This test's own id
    // stands for a writer that is still running.
    const std::string own = std::to_string(::getpid());
    const char* dead = "2147483647";  // above any pid the kernel hands out
    std::string swept[] = {Cache(std::string("file.t.json.tmp") + dead + "_12"),
                           Cache(std::string("fingerprint.json.tmp") + dead + "_3")};
    // Each name misses one condition: the writer is alive, the file is neither a table nor a
    // fingerprint, "x" is not a process id, and the last is a finished table.
    std::string kept[] = {Cache("file.t.json.tmp" + own + "_5"),
                          Cache(std::string("notes.txt.tmp") + dead + "_1"), Cache("file.t.json.tmpx_1"),
                          Cache("file.t.json", "{}")};
    ASSERT_TRUE(manager->Init(nullptr));
    for (const std::string& file : swept) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    for (const std::string& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

TEST_F(VirtualFileManagerTest, MissingTableLoadsNothing) {
    Package("fingerprint.json", FingerPrint{"gone", "", 1}.ToJson());
    // A table that is absent is not an error and leaves the map empty, whereas one that is present
    // but cannot be parsed makes Init fail.
    EXPECT_TRUE(manager->Init(nullptr));
    EXPECT_TRUE(manager->Files().empty());
}

}  // namespace
}  // namespace GameCore
