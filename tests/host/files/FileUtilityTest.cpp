/*
 * Exercises path handling, reading, writing, copying, listing and deleting in FileUtility against
 * real files, mostly inside a temporary folder. The AES key, the mounted package and the
 * persistent data path provider are process-wide, so the fixtures reset the ones they touch around
 * each test. Failures come in two forms: writes and renames return false and log an error, while
 * copying, listing and decoding throw Engine::Exception. The failure tests also check that content
 * already on disk survives. The last tests repeat reads and copies on a mounted package, where
 * names starting with "assets/" are answered from the package, once for each way of storing it.
 */
#include "host/files/FileUtility.h"

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeLibrary.h"
#include "support/package/PackageStore.h"
#include "host/files/Crypto.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using Engine::LogCapture;
using Engine::LogType;
using Engine::NativeLibrary;
using GameCore::Bytes;
using GameCore::FileEntry;
using GameCore::FileUtility;
using PlomTest::PackageStore;
using PlomTest::TempDir;

namespace fs = std::filesystem;

namespace {

using PlomTest::BytesOf;

// Keeps the order of the listing, so comparing the result also checks the order in which
// FileUtility returns entries.
std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Entries in the folder other than the expected ones (leftover temporary files).
std::vector<std::string> Leftovers(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    // Looks at one level only and counts subfolders as well as files. The iterator throws if the
    // folder does not exist, which fails the test instead of reporting no leftovers.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            extra.push_back(name);
        }
    }
    return extra;
}

class FileUtilityTest : public ::testing::Test {
protected:
    // Resetting here as well as in TearDown keeps a key or package set by another test in the same
    // process from reaching this one.
    void SetUp() override { NativeLibrary::Reset(); }
    void TearDown() override {
        NativeLibrary::Reset();
        // An empty provider brings back the state in which DeleteAppData logs an error and deletes
        // nothing. Without it, a later test would still hold the path that FolderHelpers
        // installed.
        FileUtility::SetPersistentDataPathProvider({});
    }

    // Googletest builds a new fixture object for each test, so each one gets its own folder. Write
    // takes a relative name, makes the parent folders and returns the path; the slash operator
    // only builds the path.
    TempDir dir;
};

}  // namespace

TEST(FileUtility, PathCombine) {
    struct Case {
        const char* name;
        std::string root;
        std::vector<std::string> parts;
        std::string expected;
    };
    // All rows fit one rule: before a part is added, a slash goes in if the text so far is not
    // empty and does not already end with one. For "a", {"", "b"} that gives "a/", then "a/b". For
    // "a", {"b", ""} it gives "a/b", then "a/b/". A part's own leading slash is kept, hence
    // "a//b".
    const Case cases[] = {
        {"plain", "a", {"b", "c"}, "a/b/c"},
        {"rootWithSlash", "a/", {"b"}, "a/b"},
        {"emptyMiddle", "a", {"", "b"}, "a/b"},
        {"emptyLast", "a", {"b", ""}, "a/b/"},
        {"emptyRoot", "", {"b"}, "b"},
        {"emptyRootThenMore", "", {"b", "c"}, "b/c"},
        {"emptyRootEmptyFirst", "", {"", "b"}, "b"},
        {"noParts", "a", {}, "a"},
        {"slashInsidePart", "a", {"b/c", "d"}, "a/b/c/d"},
        {"partWithLeadingSlash", "a", {"/b"}, "a//b"},
        {"notTrimmed", "a", {" b "}, "a/ b "},
    };
    for (const Case& c : cases) {
        // The row name goes into the failure message. EXPECT lets the loop go on, so one run
        // reports every failing row.
        EXPECT_EQ(FileUtility::PathCombine(c.root, c.parts), c.expected) << c.name;
    }
}

