/*
 * Checks the JSON tables that describe resource files: the file table, the downloadable-content
 * table and the fingerprint record. The tests parse small literals or build tables through
 * AddVirtualFileEntry, then compare members, order and written text. Text from ToJson goes back
 * through CreateFromContent, and the result must equal the table it came from. Malformed documents
 * sit in one list whose flags pick the readers to run, and a shared helper checks that the
 * exception names the reader that failed.
 */
#include "host/files/VirtualFileTableConfig.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Exception.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "support/TempDir.h"

namespace GameCore {
namespace {

// Missing members take empty defaults; unknown members and null values are ignored.
TEST(VirtualFileTableConfig, MissingMembersTakeDefaults) {
    // The unknown member comes first and nests an array and an object, so the reader must skip a
    // whole value to reach the layout. The second file entry also lists md5 before size, the
    // reverse of the order ToJson writes.
    auto table = VirtualFileTableConfig::CreateFromContent(R"({"extra": [1, {"a": 2}], "layout": [
        {"path": "res", "file": [{"filename": "a.png"}, {"md5": "ff", "size": 7, "other": true}]},
        {"category": null, "language": "zh_CN"}]})");
    ASSERT_EQ(table.layout.size(), 2u);
    EXPECT_EQ(table.layout[0].path, "res");
    EXPECT_EQ(table.layout[0].category, "");
    ASSERT_EQ(table.layout[0].file.size(), 2u);
    // The braces fill filename, size, hash and md5 in that order, so an absent size reads as 0 and
    // absent text as empty.
    EXPECT_EQ(table.layout[0].file[0], (VirtualFileEntryConfig{"a.png", 0, "", ""}));
    EXPECT_EQ(table.layout[0].file[1], (VirtualFileEntryConfig{"", 7, "", "ff"}));
    EXPECT_EQ(table.layout[1].language, "zh_CN");
    EXPECT_TRUE(table.layout[1].file.empty());
    EXPECT_TRUE(VirtualFileTableConfig::CreateFromContent("{}").layout.empty());
}

// Writing gives every member in document order; reading it back gives the same table.
TEST(VirtualFileTableConfig, WritesMembersInOrderAndRoundTrips) {
    VirtualFileTableConfig table;
    // The size does not fit in 32 bits and the file name holds quotes, so this entry covers both
    // wide numbers and escaping.
    table.AddVirtualFileEntry("res/ui", "ui", "hd", "zh_CN", "a \"q\".png", 5000000000LL, "h", "m");
    table.AddVirtualFileEntry("x64", "x64", "", "", "main.lua", 3, "", "ab");
    // The raw string ends after a line break, so the final newline is part of the expected text.
    // Indentation is four spaces per level.
    const std::string expected = R"({
    "layout": [
        {
            "path": "res/ui",
            "category": "ui",
            "resolution": "hd",
            "language": "zh_CN",
            "file": [
                {
                    "filename": "a \"q\".png",
                    "size": 5000000000,
                    "hash": "h",
                    "md5": "m"
                }
            ]
        },
        {
            "path": "x64",
            "category": "x64",
            "resolution": "",
            "language": "",
            "file": [
                {
                    "filename": "main.lua",
                    "size": 3,
                    "hash": "",
                    "md5": "ab"
                }
            ]
        }
    ]
}
)";
    EXPECT_EQ(table.ToJson(), expected);
    EXPECT_EQ(VirtualFileTableConfig::CreateFromContent(table.ToJson()), table);
}

