/*
 * Builds small packages in a temporary folder, compares pairs of them with PackageDiff::Compare,
 * and checks the resulting file list, table, fingerprint, JSON text and error messages. The
 * fixture builds version one before each test body runs; tests then edit the builder's source tree
 * and build again, so the order of edits and builds decides what each package holds. Expected
 * digests are mostly computed from the literal contents or read back from a built folder. The last
 * test runs the command line tool as a separate process and holds its output against the library's
 * own.
 */
#include "PackageDiff.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "engine/native/NativeLibrary.h"
#include "host/files/Crypto.h"
#include "host/files/FingerPrint.h"
#include "support/Md5.h"
#include "support/TempDir.h"
#include "support/package/PackageBuilder.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;
using PlomTest::Md5;
using PlomTest::TempDir;


// Works on a package folder only, since it opens the fingerprint by path; a zip has to be built as
// a folder too before its table name can be found this way.
std::string TableName(const fs::path& package) {
    return GameCore::FingerPrint::CreateFromContent(TempDir::Read(package / "assets/fingerprint.json"))
        .TableFileName();
}

// Version one of a small tree: a script, three content files, one of them in a language folder.
class PackageDiffTest : public testing::Test {
protected:
    void SetUp() override {
        builder.Add("main.lua", "print('one')\n")
            .Add("res/ui/a.png", "a-one")
            .Add("res/ui/zh_CN/b.png", "b")
            .Add("README", "readme");
        // Built before the test body edits anything. Later builds must leave this folder alone,
        // because tests compare it with packages built after their changes.
        oldFolder = builder.BuildFolder();
    }
    // BrokenPackagesFailWithAMessage sets the engine's package, which is static state and would
    // otherwise outlive the test.
    void TearDown() override { Engine::NativeLibrary::Reset(); }

    // Version two: a.png changed, c.png added, README removed.
    void Change() {
        // Adding a path that already exists replaces its content. The sizes matter below: "a-two!"
        // is 6 bytes and "c-new" is 5.
        builder.Add("res/ui/a.png", "a-two!").Add("res/ui/c.png", "c-new");
        // Removed straight from the builder's source tree, so the next build no longer packs it.
        fs::remove(builder.Dir().Path() / "src/README");
    }

    PlomTest::PackageBuilder builder;
    std::string oldFolder;
};

// True means that side of the comparison is a zip, false a folder. The name becomes part of the
// test's name.
struct StorePair {
    const char* name;
    bool oldZip;
    bool newZip;
};

class PackageDiffStores : public PackageDiffTest, public testing::WithParamInterface<StorePair> {};

// Exactly the changed and added files, described as the new table and the new bytes have them.
TEST_P(PackageDiffStores, ListsChangedAndAddedFiles) {
    // The old zip must be built before Change(), or it would pack version two and the diff would
    // come out empty.
    std::string oldPackage = GetParam().oldZip ? builder.BuildZip() : oldFolder;
    Change();
    // Built even when the new side is a zip: the table and fingerprint are read from this folder
    // further down, which relies on both forms holding the same bytes.
    std::string newFolder = builder.BuildFolder();
    std::string newPackage = GetParam().newZip ? builder.BuildZip() : newFolder;

    PackageDiff diff = PackageDiff::Compare(oldPackage, newPackage);
    // Two entries, although three paths were touched: the removed README is not listed, as there
    // is nothing to fetch for it. The unchanged b.png and main.lua are left out as well.
    ASSERT_EQ(diff.files.size(), 2u);
    const PackageDiff::File& changed = diff.files[0];
    // The real path carries the content's md5 between stem and extension, so new content gets a
    // new stored name, while virtualName stays "ui/a.png".
    EXPECT_EQ(changed.realPath, "res/ui/a." + Md5("a-two!") + ".png");
    EXPECT_EQ(changed.size, 6);
    EXPECT_EQ(changed.md5, Md5("a-two!"));
    EXPECT_EQ(changed.virtualName, "ui/a.png");
    EXPECT_EQ(changed.path, "res/ui");
    EXPECT_EQ(changed.category, "ui");
    EXPECT_EQ(changed.filename, "a.png");
    const PackageDiff::File& added = diff.files[1];
    EXPECT_EQ(added.realPath, "res/ui/c." + Md5("c-new") + ".png");
    EXPECT_EQ(added.size, 5);
    EXPECT_EQ(added.md5, Md5("c-new"));
    // 6 + 5 = 11: the table and the fingerprint are not counted in the total.
    EXPECT_EQ(diff.TotalBytes(), 11);

    // The new table and fingerprint, with the digests of the files a client would fetch.
    std::string tableName = TableName(newFolder);
    ASSERT_TRUE(diff.table.has_value());
    // Real paths are relative to the package's assets folder, as the read of the same table two
    // lines on shows.
    EXPECT_EQ(diff.table->realPath, tableName);
    EXPECT_EQ(diff.table->md5, builder.TableMd5());
    std::string tableBytes = TempDir::Read(fs::path(newFolder) / "assets" / tableName);
    EXPECT_EQ(diff.table->size, static_cast<std::int64_t>(tableBytes.size()));
    std::string fingerPrintBytes = TempDir::Read(fs::path(newFolder) / "assets/fingerprint.json");
    ASSERT_TRUE(diff.fingerPrint.has_value());
    EXPECT_EQ(diff.fingerPrint->realPath, "fingerprint.json");
    EXPECT_EQ(diff.fingerPrint->md5, Md5(fingerPrintBytes));
    EXPECT_EQ(diff.newMd5, builder.TableMd5());
    EXPECT_NE(diff.oldMd5, diff.newMd5);
}

