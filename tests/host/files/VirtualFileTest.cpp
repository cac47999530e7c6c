/*
 * Checks the names a virtual file derives from its parts and that the constructor's values read
 * back unchanged. Each row of a table holds the inputs and the three expected names. One
 * parameterized test builds the file from a row, compares every getter it calls, then appends the
 * real path to a root folder.
 */
#include "host/files/VirtualFile.h"

#include <gtest/gtest.h>

namespace GameCore {
namespace {

struct NamingCase {
    const char* name;
    const char* path;
    const char* category;
    const char* resolution;
    const char* language;
    const char* filename;
    const char* hash;
    const char* md5;
    // Category and file name joined by a slash; with an empty category the file name stands alone,
    // without a leading slash.
    const char* virtualName;
    // Path, resolution, language and file name joined in that order, skipping empty folders. An
    // empty file name still leaves the closing slash, as in "res/hd/".
    const char* relativePath;
    // The relative path with the hash as tag, or the md5 when the hash is empty. For
    // "res/sd/en/x.y.z" and tag 1 this gives "res/sd/en/x.y.1.z".
    const char* realPath;
};

// The three derived names follow the join rule and put the tag before the last dot of the whole path.
const NamingCase namingCases[] = {
    {"LanguageFolderMd5Tag", "res/ui", "ui", "", "zh_CN", "main.png", "", "9e1c", "ui/main.png",
     "res/ui/zh_CN/main.png", "res/ui/zh_CN/main.9e1c.png"},
    {"HashWinsOverMd5", "res/ui", "ui", "hd", "", "a/b.txt", "h7", "9e1c", "ui/a/b.txt", "res/ui/hd/a/b.txt",
     "res/ui/hd/a/b.h7.txt"},
    {"NoDotAppendsTag", "res/ui", "ui", "", "", "README", "", "9e1c", "ui/README", "res/ui/README",
     "res/ui/README.9e1c"},
    {"NoTagKeepsPlainPath", "res/ui", "ui", "", "", "x.png", "", "", "ui/x.png", "res/ui/x.png",
     "res/ui/x.png"},
    {"DotInFolderTakesTag", "rel.2", "", "", "", "README", "77", "", "README", "rel.2/README",
     "rel.77.2/README"},
    {"EmptyCategoryIsFileName", "", "", "", "", "a/b.lua", "", "ff", "a/b.lua", "a/b.lua", "a/b.ff.lua"},
    {"BothVariants", "res", "c", "sd", "en", "x.y.z", "", "1", "c/x.y.z", "res/sd/en/x.y.z",
     "res/sd/en/x.y.1.z"},
    // Digests are packed when they can be; every form must come back as written.
    {"FullMd5", "res", "ui", "", "", "a.png", "", "9e1c0000ffff1234abcd5678ef90aa55", "ui/a.png", "res/a.png",
     "res/a.9e1c0000ffff1234abcd5678ef90aa55.png"},
    {"UpperCaseMd5", "res", "ui", "", "", "a.png", "", "9E1C0000FFFF1234ABCD5678EF90AA55", "ui/a.png",
     "res/a.png", "res/a.9E1C0000FFFF1234ABCD5678EF90AA55.png"},
    {"HashBesideFullMd5", "res", "ui", "", "", "a", "h1", "9e1c0000ffff1234abcd5678ef90aa55", "ui/a", "res/a",
     "res/a.h1"},
    {"EmptyFileName", "res", "ui", "hd", "", "", "", "", "ui/", "res/hd/", "res/hd/"},
};

class VirtualFileNaming : public testing::TestWithParam<NamingCase> {};

TEST_P(VirtualFileNaming, DerivesNames) {
    const NamingCase& c = GetParam();
    VirtualFile file(c.path, c.category, c.resolution, c.language, c.filename, 42, c.hash, c.md5);
    EXPECT_EQ(file.VirtualName(), c.virtualName);
    EXPECT_EQ(file.RelativePath(), c.relativePath);
    EXPECT_EQ(file.RealPath(), c.realPath);
    EXPECT_EQ(file.Path(), c.path);
    EXPECT_EQ(file.Filename(), c.filename);
    EXPECT_EQ(file.Size(), 42);
    EXPECT_EQ(file.Hash(), c.hash);
    // The comparison is case-sensitive, so the upper-case digest must not come back in lower case.
    EXPECT_EQ(file.Md5(), c.md5);
    // The root has no closing slash, so AppendRealPathTo must add the separator itself and keep
    // what the string already holds.
    std::string candidate = "Caches";
    file.AppendRealPathTo(candidate);
    EXPECT_EQ(candidate, "Caches/" + std::string(c.realPath));
}

INSTANTIATE_TEST_SUITE_P(VirtualFile, VirtualFileNaming, testing::ValuesIn(namingCases),
                         [](const testing::TestParamInfo<NamingCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace GameCore
