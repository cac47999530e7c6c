/*
 * Checks that a source tree becomes a package the host can read, that equal trees give equal
 * bytes, and that a failed build leaves the earlier package alone. Tests write a tree into a
 * temporary folder, call BuildPackage or BuildDlc, and read the result back through the host's own
 * parsers or its file manager. The last ones also run the command-line tool as a separate process.
 * NativeLibrary and ZipFileHelper hold state for the whole process, so the fixtures that use them
 * reset them in TearDown.
 */
#include "PackBuilder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "engine/native/EncodedFile.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileManager.h"
#include "host/files/VirtualFileTableConfig.h"
#include "host/files/ZipFileHelper.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;

// Inside the raw string JSON still halves each pair of backslashes, so the patterns become \.meta$
// and (^|/)\. after parsing. The first matches names ending in .meta; the second matches a path in
// which a file or folder name starts with a dot, as .hidden/x does.
const char* const layoutRules = R"({
    "resolutionSupport": ["hd"],
    "languageSupport": ["zh_CN", "en"],
    "layout": [{"path": "res/ui", "category": "ui"}, {"path": "lua", "category": ""}],
    "ignore": ["\\.meta$", "(^|/)\\."]
})";

// The string object belongs to the caller: it is created here, filled by the read, and deleted
// once its bytes are copied. The copy takes the length from the object because a packaged file can
// hold zero bytes, at which a plain C string would end.
std::string ReadThroughNative(const std::string& name) {
    void* native = cvNewCppString();
    cvReadFileContent(native, name.c_str());
    std::string bytes(cvCStrCppString(native), static_cast<size_t>(cvLenCppString(native)));
    cvDelCppString(native);
    return bytes;
}

// Keys are paths below root with forward slashes. Times and empty folders are left out, so two
// equal maps mean the same files with the same bytes.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).generic_string()] =
                PlomTest::TempDir::Read(entry.path());
        }
    }
    return files;
}

// A small source tree with scripts, variant folders, an ignored file and the configuration.
class PackBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        dir.Write("src/file_layout.json", layoutRules);
        dir.Write("src/config.json", R"({"channel": "test"})");
        dir.Write("src/main.lua", "print('main')\n");
        dir.Write("src/lua/game/board.lua", "return {}\n");
        dir.Write("src/res/ui/hd/zh_CN/icons/a.png", "png-zh");
        dir.Write("src/res/ui/en/title.txt", "Title");
        dir.Write("src/res/ui/b.png", "png-b");
        dir.Write("src/res/ui/b.png.meta", "meta");
        dir.Write("src/.hidden/x", "hidden");
        dir.Write("src/README", "readme");
    }
    void TearDown() override {
        Engine::NativeLibrary::Reset();
        GameCore::ZipFileHelper::ResetInstance();
    }

    BuildResult Build(const std::string& out, const std::string& zip = "") {
        BuildOptions options;
        options.source = dir / "src";
        options.out = dir / out;
        options.zip = zip.empty() ? "" : dir / zip;
        return BuildPackage(options);
    }

    PlomTest::TempDir dir;
};

// Stored names carry the content hash; the fingerprint names the table by the MD5 of its text.
TEST_F(PackBuilderTest, WritesVersionedFilesTableAndFingerPrint) {
    BuildResult result = Build("out");
    fs::path assets = dir.Path() / "out/assets";
    auto fingerPrint =
        GameCore::FingerPrint::CreateFromContent(PlomTest::TempDir::Read(assets / "fingerprint.json"));
    EXPECT_EQ(fingerPrint.md5, result.tableMd5);
    std::string tableText = PlomTest::TempDir::Read(assets / fingerPrint.TableFileName());
    auto table = GameCore::VirtualFileTableConfig::CreateFromContent(tableText);

    // Groups in the order the sorted walk first meets them.
    std::map<std::string, std::string> groups;
    std::vector<std::string> keys;
    for (const auto& group : table.layout) {
        for (const auto& entry : group.file) {
            // One string per table entry keeps the order in which groups and files were written.
            // The file res/ui/hd/zh_CN/icons/a.png gives res/ui|ui|hd|zh_CN|icons/a.png: its
            // variant folders have become fields of the group.
            keys.push_back(group.path + "|" + group.category + "|" + group.resolution + "|" + group.language +
                           "|" + entry.filename);
            groups[keys.back()] = entry.md5;
        }
    }
    // Each script appears twice, under x64 and x86, and lua/game/board.lua loses its lua folder.
    // The configuration, the layout rules and the ignored files have no entry. README leads
    // because capitals sort before small letters, and the generated asset.json comes last.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"||||README", "x64|x64|||game/board.lua", "x64|x64|||main.lua",
                                        "x86|x86|||game/board.lua", "x86|x86|||main.lua", "res/ui|ui|||b.png",
                                        "res/ui|ui||en|title.txt", "res/ui|ui|hd|zh_CN|icons/a.png",
                                        "assetBundles|assetBundles|||asset.json"}));
    EXPECT_EQ(PlomTest::TempDir::Read(
                  assets / ("res/ui/hd/zh_CN/icons/a." + groups["res/ui|ui|hd|zh_CN|icons/a.png"] + ".png")),
              "png-zh");
    EXPECT_EQ(PlomTest::TempDir::Read(assets / "config.json"), R"({"channel": "test"})");
    EXPECT_FALSE(fs::exists(assets / "file_layout.json"));

    // Scripts are stored encoded and decode to the source.
    std::string stored =
        PlomTest::TempDir::Read(assets / ("x86/main." + groups["x86|x86|||main.lua"] + ".lua"));
    EXPECT_TRUE(Engine::EncodedFile::HasHeader(stored));
    EXPECT_EQ(Engine::EncodedFile::Decode(stored, std::nullopt), "print('main')\n");
}