INSTANTIATE_TEST_SUITE_P(PackageDiff, PackageDiffStores,
                         testing::Values(StorePair{"Folders", false, false}, StorePair{"Zips", true, true},
                                         StorePair{"FolderToZip", false, true}),
                         [](const testing::TestParamInfo<StorePair>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so a new StorePair has to keep to
                             // that.
                             return std::string(row.param.name);
                         });

// A script is stored once per word-size prefix, so a change fetches both copies.
TEST_F(PackageDiffTest, ChangedScriptListsBothPrefixes) {
    builder.Add("main.lua", "print('two')\n");
    PackageDiff diff = PackageDiff::Compare(oldFolder, builder.BuildFolder());
    ASSERT_EQ(diff.files.size(), 2u);
    EXPECT_EQ(diff.files[0].virtualName, "x64/main.lua");
    EXPECT_EQ(diff.files[1].virtualName, "x86/main.lua");
    // Both copies hold the same bytes, so only their folder tells them apart.
    EXPECT_EQ(diff.files[0].md5, diff.files[1].md5);
    EXPECT_EQ(diff.files[0].realPath, "x64/main." + diff.files[0].md5 + ".lua");
}

// Bundles are files of the table: a changed one is fetched with the asset table that names it,
// an unchanged one is not.
TEST_F(PackageDiffTest, ChangedBundleListsItAndTheAssetTable) {
    for (std::string name : {"one", "two"}) {
        builder.Add("bundles/" + name + "/note.txt", name)
            .Add("bundles/" + name + "/bundle.json",
                 R"({"format": 1, "name": ")" + name +
                     R"(", "assets": [{"name": "note", "type": "TextAsset", "file": "note.txt"}]})");
    }
    // A second baseline is needed because oldFolder has no bundles; against it both bundles would
    // count as added.
    std::string before = builder.BuildFolder();
    // Only the content of one asset changes; bundle "one" has to build to identical bytes both
    // times to stay off the list.
    builder.Add("bundles/two/note.txt", "two, changed");
    PackageDiff diff = PackageDiff::Compare(before, builder.BuildFolder());
    std::vector<std::string> names;
    for (const PackageDiff::File& file : diff.files) {
        names.push_back(file.virtualName);
    }
    // The order is checked too: the bundle comes before the asset table.
    EXPECT_EQ(names, (std::vector<std::string>{"assetBundles/two.bundle", "assetBundles/asset.json"}));
}

// Equal packages need nothing; a new content version alone needs only the fingerprint.
TEST_F(PackageDiffTest, IdenticalPackagesGiveAnEmptyList) {
    // The same sources packed as a zip, so this also shows that the kind of store alone makes no
    // difference.
    std::string again = builder.BuildZip();
    PackageDiff diff = PackageDiff::Compare(oldFolder, again);
    EXPECT_TRUE(diff.files.empty());
    EXPECT_FALSE(diff.table.has_value());
    EXPECT_FALSE(diff.fingerPrint.has_value());
    std::string md5 = builder.TableMd5();
    // Compared as exact text, which fixes the indentation, the nulls for an absent table and
    // fingerprint, and the final newline.
    EXPECT_EQ(diff.ToJson(),
              "{\n"
              "    \"oldMd5\": \"" +
                  md5 +
                  "\",\n"
                  "    \"newMd5\": \"" +
                  md5 +
                  "\",\n"
                  "    \"resVersion\": 0,\n"
                  "    \"totalBytes\": 0,\n"
                  "    \"files\": [],\n"
                  "    \"table\": null,\n"
                  "    \"fingerPrint\": null\n"
                  "}\n");

    fs::path bumped = builder.Dir().Path() / "bumped";
    fs::copy(oldFolder, bumped, fs::copy_options::recursive);
    // Keeps the md5, and so the same table, while the version becomes 7; the fingerprint file is
    // then the only thing that differs.
    GameCore::FingerPrint fingerPrint{md5, "", 7};
    ASSERT_TRUE(fingerPrint.WriteToFile((bumped / "assets/fingerprint.json").string()));
    diff = PackageDiff::Compare(oldFolder, bumped.string());
    EXPECT_TRUE(diff.files.empty());
    EXPECT_FALSE(diff.table.has_value());
    ASSERT_TRUE(diff.fingerPrint.has_value());
    EXPECT_EQ(diff.resVersion, 7);
}

