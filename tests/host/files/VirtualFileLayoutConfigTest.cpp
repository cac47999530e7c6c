/*
 * Checks how a JSON rule text splits a source path into layout folder, category, resolution,
 * language and remaining name, and which paths its ignore patterns match. A table of paths runs
 * through both overloads of ParseAttributes, which must agree. Unusable rules must throw
 * Engine::Exception while they are loaded, before a path is ever matched.
 */
#include "host/files/VirtualFileLayoutConfig.h"

#include <gtest/gtest.h>

#include "engine/base/Exception.h"
#include "support/TempDir.h"

namespace GameCore {
namespace {

// The order of the layout rules counts: "res" in front would also take everything under "res/ui".
// The raw string leaves the double backslashes to JSON, which turns them into one, so the pattern
// sees an escaped dot.
const char* rules = R"({
    "resolutionSupport": ["hd", "sd"],
    "languageSupport": ["zh_CN", "en"],
    "layout": [{"path": "res/ui", "category": "ui"}, {"path": "res", "category": "misc"}],
    "ignore": ["\\.meta$", "(^|/)\\.", "^build/"]
})";

struct AttributeCase {
    const char* name;
    const char* source;
    VirtualFileLayoutConfig::Attributes expected;
};

// Layout folders first (in rule order), then one resolution folder, then one language folder.
const AttributeCase attributeCases[] = {
    {"AllFolders", "res/ui/hd/zh_CN/icons/a.png", {"res/ui", "ui", "hd", "zh_CN", "icons/a.png"}},
    {"FirstRuleWins", "res/ui/a.png", {"res/ui", "ui", "", "", "a.png"}},
    {"LaterRule", "res/uix/a.png", {"res", "misc", "", "", "uix/a.png"}},
    {"NoLayoutStillStripsVariants", "sd/en/a.png", {"", "", "sd", "en", "a.png"}},
    {"LanguageWithoutResolution", "res/en/hd/a", {"res", "misc", "", "en", "hd/a"}},
    {"FolderNameIsNotPrefix", "resx/a.png", {"", "", "", "", "resx/a.png"}},
    {"BareFolderName", "res", {"", "", "", "", "res"}},
};

class LayoutAttributes : public testing::TestWithParam<AttributeCase> {};

TEST_P(LayoutAttributes, ParsesSourcePath) {
    // For "res/en/hd/a" the rule "res" is taken off first; "en" is no resolution, so that stays
    // empty, and "en" becomes the language. Resolutions are not tried again after that, so "hd/a"
    // is left as the name.
    auto config = VirtualFileLayoutConfig::CreateFromContent(rules);
    EXPECT_EQ(config.ParseAttributes(GetParam().source), GetParam().expected);
    // Filled with "x" so that a part which is not found must be cleared, not left alone.
    std::string path = "x", category = "x", resolution = "x", language = "x", name = "x";
    config.ParseAttributes(GetParam().source, path, category, resolution, language, name);
    EXPECT_EQ((VirtualFileLayoutConfig::Attributes{path, category, resolution, language, name}),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(VirtualFileLayoutConfig, LayoutAttributes, testing::ValuesIn(attributeCases),
                         [](const testing::TestParamInfo<AttributeCase>& row) {
                             return std::string(row.param.name);
                         });

// Patterns search anywhere in the path, unanchored unless they anchor themselves.
TEST(VirtualFileLayoutConfig, IsIgnoredSearchesEveryPattern) {
    auto config = VirtualFileLayoutConfig::CreateFromContent(rules);
    EXPECT_TRUE(config.IsIgnored("res/a.png.meta"));
    EXPECT_FALSE(config.IsIgnored("res/a.png"));
    EXPECT_TRUE(config.IsIgnored("res/.DS_Store"));
    EXPECT_TRUE(config.IsIgnored("build/x"));
    // "^build/" matches only at the start of the path.
    EXPECT_FALSE(config.IsIgnored("res/build/x"));
    EXPECT_FALSE(VirtualFileLayoutConfig{}.IsIgnored("anything"));
    // Patterns changed after loading must take effect as well.
    config.ignore = {"png"};
    EXPECT_TRUE(config.IsIgnored("res/a.png"));
}

TEST(VirtualFileLayoutConfig, BadRulesFail) {
    EXPECT_THROW((void)VirtualFileLayoutConfig::CreateFromContent(R"({"ignore": ["("]})"), Engine::Exception);
    EXPECT_THROW((void)VirtualFileLayoutConfig::CreateFromContent(R"({"layout": [{"path": 1}]})"),
                 Engine::Exception);
    EXPECT_THROW((void)VirtualFileLayoutConfig::CreateFromContent(R"({"ignore": "x")"), Engine::Exception);
    PlomTest::TempDir dir;
    // The folder has no rule file yet, so loading throws; the same call succeeds once the file is
    // written.
    EXPECT_THROW((void)VirtualFileLayoutConfig::GetConfig(dir.Path().string()), Engine::Exception);
    dir.Write("Editor/VirtualFileTable/file_layout.json", R"({"languageSupport": ["en"]})");
    EXPECT_EQ(VirtualFileLayoutConfig::GetConfig(dir.Path().string()).languageSupport,
              (std::vector<std::string>{"en"}));
}

}  // namespace
}  // namespace GameCore