// Group lookup compares all four values exactly and takes the first match.
TEST(VirtualFileTableConfig, AddVirtualFileEntryGroupsByAllFourValues) {
    // Entries 1 and 3 agree in all four values and share the first group. Entry 2 differs in
    // language and entry 4 only in the case of its category, so each opens a group of its own,
    // three in total.
    VirtualFileTableConfig table;
    table.AddVirtualFileEntry("p", "c", "", "zh_CN", "1", 0, "", "");
    table.AddVirtualFileEntry("p", "c", "", "en", "2", 0, "", "");
    table.AddVirtualFileEntry("p", "c", "", "zh_CN", "3", 0, "", "");
    table.AddVirtualFileEntry("p", "C", "", "zh_CN", "4", 0, "", "");
    ASSERT_EQ(table.layout.size(), 3u);
    EXPECT_EQ(table.layout[0].file.size(), 2u);
    std::vector<std::string> names;
    // The flat list walks group by group, not in the order of the calls, which is why 3 comes
    // before 2.
    for (const auto& entry : table.getFiles()) {
        names.push_back(entry.filename);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1", "3", "2", "4"}));
}

// An absent file is a normal state and gives an empty table, whereas empty text passed to
// CreateFromContent is a parse error, as the "Empty" row below shows.
TEST(VirtualFileTableConfig, MissingFileGivesEmptyTable) {
    PlomTest::TempDir dir;
    EXPECT_TRUE(VirtualFileTableConfig::CreateFromFile(dir / "nope.json").layout.empty());
    EXPECT_TRUE(DlcFileTableConfig::CreateFromFile(dir / "nope.json").groups.empty());
}

struct BadDocument {
    const char* name;
    const char* json;
    // Which readers must refuse it: the file table, and the fingerprint and downloadable-content table.
    bool table;
    // A false flag means the row is not run against those readers; it does not assert that they
    // accept the document.
    bool others;
};

// Text that is not the document fails with an error naming the place.
const BadDocument badDocuments[] = {
    {"Empty", "", true, true},
    {"Truncated", R"({"layout": [{"path": "a", "file": [{"filename": "x")", true, true},
    {"NotAnObject", "[1, 2]", true, true},
    {"TrailingGarbage", R"({"layout": []} x)", true, true},
    {"GroupPathNotString", R"({"layout": [{"path": 5}]})", true, false},
    {"LayoutNotArray", R"({"layout": {}})", true, false},
    {"SizeNotInteger", R"({"layout": [{"file": [{"size": "12"}]}]})", true, false},
    {"MembersOfWrongType", R"({"groups": "x", "md5": 3, "section": 1})", false, true},
    {"BadEscape", R"({"layout": [{"path": "\q"}], "md5": "\q", "section": "\q"})", true, true},
    {"BadUtf8", "{\"layout\": [{\"path\": \"\xff\"}], \"md5\": \"\xff\xfe\", \"section\": \"\xff\"}", true,
     true},
};

class TableBadInput : public testing::TestWithParam<BadDocument> {};

// Fails when parse returns normally or when the message lacks the place directly followed by the
// parse error text. The search allows other text around that part. An exception of another type is
// not caught here and reaches GoogleTest, which reports it as a failure.
void ExpectParseError(const std::function<void()>& parse, const std::string& place) {
    try {
        parse();
        ADD_FAILURE() << "no error from " << place;
    } catch (const Engine::Exception& error) {
        EXPECT_NE(std::string(error.what()).find(place + ": cannot parse JSON"), std::string::npos)
            << error.what();
    }
}

TEST_P(TableBadInput, ThrowsNamingThePlace) {
    const BadDocument& c = GetParam();
    if (c.table) {
        ExpectParseError([&] { (void)VirtualFileTableConfig::CreateFromContent(c.json); },
                         "VirtualFileTableConfig::CreateFromContent");
    }
    if (c.others) {
        // Both readers get the same text, so a row carries a bad value for each: in
        // "MembersOfWrongType" the groups member is wrong for this table and md5 for the
        // fingerprint.
        ExpectParseError([&] { (void)DlcFileTableConfig::CreateFromContent(c.json); },
                         "DlcFileTableConfig::CreateFromContent");
        ExpectParseError([&] { (void)FingerPrint::CreateFromContent(c.json); },
                         "FingerPrint::CreateFromContent");
    }
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(VirtualFileTableConfig, TableBadInput, testing::ValuesIn(badDocuments),
                         [](const testing::TestParamInfo<BadDocument>& row) {
                             return std::string(row.param.name);
                         });

TEST(FingerPrint, ReadsWritesAndNamesTable) {
    auto fingerPrint = FingerPrint::CreateFromContent(R"({"md5": "  3fa2\n", "resVersion": 12, "x": 1})");
    EXPECT_EQ(fingerPrint.md5, "  3fa2\n");
    EXPECT_EQ(fingerPrint.dlcMd5, "");
    EXPECT_EQ(fingerPrint.resVersion, 12);
    // The md5 member keeps its surrounding spaces and newline, but the table name is built from
    // the trimmed value, here 3fa2.
    EXPECT_EQ(fingerPrint.TableFileName(), "file.3fa2.json");
    EXPECT_EQ(FingerPrint::CreateFromContent(fingerPrint.ToJson()), fingerPrint);
    EXPECT_EQ((FingerPrint{"ab", "", 0}).ToJson(),
              "{\n    \"md5\": \"ab\",\n    \"dlcMd5\": \"\",\n    \"resVersion\": 0\n}\n");
    // This number is 2 to the power of 32; cut to 32 bits it would silently become 0, so the
    // reader must throw instead.
    EXPECT_THROW((void)FingerPrint::CreateFromContent(R"({"resVersion": 4294967296})"), Engine::Exception);
}

TEST(DlcFileTableConfig, GroupsByPathAndCategory) {
    DlcFileTableConfig table("pack1");
    // Sizes run from 1 to 5 in the order of the calls, which lets the loop below check the order
    // of GetFiles by index alone.
    table.AddVirtualFileEntry("dlc/a", "a", "1.png", 1, "", "m1");
    table.AddVirtualFileEntry("dlc/a", "a", "2.png", 2, "", "m2");
    table.AddVirtualFileEntry("dlc/a", "b", "3.png", 3, "h3", "m3");
    table.AddVirtualFileEntry("dlc/a", "b", "4.png", 4, "", "m4");
    table.AddVirtualFileEntry("dlc/a", "b", "5.png", 5, "", "m5");
    ASSERT_EQ(table.groups.size(), 2u);
    EXPECT_EQ(table.groups[0].file.size(), 2u);
    EXPECT_EQ(table.groups[1].category, "b");
    EXPECT_EQ(table.groups[1].section, "");
    auto files = table.GetFiles();
    ASSERT_EQ(files.size(), 5u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].size, static_cast<std::int64_t>(i + 1));
    }
    // AddVirtualFileEntry leaves the section empty, so it is set by hand to make the round trip
    // carry a non-empty one.
    table.groups[0].section = "s";
    EXPECT_EQ(DlcFileTableConfig::CreateFromContent(table.ToJson()), table);
}

}  // namespace
}  // namespace GameCore