// The document a script reads: members in a fixed order, every file with its table entry.
TEST_F(PackageDiffTest, JsonCarriesWhatADownloadNeeds) {
    Change();
    PackageDiff diff = PackageDiff::Compare(oldFolder, builder.BuildFolder());
    // The ordered variant keeps members as they stand in the text. The plain nlohmann::json sorts
    // its keys, which would hide the order being checked.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(diff.ToJson());
    std::vector<std::string> members;
    for (const auto& item : document.items()) {
        members.push_back(item.key());
    }
    EXPECT_EQ(members, (std::vector<std::string>{"oldMd5", "newMd5", "resVersion", "totalBytes", "files",
                                                 "table", "fingerPrint"}));
    const auto& file = document["files"][0];
    EXPECT_EQ(file["realPath"], diff.files[0].realPath);
    EXPECT_EQ(file["size"], 6);
    EXPECT_EQ(file["md5"], Md5("a-two!"));
    EXPECT_EQ(file["virtualName"], "ui/a.png");
    EXPECT_EQ(file["category"], "ui");
    EXPECT_EQ(file["hash"], "");
    EXPECT_EQ(document["totalBytes"], 11);
    EXPECT_EQ(document["table"]["realPath"], diff.table->realPath);
    EXPECT_EQ(document["fingerPrint"]["md5"], diff.fingerPrint->md5);
}

// One way to damage a package and a piece of the error text it must produce. The name labels
// failures and ends the folder's name.
struct Broken {
    const char* name;
    // Spoils a copy of the new package's assets folder.
    std::function<void(const fs::path& assets, const std::string& tableName)> spoil;
    const char* message;
};

// Binary mode keeps the byte count exact on every platform, which the size checks rely on. The
// temporary stream closes at the end of the statement, so the content is written out before
// Compare reads it.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The changed a.png of version two as the table lists it: its stored file under assets.
fs::path ChangedFile(const fs::path& assets) {
    return assets / ("res/ui/a." + Md5("a-two!") + ".png");
}