TEST(FileUtility, PathTexts) {
    struct Case {
        const char* name;
        std::string path;
        std::string directory;
    };
    // The result is the text before the last slash, with backslashes turned into slashes. "/c.txt"
    // keeps the root slash as its folder, while "/" itself has no parent and gives "". For "a/b/"
    // only the trailing slash goes, so the answer is "a/b" and not "a".
    const Case cases[] = {
        {"nested", "a/b/c.txt", "a/b"},
        {"backslashes", "a\\b\\c.txt", "a/b"},
        {"bare", "c.txt", ""},
        {"rootFile", "/c.txt", "/"},
        {"root", "/", ""},
        {"trailingSlash", "a/b/", "a/b"},
        {"absolute", "/x/y/z", "/x/y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUtility::GetDirectoryName(c.path), c.directory) << c.name;
    }
    // Normalize swaps the separators and nothing else: the trailing slash stays.
    EXPECT_EQ(FileUtility::Normalize("a\\b/c\\"), "a/b/c/");

    // Expected values are built from the real current folder, so the test does not depend on where
    // it is started. In "x/./y/../z" the "." disappears and "y/.." cancels out, which leaves
    // "x/z".
    std::string cwd = fs::current_path().generic_string();
    EXPECT_EQ(FileUtility::GetFullPath("x/./y/../z"), cwd + "/x/z");
    EXPECT_EQ(FileUtility::GetFullPath("x\\y"), cwd + "/x/y");
    EXPECT_EQ(FileUtility::GetFullPath("/a/b/../c"), "/a/c");
    // An empty path is an error, not another way to name the current folder.
    EXPECT_THROW(FileUtility::GetFullPath(""), Engine::Exception);
}

TEST_F(FileUtilityTest, WritesCreateTheFolderAndReplaceContent) {
    // Neither "new" nor "new/deeper" exists yet, so the write has to create both levels.
    std::string file = dir / "new/deeper/save.dat";
    ASSERT_TRUE(FileUtility::WriteTextToFile("caf\xc3\xa9", file, true));
    EXPECT_EQ(TempDir::Read(file), "caf\xc3\xa9");
    // The explicit length keeps the leading zero byte, which a plain C string would end at. These
    // 2 bytes replace 5, so a write that did not shorten the file would leave old bytes at the
    // end. The third argument is tried as true, false and left out, and the content must be exact
    // each time.
    ASSERT_TRUE(FileUtility::WriteBytesToFile(BytesOf(std::string("\0z", 2)), file, false));
    EXPECT_EQ(TempDir::Read(file), std::string("\0z", 2));
    // Writing no bytes must still empty the file, not skip the write.
    ASSERT_TRUE(FileUtility::WriteBytesToFile({}, file));
    EXPECT_EQ(TempDir::Read(file), "");
    EXPECT_EQ(Leftovers(dir / "new/deeper", {"save.dat"}), std::vector<std::string>{});

    // A relative name is resolved against the current folder.
    fs::path previous = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the one call
    // that needs it.
    fs::current_path(dir.Path());
    // EXPECT and not ASSERT: a failing ASSERT would return at once and leave the process in the
    // temporary folder for the tests that follow.
    EXPECT_TRUE(FileUtility::WriteTextToFile("rel", "relative/r.txt"));
    fs::current_path(previous);
    EXPECT_EQ(TempDir::Read(dir / "relative/r.txt"), "rel");
}

TEST_F(FileUtilityTest, WritesKeepPermissionsOfTheReplacedFile) {
    std::string file = dir.Write("mode.txt", "old");
    ::chmod(file.c_str(), 0600);
    // The replaced file has mode 0600, which differs from what a newly created file usually gets.
    // Replacing it by a new file without carrying the mode over would show up below.
    ASSERT_TRUE(FileUtility::WriteTextToFile("new", file));
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A write that fails reports false with one error line and leaves the old file as it was.
TEST_F(FileUtilityTest, FailedWritesKeepTheOldFile) {
    // A regular file standing where a folder is needed makes creating "blocker/" fail.
    std::string blocker = dir.Write("blocker", "i am a file");
    std::string existing = dir.Write("keep/existing.txt", "precious");
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    // In the first row the message of CreateDirectory is wrapped in that of WriteTextToFile, so
    // one line names both steps. In the second, the slash operator binds tighter than plus, so the
    // path is built before the text around it is joined.
    const Case cases[] = {
        {"parentIsAFile", blocker + "/x.txt",
         "FileUtility::WriteTextToFile: FileUtility::CreateDirectory: cannot create"},
        {"targetIsAFolder", dir / "keep",
         "FileUtility::WriteTextToFile: \"" + dir / "keep" + "\" is a directory"},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the count of one error from including the previous
        // row's line.
        LogCapture log;
        EXPECT_FALSE(FileUtility::WriteTextToFile("new", c.file)) << c.name;
        std::vector<std::string> errors = log.Texts(LogType::Error);
        // ASSERT, because errors[0] is read next and must exist.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        // Searching backwards from position 0 can only match at the start, so this checks a prefix
        // and leaves the rest of the message free.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << c.name << ": " << errors[0];
    }
    EXPECT_EQ(TempDir::Read(blocker), "i am a file");

    // The disk fills up half way through: the old content survives and no temporary is left.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // SIGXFSZ is ignored because its default action ends the process; with that, a write past the
    // limit fails with an error instead. Only the soft limit is lowered, since the hard one could
    // not be raised again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Declared outside the block so that the result can be checked once the limit and the signal
    // are back to normal.
    bool written = true;
    {
        LogCapture log;
        // 100000 bytes against a limit of 4096, so the failure comes after some data could be
        // written. The limit covers every file the process writes, possibly the test output too,
        // so it is restored before any check can print.
        written = FileUtility::WriteBytesToFile(Bytes(100000, 'x'), existing);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ASSERT_EQ(log.Texts(LogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(LogType::Error)[0].rfind("FileUtility::WriteBytesToFile: cannot write \"", 0),
                  0u);
    }
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(TempDir::Read(existing), "precious");
    // A partly written temporary file would be listed here beside existing.txt.
    EXPECT_EQ(Leftovers(dir / "keep", {"existing.txt"}), std::vector<std::string>{});
}

TEST_F(FileUtilityTest, RenameReplacesAndFailsSafely) {
    std::string from = dir.Write("from.txt", "new");
    std::string to = dir.Write("to.txt", "old");
    EXPECT_TRUE(FileUtility::RenameFile(from, to));
    EXPECT_EQ(TempDir::Read(to), "new");
    EXPECT_FALSE(fs::exists(from));

    // The source is gone: false, one error line, and the existing target is not lost.
    LogCapture log;
    EXPECT_FALSE(FileUtility::RenameFile(from, to));
    // Comparing the whole list checks both the exact text and that only one error was logged. The
    // message ends with the system's reason for the failure.
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>{"FileUtility::RenameFile: cannot move \"" + from + "\" to \"" + to +
                                       "\": No such file or directory"});
    EXPECT_EQ(TempDir::Read(to), "new");
    // Unlike the writing functions, RenameFile does not create missing folders for the target. The
    // source must then stay where it was.
    EXPECT_FALSE(FileUtility::RenameFile(to, dir / "missing/dir/x.txt"));
    EXPECT_EQ(TempDir::Read(to), "new");
}

TEST_F(FileUtilityTest, ReadsAndDigestsFiles) {
    // The zero byte catches code that treats content as a C string, and 0xff can never occur in
    // valid UTF-8. The byte and text reads below differ because of it.
    std::string file = dir.Write("data.bin", std::string("ab\0\xff", 4));
    EXPECT_TRUE(FileUtility::IsFileExist(file));
    EXPECT_FALSE(FileUtility::IsFileExist(dir / "none"));
    EXPECT_TRUE(FileUtility::IsDirectoryExist(dir.Path().string()));
    EXPECT_TRUE(FileUtility::IsAbsolutePath(file));
    EXPECT_FALSE(FileUtility::IsAbsolutePath("rel/x"));
    EXPECT_EQ(FileUtility::GetFileSize(file), 4);
    // A missing file has size -1, which keeps it apart from an empty one.
    EXPECT_EQ(FileUtility::GetFileSize(dir / "none"), -1);
    EXPECT_EQ(FileUtility::ReadBytesFromFile(file), BytesOf(std::string("ab\0\xff", 4)));
    EXPECT_EQ(FileUtility::ReadBytesFromFile(dir / "none"), Bytes{});
    // Reading as text replaces the invalid byte 0xff by U+FFFD, which takes three bytes in UTF-8:
    // 2 letters, 1 zero byte and 3 more make 6.
    EXPECT_EQ(FileUtility::ReadTextFromFile(file), std::string("ab\0\xef\xbf\xbd", 6));
    // The digest covers the raw 4 bytes, not the 6 that reading as text gives.
    EXPECT_EQ(FileUtility::GetFileMD5(file), GameCore::Crypto::md5bytes("ab\0\xff", 4));
    // The well-known MD5 of "abc", written out so that a mistake shared by GetFileMD5 and Crypto
    // cannot pass unseen.
    EXPECT_EQ(FileUtility::GetFileMD5(dir.Write("abc", "abc")), "900150983cd24fb0d6963f7d28e17f72");
    // Large enough for several read pieces; nothing readable digests as no bytes, like ReadBytesFromFile.
    std::string large(3u << 20, 'q');
    // One different byte just past the first MiB makes the position of the data count. In a file
    // of equal bytes, pieces digested in the wrong order would give the same result.
    large[(1u << 20) + 5] = 'r';
    EXPECT_EQ(FileUtility::GetFileMD5(dir.Write("large.bin", large)),
              GameCore::Crypto::md5bytes(large.data(), large.size()));
    // This is the MD5 of no bytes at all. A missing file and a folder therefore give the same
    // digest as an empty file, and a caller who must tell them apart has to check for existence
    // first.
    EXPECT_EQ(FileUtility::GetFileMD5(dir / "none"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileUtility::GetFileMD5(dir.Path().string()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(FileUtilityTest, DecodesEncodedAndPlainFiles) {
    NativeLibrary::AesKey key{};
    key.fill(7);
    // DecodeTextFromFile takes no key argument and relies on this process-wide one, while Encode
    // is given the key directly.
    NativeLibrary::SetAesKey(key);
    std::string script = "return { name = 'caf\xc3\xa9' }";
    std::string plain = dir.Write("plain.lua", script);
    // Three forms of one script: as it is, encoded without a key and encoded with one. All must
    // decode to the same text while the key is set.
    std::string packed = dir.Write("packed.lua", Engine::EncodedFile::Encode(script));
    std::string sealed = dir.Write("sealed.lua", Engine::EncodedFile::Encode(script, key));
    EXPECT_EQ(FileUtility::DecodeTextFromFile(plain), script);
    EXPECT_EQ(FileUtility::DecodeTextFromFile(packed), script);
    EXPECT_EQ(FileUtility::DecodeTextFromFile(sealed), script);

    std::string corrupt = Engine::EncodedFile::Encode(script, key);
    // Flips the lowest bit of one byte near the end. Decoding must throw on it and not return
    // altered text.
    corrupt[corrupt.size() - 20] ^= 1;
    std::string broken = dir.Write("broken.lua", corrupt);
    LogCapture log;
    EXPECT_THROW(FileUtility::DecodeTextFromFile(broken), Engine::Exception);
    NativeLibrary::ClearAesKey();
    // The same file decoded above. With the key cleared it must throw, so neither the earlier
    // result nor the still encoded bytes may come back.
    EXPECT_THROW(FileUtility::DecodeTextFromFile(sealed), Engine::Exception);
}

TEST_F(FileUtilityTest, CopiesFilesAndFolders) {
    std::string source = dir.Write("src/a.txt", "A");
    std::string target = dir.Write("dst/a.txt", "old");
    FileUtility::CopyFile(source, target);
    EXPECT_EQ(TempDir::Read(target), "A");

    // A missing source must not wipe the destination.
    EXPECT_THROW(FileUtility::CopyFile(dir / "src/none.txt", target), Engine::Exception);
    EXPECT_EQ(TempDir::Read(target), "A");
    // CopyFile does not create the target's folder, unlike the writing functions.
    EXPECT_THROW(FileUtility::CopyFile(source, dir / "nofolder/a.txt"), Engine::Exception);

    // The source's name appears again deeper in the tree; only the leading part is replaced.
    std::string tree = dir / "tree";
    // Replacing every "tree" in the path would send this file to "copy/x/copy/deep.txt"; the check
    // for "copy/x/copy" below covers that.
    dir.Write("tree/x/tree/deep.txt", "deep");
    dir.Write("tree/top.txt", "top");
    // An empty folder contains no file that would cause it to be made, so it is missing if only
    // files are walked.
    fs::create_directories(dir / "tree/empty");
    FileUtility::CopyDirectory(tree, dir / "copy");
    EXPECT_EQ(TempDir::Read(dir / "copy/x/tree/deep.txt"), "deep");
    EXPECT_EQ(TempDir::Read(dir / "copy/top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(dir / "copy/empty"));
    EXPECT_FALSE(fs::exists(dir / "copy/x/copy"));

    dir.Write("copy/top.txt", "changed");
    // The trailing slash makes the source prefix one character longer, which must not shift the
    // copied paths. The target now exists with changed content, so this also checks that files are
    // overwritten.
    FileUtility::CopyDirectory(tree + "/", dir / "copy");
    EXPECT_EQ(TempDir::Read(dir / "copy/top.txt"), "top");
}

TEST_F(FileUtilityTest, ListsFilesAndFolders) {
    auto before = std::chrono::system_clock::now();
    // Written as b before a, so that the order expected below cannot come from the order of
    // creation.
    dir.Write("list/b.txt", "b");
    dir.Write("list/a.txt", "a");
    dir.Write("list/sub/c.txt", "c");
    dir.Write("list/sub/inner/d.txt", "d");
    std::string list = dir / "list";

    EXPECT_EQ(Names(FileUtility::ListFiles(list, false)), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Names(FileUtility::ListFiles(list, true)),
              (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(Names(FileUtility::ListDirectorys(list, false)), std::vector<std::string>{"sub"});
    // "sub" comes before "inner" although it sorts after it: a folder is listed ahead of what it
    // contains.
    EXPECT_EQ(Names(FileUtility::ListDirectorys(list, true)), (std::vector<std::string>{"sub", "inner"}));

    std::vector<FileEntry> files = FileUtility::ListFiles(list, true);
    // Index 2 relies on the order checked above. The path keeps the folder as it was passed in,
    // followed by the relative part.
    EXPECT_EQ(files[2].path, list + "/sub/c.txt");
    // File times count 100 ns from 1601; the files were made just now.
    auto unixTicks = [](std::chrono::system_clock::time_point time) {
        // Nanoseconds divided by 100 give 100 ns ticks, and the constant is the 11644473600
        // seconds from 1601 to 1970 in the same unit. One second after the Unix epoch becomes
        // 116444736010000000.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100 +
               116444736000000000;
    };
    // 20000000 ticks are 2 seconds of slack on each side, because stored file times can be coarser
    // than the system clock.
    std::int64_t low = unixTicks(before) - 20000000;
    std::int64_t high = unixTicks(std::chrono::system_clock::now()) + 20000000;
    for (const FileEntry& entry : files) {
        EXPECT_GT(entry.timestamp, low) << entry.path;
        EXPECT_LT(entry.timestamp, high) << entry.path;
    }
    EXPECT_THROW(FileUtility::ListFiles(dir / "none", false), Engine::Exception);
}

TEST_F(FileUtilityTest, LastWriteTimeInUnixSeconds) {
    std::string file = dir.Write("t.txt", "t");
    struct Case {
        const char* name;
        timespec time;
        std::int64_t seconds;
    };
    // Fractions are cut towards zero, not rounded down. The last row is -101 s plus half a second,
    // so -100.5, and the result is -100 where rounding down would give -101.
    const Case cases[] = {
        {"whole", {1700000000, 0}, 1700000000},
        {"fraction", {1700000000, 999999999}, 1700000000},
        {"epoch", {0, 0}, 0},
        {"before1970", {-101, 500000000}, -100},
    };
    for (const Case& c : cases) {
        // The call takes the access time first and the modification time second; both get the same
        // value.
        timespec times[2] = {c.time, c.time};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << c.name;
        EXPECT_EQ(FileUtility::GetLastWriteTime(file), c.seconds) << c.name;
    }
    EXPECT_THROW(FileUtility::GetLastWriteTime(dir / "none"), Engine::Exception);
}

TEST_F(FileUtilityTest, FolderHelpers) {
    std::string nested = dir / "made/a/b";
    EXPECT_TRUE(FileUtility::CreateDirectory(nested));
    // A folder that already exists counts as success.
    EXPECT_TRUE(FileUtility::CreateDirectory(nested));
    EXPECT_TRUE(fs::is_directory(nested));

    dir.Write("clear/f1", "1");
    dir.Write("clear/sub/f2", "2");
    dir.Write("clear/sub/deeper/f3", "3");
    // Removes the whole content, nested folders included, but keeps the folder itself.
    FileUtility::ClearDirectory(dir / "clear");
    EXPECT_TRUE(fs::is_directory(dir / "clear"));
    EXPECT_TRUE(fs::is_empty(dir / "clear"));
    // A missing folder is accepted without an exception.
    FileUtility::ClearDirectory(dir / "none");

    dir.Write("gone/x/y", "y");
    FileUtility::DeleteDirectory(dir / "gone");
    EXPECT_FALSE(fs::exists(dir / "gone"));
    FileUtility::DeleteDirectory(dir / "gone");
    // The difference between the two: DeleteDirectory accepts a folder that is already gone,
    // RemoveDirectory throws.
    EXPECT_THROW(FileUtility::RemoveDirectory(dir / "gone"), Engine::Exception);
    dir.Write("removed/z", "z");
    FileUtility::RemoveDirectory(dir / "removed");
    EXPECT_FALSE(fs::exists(dir / "removed"));

    std::string file = dir.Write("del.txt", "d");
    FileUtility::DeleteFile(file);
    EXPECT_FALSE(fs::exists(file));
    // Deleting a missing file is accepted too.
    FileUtility::DeleteFile(file);

    std::string appData = dir / "appdata";
    dir.Write("appdata/save.json", "{}");
    {
        LogCapture log;
        // No provider is installed at this point, so the call can only log.
        FileUtility::DeleteAppData();
        EXPECT_TRUE(log.Contains(LogType::Error,
                                 "FileUtility::DeleteAppData: the persistent data directory is not known"));
    }
    // Captures the path by value, because the provider stays installed until TearDown, after this
    // local has gone.
    FileUtility::SetPersistentDataPathProvider([appData] { return appData; });
    FileUtility::DeleteAppData();
    EXPECT_FALSE(fs::exists(appData));
}

// Packaged files read the same whether the package is a folder or a zip.
class FileUtilityPackageTest : public ::testing::TestWithParam<PackageStore> {
protected:
    void SetUp() override {
        NativeLibrary::Reset();
        // The script is stored encoded and the other two files as they are, so both kinds of
        // reading can be tested from one package.
        std::string path =
            PlomTest::BuildPackage(dir, GetParam(),
                                   {{"assets/config.json", "{\"channel\":\"demo\"}"},
                                    {"assets/scripts/main.lua", Engine::EncodedFile::Encode("return 42")},
                                    {"assets/text/hello.txt", "h\xc3\xa9llo"}});
        // A failing ASSERT in SetUp makes googletest skip the test body, so no test runs without
        // its package.
        ASSERT_TRUE(NativeLibrary::SetPackage(path));
    }
    // Runs before the fixture is destroyed, so the package is released while its folder still
    // exists.
    void TearDown() override { NativeLibrary::Reset(); }

    TempDir dir;
};

TEST_P(FileUtilityPackageTest, ReadsPackagedFiles) {
    EXPECT_TRUE(FileUtility::IsFileExist("assets/config.json"));
    EXPECT_FALSE(FileUtility::IsFileExist("assets/missing.json"));
    EXPECT_TRUE(FileUtility::IsDirectoryExist("assets/scripts"));
    // Six bytes for five letters, as the accented one takes two in UTF-8. The size is that of the
    // content, also when it sits in a zip.
    EXPECT_EQ(FileUtility::GetFileSize("assets/text/hello.txt"), 6);
    EXPECT_EQ(FileUtility::ReadTextFromFile("assets/config.json"), "{\"channel\":\"demo\"}");
    EXPECT_EQ(FileUtility::ReadTextFromFile("assets/text/hello.txt"), "h\xc3\xa9llo");
    // The same answer as for a file missing on disk.
    EXPECT_EQ(FileUtility::ReadBytesFromFile("assets/missing.json"), Bytes{});
    EXPECT_EQ(FileUtility::DecodeTextFromFile("assets/scripts/main.lua"), "return 42");
    EXPECT_EQ(FileUtility::GetFileMD5("assets/text/hello.txt"),
              GameCore::Crypto::md5bytes("h\xc3\xa9llo", 6));
}

TEST_P(FileUtilityPackageTest, CopiesPackagedFilesOut) {
    std::string out = dir / "out/config.json";
    // Needed because CopyFile does not make the target's folder.
    fs::create_directories(dir / "out");
    FileUtility::CopyFile("assets/config.json", out);
    EXPECT_EQ(TempDir::Read(out), "{\"channel\":\"demo\"}");
    // The target exists from the first copy, so a copy that opened it before finding the source
    // missing would leave it empty.
    EXPECT_THROW(FileUtility::CopyFile("assets/missing.json", out), Engine::Exception);
    EXPECT_EQ(TempDir::Read(out), "{\"channel\":\"demo\"}");
}

// Runs each test of the fixture once for every way of storing the package.
INSTANTIATE_TEST_SUITE_P(Stores, FileUtilityPackageTest,
                         ::testing::Values(PackageStore::Folder, PackageStore::Zip,
                                           PackageStore::ZipWithTopFolder),
                         [](const ::testing::TestParamInfo<PackageStore>& store) {
                             // The name becomes part of the test name, so it must be unique and
                             // limited to letters, digits and underscores.
                             return std::string(PlomTest::PackageStoreName(store.param));
                         });