TEST_F(PackBuilderTest, SameTreeGivesSameBytes) {
    Build("one", "one.zip");
    // If the packer took times from the source files, this change would show in the second zip.
    // ReadTree does not look at times, so the comparison of the two archives is the one that would
    // catch it.
    fs::last_write_time(dir.Path() / "src/main.lua",
                        fs::file_time_type::clock::now() - std::chrono::hours(30));
    Build("two", "two.zip");
    EXPECT_EQ(ReadTree(dir.Path() / "one"), ReadTree(dir.Path() / "two"));
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "one.zip"),
              PlomTest::TempDir::Read(dir.Path() / "two.zip"));
    // A rebuild over a previous package replaces it.
    dir.Write("src/res/ui/b.png", "png-b2");
    // The new content of b.png changes its stored name and the table's name. Were the old files
    // kept beside them, the count would be higher than in two, which was built before the change.
    Build("one");
    EXPECT_EQ(ReadTree(dir.Path() / "one").size(), ReadTree(dir.Path() / "two").size());
}

struct PackageForm {
    const char* name;
    bool zip;
};

class PackBuilderReadBack : public testing::TestWithParam<PackageForm> {
protected:
    void TearDown() override { Engine::NativeLibrary::Reset(); }
};

// The host finds every name of the package through the manager, from the folder and from the zip.
TEST_P(PackBuilderReadBack, ManagerResolvesEveryName) {
    PlomTest::PackageBuilder builder;
    builder.Layout(layoutRules)
        .Config(R"({"channel": "test"})")
        .Add("main.lua", "print('main')\n")
        .Add("lua/game/board.lua", "return {}\n")
        .Add("res/ui/hd/zh_CN/icons/a.png", "png-zh")
        .Add("res/ui/en/title.txt", "Title")
        .Add("res/ui/b.png", "png-b")
        .Add("README", "readme");
    std::string package = GetParam().zip ? builder.BuildZip() : builder.BuildFolder();
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(package));
    const PlomTest::TempDir& dir = builder.Dir();
    GameCore::VirtualFileManager manager(dir / "writable", dir / "temp");
    ASSERT_TRUE(manager.Init(nullptr));
    // Virtual names start with the category, and the selected hd and zh_CN folders drop out:
    // res/ui/hd/zh_CN/icons/a.png is asked for as ui/icons/a.png. One script is read through x64
    // and the other through x86, so both copies are touched.
    const std::pair<const char*, const char*> expected[] = {
        {"x64/main.lua", "print('main')\n"},
        {"x86/game/board.lua", "return {}\n"},
        {"ui/icons/a.png", "png-zh"},
        {"ui/b.png", "png-b"},
        {"README", "readme"},
    };
    for (const auto& [name, content] : expected) {
        std::string found = manager.SearchFile(name);
        ASSERT_EQ(found.rfind("assets/", 0), 0u) << name;
        std::string bytes = ReadThroughNative(found);
        // Scripts come back encoded and other files plain, so the header decides. A failed decode
        // becomes an empty string and then a mismatch that reports the name.
        if (Engine::EncodedFile::HasHeader(bytes)) {
            bytes = Engine::EncodedFile::Decode(bytes, std::nullopt).value_or("");
        }
        EXPECT_EQ(bytes, content) << name;
    }
    // The en group is not selected at run time.
    EXPECT_EQ(manager.GetVirtualFileByVirtualName("ui/title.txt"), nullptr);
    EXPECT_EQ(ReadThroughNative(manager.SearchFile("config.json")), R"({"channel": "test"})");
    EXPECT_FALSE(ReadThroughNative(manager.SearchFile("file." + builder.TableMd5() + ".json")).empty());
}