// A missing or malformed package stops the diff with a message naming the package and the fault,
// and the engine's own package is left as it was.
TEST_F(PackageDiffTest, BrokenPackagesFailWithAMessage) {
    Change();
    fs::path good = builder.BuildFolder();
    std::string tableName = TableName(good);
    // Each row gets past the checks that stop the rows before it. The last two show why size and
    // md5 are both needed: "a-two!!" has 7 bytes where the table says 6, while "a-TWO!" keeps the
    // 6 bytes and is caught only by its digest.
    const Broken cases[] = {
        {"Missing", [](const fs::path& assets, const std::string&) { fs::remove_all(assets.parent_path()); },
         "is not a package"},
        {"NoAssets", [](const fs::path& assets, const std::string&) { fs::remove_all(assets); },
         "is not a package"},
        {"NoFingerPrint",
         [](const fs::path& assets, const std::string&) { fs::remove(assets / "fingerprint.json"); },
         "no assets/fingerprint.json"},
        {"BadFingerPrint",
         [](const fs::path& assets, const std::string&) {
             WriteText(assets / "fingerprint.json", "{\"md5\": ");
         },
         "fingerprint.json: FingerPrint::CreateFromContent: cannot parse JSON"},
        {"EmptyMd5",
         [](const fs::path& assets, const std::string&) { WriteText(assets / "fingerprint.json", "{}"); },
         "fingerprint.json names no table"},
        {"Md5WithBackslash",
         [](const fs::path& assets, const std::string&) {
             // The raw string holds a JSON escape, so the md5 parses as a, one backslash, b.
             WriteText(assets / "fingerprint.json", R"({"md5": "a\\b"})");
         },
         "fingerprint.json names no table"},
        {"Md5WithSlash",
         [](const fs::path& assets, const std::string&) {
             WriteText(assets / "fingerprint.json", R"({"md5": "a/b"})");
         },
         "fingerprint.json names no table"},
        {"NoTable", [](const fs::path& assets, const std::string& table) { fs::remove(assets / table); },
         "which fingerprint.json names"},
        {"BadTable",
         [](const fs::path& assets, const std::string& table) {
             // Valid JSON of the wrong shape: layout is a number where a list is expected.
             WriteText(assets / table, "{\"layout\": 3}");
         },
         "VirtualFileTableConfig::CreateFromContent"},
        {"EscapingPath",
         [](const fs::path& assets, const std::string& table) {
             // Folder "res", name "../../x.png" and md5 "m" join to "res/../../x.m.png", which
             // climbs one level above the starting folder.
             WriteText(assets / table,
                       R"({"layout": [{"path": "res", "file": [{"filename": "../../x.png", "md5": "m"}]}]})");
         },
         "unsafe real path \"res/../../x.m.png\""},
        {"AbsolutePath",
         [](const fs::path& assets, const std::string& table) {
             // With no md5 in the entry the name stays "x". Joining an absolute path to a folder
             // with fs::path drops the folder, so the result would point outside the package.
             WriteText(assets / table, R"({"layout": [{"path": "/etc", "file": [{"filename": "x"}]}]})");
         },
         "unsafe real path \"/etc/x\""},
        {"ListedFileMissing",
         [](const fs::path& assets, const std::string&) { fs::remove(ChangedFile(assets)); }, "is listed in"},
        {"ListedFileResized",
         [](const fs::path& assets, const std::string&) { WriteText(ChangedFile(assets), "a-two!!"); },
         "holds 7 bytes;"},
        {"ListedFileAltered",
         [](const fs::path& assets, const std::string&) { WriteText(ChangedFile(assets), "a-TWO!"); },
         "does not match the md5"},
    };
    // Gives the engine a package of its own, so that the check at the end of each round would
    // notice a Compare that replaced it.
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(oldFolder));
    for (const Broken& c : cases) {
        // A fresh copy per row keeps the damage from adding up and leaves the good package whole.
        // The folders stay in place after the loop, where broken-NoTable serves as the old side.
        fs::path broken = builder.Dir().Path() / (std::string("broken-") + c.name);
        fs::copy(good, broken, fs::copy_options::recursive);
        c.spoil(broken / "assets", tableName);
        try {
            (void)PackageDiff::Compare(oldFolder, broken.string());
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find(broken.string()), std::string::npos) << c.name << ": " << message;
        }
        EXPECT_EQ(Engine::NativeLibrary::PackagePath(), oldFolder) << c.name;
    }
    // The old side is read with the same care.
    EXPECT_THROW(
        (void)PackageDiff::Compare((builder.Dir().Path() / "broken-NoTable").string(), good.string()),
        std::runtime_error);
}

// The command line: stdout or --out, and a non-zero exit with the reason on stderr.
TEST_F(PackageDiffTest, CommandLine) {
    Change();
    std::string newPackage = builder.BuildZip();
    const TempDir& dir = builder.Dir();
    // PLOMPACK_PATH is a macro this file does not define; the build has to supply it as a string
    // with the tool's path.
    std::string tool = PLOMPACK_PATH;
    std::string expected = PackageDiff::Compare(oldFolder, newPackage).ToJson();

    ASSERT_EQ(
        std::system((tool + " diff " + oldFolder + " " + newPackage + " > " + (dir / "stdout.json")).c_str()),
        0);
    // Equality with the whole document also means the tool prints nothing else to stdout.
    EXPECT_EQ(TempDir::Read(dir.Path() / "stdout.json"), expected);
    ASSERT_EQ(std::system(
                  (tool + " diff " + oldFolder + " " + newPackage + " --out " + (dir / "out.json")).c_str()),
              0);
    EXPECT_EQ(TempDir::Read(dir.Path() / "out.json"), expected);

    std::string missing = dir / "missing";
    EXPECT_NE(
        std::system(
            (tool + " diff " + oldFolder + " " + missing + " > /dev/null 2> " + (dir / "err.txt")).c_str()),
        0);
    std::string error = TempDir::Read(dir.Path() / "err.txt");
    // Searching backwards from position 0 can match only at the start, so 0 means the error begins
    // with this text.
    EXPECT_EQ(error.rfind("plompack: \"" + missing + "\" is not a package", 0), 0u) << error;
    // Leaving out the second package is an error as well.
    EXPECT_NE(std::system((tool + " diff " + oldFolder + " 2> /dev/null").c_str()), 0);
}

}  // namespace
}  // namespace PlomPack