INSTANTIATE_TEST_SUITE_P(PackBuilder, PackBuilderReadBack,
                         testing::Values(PackageForm{"Folder", false}, PackageForm{"Zip", true}),
                         [](const testing::TestParamInfo<PackageForm>& row) {
                             return std::string(row.param.name);
                         });

struct BadBuild {
    const char* name;
    const char* layout;  // nullptr: no file_layout.json
    const char* message;
};

TEST_F(PackBuilderTest, BadTreesFailWithAMessage) {
    const BadBuild cases[] = {
        {"NoLayout", nullptr, "file_layout.json\" is missing"},
        {"BadJson", "{\"layout\": [", "cannot parse JSON"},
        {"BadPattern", R"({"ignore": ["[a-"]})", "bad ignore pattern"},
    };
    for (const BadBuild& c : cases) {
        // Removed in each round so that the nullptr row really runs without the file; the other
        // rows then write their own.
        fs::remove(dir.Path() / "src/file_layout.json");
        if (c.layout != nullptr) {
            dir.Write("src/file_layout.json", c.layout);
        }
        try {
            Build(std::string("bad-") + c.name);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    // An assets folder that is not a package is left alone.
    dir.Write("src/file_layout.json", layoutRules);
    dir.Write("taken/assets/precious.txt", "keep");
    // The valid layout was written back first, so this error does not come from the last bad row
    // but from the folder that is already taken.
    EXPECT_THROW(Build("taken"), std::runtime_error);
    EXPECT_EQ(PlomTest::TempDir::Read(dir.Path() / "taken/assets/precious.txt"), "keep");
}

// A pack built here unpacks into the downloadable-content folder and resolves through its table.
TEST_F(PackBuilderTest, DlcPackUnpacksAndResolves) {
    DlcOptions options;
    options.source = dir / "src";
    options.section = "pack1";
    options.out = dir / "dlc";
    BuildDlc(options);
    auto table = GameCore::DlcFileTableConfig::CreateFromFile(dir / "dlc/pack1.json");
    EXPECT_EQ(table.section, "pack1");
    ASSERT_FALSE(table.groups.empty());
    EXPECT_EQ(table.groups[0].section, "pack1");
    EXPECT_FALSE(fs::exists(dir.Path() / "dlc/pack1.files"));

    // No package is set and Init is not called, so what the manager finds here comes from the
    // pack's own table.
    GameCore::VirtualFileManager manager(dir / "writable", dir / "temp");
    auto& helper = GameCore::ZipFileHelper::Instance();
    helper.ExtractZip(dir / "dlc/pack1.zip", manager.DlcPath());
    // The flag and the error text describe a finished run only after Wait. The table is loaded
    // after that, when the files it names are in place.
    helper.Wait();
    ASSERT_TRUE(helper.IsCompleteFlag) << helper.GetErrorMsg();
    manager.LoadVirtualTableByDlc(dir / "dlc/pack1.json");
    // Variant folders stay part of the name in a pack.
    std::string found = manager.SearchFile("ui/hd/zh_CN/icons/a.png");
    ASSERT_EQ(found.rfind(manager.DlcPath() + "/res/ui/hd/zh_CN/icons/a.", 0), 0u) << found;
    EXPECT_EQ(PlomTest::TempDir::Read(found), "png-zh");
    EXPECT_FALSE(manager.SearchFile("x64/main.lua").empty());

    // The section becomes the name of the pack's files, as pack1.json and pack1.zip show, so a
    // section with ../ would put them outside the out folder.
    options.section = "../escape";
    EXPECT_THROW(BuildDlc(options), std::runtime_error);
}

// Two source paths, and whether the build must refuse a tree that holds both.
struct Clash {
    const char* name;
    const char* first;
    const char* second;
    bool refused;
};

// No resolution and language the host can select may meet one virtual name twice; variants that
// never meet build.
const Clash clashes[] = {
    {"LanguageBesidePlain", "res/ui/a.png", "res/ui/zh_CN/a.png", true},
    {"ResolutionBesidePlain", "res/ui/a.png", "res/ui/hd/a.png", true},
    {"OneLanguageTwoResolutions", "res/ui/hd/zh_CN/a.png", "res/ui/sd/zh_CN/a.png", true},
    {"ScriptBesideLanguageScript", "lua/game.lua", "zh_CN/game.lua", true},
    {"TwoCategoriesMeet", "res/ui/x/a.png", "res/pics/a.png", true},
    {"TwoLanguages", "res/ui/zh_CN/a.png", "res/ui/en/a.png", false},
    {"TwoResolutions", "res/ui/hd/a.png", "res/ui/sd/a.png", false},
};

class PackBuilderClash : public testing::TestWithParam<Clash> {};

TEST_P(PackBuilderClash, RefusesNamesTheHostWouldLoadTwice) {
    const Clash& c = GetParam();
    PlomTest::TempDir dir;
    // Giving res/pics the category ui/x lets two source folders meet: res/ui/x/a.png and
    // res/pics/a.png both become ui/x/a.png. In the same way lua/game.lua and zh_CN/game.lua both
    // lose their folder and become game.lua under x64 and x86.
    dir.Write("src/file_layout.json",
              R"({"resolutionSupport": ["hd", "sd"], "languageSupport": ["zh_CN", "en"],
        "layout": [{"path": "res/ui", "category": "ui"}, {"path": "res/pics", "category": "ui/x"},
                   {"path": "lua", "category": ""}]})");
    dir.Write(std::string("src/") + c.first, "one");
    dir.Write(std::string("src/") + c.second, "two");
    BuildOptions options;
    options.source = dir / "src";
    options.out = dir / "out";
    if (!c.refused) {
        EXPECT_EQ(BuildPackage(options).files, 3u);  // both and the asset table
        return;
    }
    try {
        BuildPackage(options);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& error) {
        std::string message = error.what();
        EXPECT_NE(message.find(std::string("\"") + c.first + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("\"") + c.second + "\""), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "out/assets"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out/assets.part"));
}

INSTANTIATE_TEST_SUITE_P(PackBuilder, PackBuilderClash, testing::ValuesIn(clashes),
                         [](const testing::TestParamInfo<Clash>& row) {
                             return std::string(row.param.name);
                         });

// A build that fails while writing (here: the file size limit) or one killed earlier leaves the
// previous package byte for byte, and the next build succeeds.
TEST_F(PackBuilderTest, FailedBuildKeepsThePreviousPackage) {
    Build("out");
    std::map<std::string, std::string> before = ReadTree(dir.Path() / "out");
    dir.Write("out/assets.part/half-written", "left by a killed build");
    // Four times the 16 KiB limit set below, so this file cannot be written in full.
    dir.Write("src/res/ui/big.bin", std::string(64 * 1024, 'b'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with an error instead, which the packer can turn into an exception.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering only the soft limit lets the test raise it again afterwards; an unprivileged
    // process could not undo a lower hard limit.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The outcome waits in a flag so that the limit and the signal handler are restored before the
    // result is checked.
    bool failed = false;
    try {
        Build("out");
    } catch (const std::runtime_error&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    // The map was taken before assets.part was written, so equality also proves that no file of
    // that folder remains.
    EXPECT_EQ(ReadTree(dir.Path() / "out"), before);

    // Killed while the old package stood aside (file systems without an exchanging rename): it
    // comes back, also when the next build fails.
    fs::rename(dir.Path() / "out/assets", dir.Path() / "out/assets.old");
    // Clashes with res/ui/b.png, since zh_CN drops out and both become ui/b.png. The build must
    // fail, yet the package has to be back from assets.old.
    dir.Write("src/res/ui/zh_CN/b.png", "clash");
    EXPECT_THROW(Build("out"), std::runtime_error);
    EXPECT_EQ(ReadTree(dir.Path() / "out"), before);
    fs::remove(dir.Path() / "src/res/ui/zh_CN/b.png");
    Build("out");
    EXPECT_FALSE(fs::exists(dir.Path() / "out/assets.part"));
    // The one added file is big.bin, still in the tree and now written without the limit. Files
    // left in assets.old or assets.part would raise the count further.
    EXPECT_EQ(ReadTree(dir.Path() / "out").size(), before.size() + 1);
}

// The counter keeps moving while the archive is compressed, which is most of a large build.
TEST_F(PackBuilderTest, ProgressMovesWhileZipping) {
    for (int i = 0; i < 20; ++i) {
        // Twenty files of 256 KiB, 5 MiB in all, give the archive step work to report on. Each
        // holds its own letter, a to t, so their contents differ.
        dir.Write("src/res/ui/filler" + std::to_string(i) + ".bin", std::string(256 * 1024, char('a' + i)));
    }
    std::vector<std::size_t> zipping;
    bool whileWriting = false;  // a report came while the archive was being written
    BuildOptions options;
    options.source = dir / "src";
    options.out = dir / "out";
    options.zip = dir / "out.zip";
    options.progress = [&](const std::string& step, std::size_t done, std::size_t total) {
        if (step == "zipping") {
            EXPECT_LE(done, total);
            // Integer thousandths: the division rounds down, so the value reaches 1000 only when
            // done equals total, and 4999999 of 5000000 still counts as 999.
            zipping.push_back(done * 1000 / total);
            // The prefix test also accepts an archive written under a longer temporary name.
            // Reports at the start and the end do not count, because only one in between shows
            // that bytes reach the disk while the counter moves.
            for (const auto& entry : fs::directory_iterator(dir.Path())) {
                whileWriting = whileWriting || (done > 0 && done < total &&
                                                entry.path().filename().string().starts_with("out.zip") &&
                                                entry.is_regular_file() && entry.file_size() > 0);
            }
        }
    };
    BuildPackage(options);
    ASSERT_FALSE(zipping.empty());
    EXPECT_EQ(zipping.front(), 0u);
    EXPECT_EQ(zipping.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(zipping.begin(), zipping.end()));
    EXPECT_GE(std::count_if(zipping.begin(), zipping.end(), [](std::size_t p) { return p > 0 && p < 1000; }),
              5);
    EXPECT_TRUE(whileWriting);
}

// Collects what the command prints to standard output. If popen fails, the loop and pclose are
// skipped and the result is empty; the exit status is not passed on.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return output;
}

// Zip entries and bundles carry a fixed time that no time zone shifts: the tool run on machines
// set to different zones gives the same bytes.
TEST_F(PackBuilderTest, SameBytesInEveryTimeZone) {
    // The bundle is added because it is an archive inside the package, with entry times of its
    // own.
    dir.Write("src/bundles/common/bundle.json", R"({"format": 1, "name": "common",
        "assets": [{"name": "Readme", "type": "TextAsset", "file": "readme.txt"}]})");
    dir.Write("src/bundles/common/readme.txt", "text");
    std::string tool = PLOMPACK_PATH;
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/Los_Angeles"}) {
        // The first three letters make folder names without a slash: UTC, Asi and Ame.
        std::string name = std::string(zone).substr(0, 3);
        ASSERT_EQ(
            std::system(("TZ=" + std::string(zone) + " " + tool + " build " + (dir / "src") + " --out " +
                         (dir / name) + " --zip " + (dir / (name + ".zip")) + " > /dev/null")
                            .c_str()),
            0)
            << zone;
    }
    EXPECT_EQ(ReadTree(dir.Path() / "UTC"), ReadTree(dir.Path() / "Asi"));
    EXPECT_EQ(ReadTree(dir.Path() / "UTC"), ReadTree(dir.Path() / "Ame"));
    std::string utc = PlomTest::TempDir::Read(dir.Path() / "UTC.zip");
    EXPECT_EQ(utc, PlomTest::TempDir::Read(dir.Path() / "Asi.zip"));
    EXPECT_EQ(utc, PlomTest::TempDir::Read(dir.Path() / "Ame.zip"));
}

// The command line: help, a missing argument, and a build.
TEST_F(PackBuilderTest, CommandLine) {
    std::string tool = PLOMPACK_PATH;
    EXPECT_EQ(std::system((tool + " --help > /dev/null").c_str()), 0);
    // The build's help says what a source tree holds and where it is described.
    std::string help = Output(tool + " build --help");
    for (const char* text : {"file_layout.json", "config.json", "bundles/", "docs/source-tree.md"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
    // Error output is dropped because both runs are meant to fail: this one lacks --out, the next
    // names a source folder that does not exist.
    EXPECT_NE(std::system((tool + " build " + (dir / "src") + " 2> /dev/null").c_str()), 0);
    EXPECT_NE(std::system(
                  (tool + " build " + (dir / "missing") + " --out " + (dir / "x") + " 2> /dev/null").c_str()),
              0);
    EXPECT_EQ(std::system((tool + " build " + (dir / "src") + " --out " + (dir / "cli") + " --zip " +
                           (dir / "cli.zip") + " > /dev/null")
                              .c_str()),
              0);
    Build("lib", "lib.zip");
    EXPECT_EQ(ReadTree(dir.Path() / "cli"), ReadTree(dir.Path() / "lib"));
}

}  // namespace
}  // namespace PlomPack
