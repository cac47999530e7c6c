/*
 * Loads the layout rules and applies them to source paths. Both Create functions parse the JSON
 * and then compile the ignore patterns, so a config they return has passed both steps. IsIgnored
 * tests a path against those patterns, while ParseAttributes peels the storage folder, the
 * resolution and the language off the front of a path, in that order, and leaves the rest as the
 * name.
 */
#include "host/files/VirtualFileLayoutConfig.h"

#include "engine/base/Exception.h"
#include "host/files/FileUtility.h"
#include "host/files/detail/TableParse.h"

namespace GameCore {
namespace {

// Strips "prefix/" from the front of path; false when path does not start with it.
bool StripFolder(std::string& path, const std::string& prefix) {
    // The length test comes first and keeps the index in range. The slash must follow the prefix
    // directly: "ui" is stripped from "ui/a.png" but not from "uix/a.png" or from "ui" alone.
    if (path.size() <= prefix.size() || path[prefix.size()] != '/' ||
        path.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    path.erase(0, prefix.size() + 1);
    return true;
}

}  // namespace

VirtualFileLayoutConfig VirtualFileLayoutConfig::GetConfig(const std::string& dataFolder) {
    return CreateFromFile(FileUtility::PathCombine(dataFolder, {"Editor/VirtualFileTable/file_layout.json"}));
}

VirtualFileLayoutConfig VirtualFileLayoutConfig::CreateFromFile(const std::string& fileName) {
    if (!FileUtility::IsFileExist(fileName)) {
        throw Engine::Exception("VirtualFileLayoutConfig::CreateFromFile: cannot read \"" + fileName + "\"");
    }
    std::string text = FileUtility::ReadTextFromFile(fileName);
    VirtualFileLayoutConfig config;
    detail::ParseLayout(text, config, "VirtualFileLayoutConfig::CreateFromFile: \"" + fileName + "\"");
    // Compiling at load makes a bad pattern throw here and not at the first IsIgnored call.
    config.Compile();
    return config;
}

VirtualFileLayoutConfig VirtualFileLayoutConfig::CreateFromContent(std::string_view json) {
    VirtualFileLayoutConfig config;
    detail::ParseLayout(json, config, "VirtualFileLayoutConfig::CreateFromContent");
    config.Compile();
    return config;
}

void VirtualFileLayoutConfig::Compile() const {
    // Built in a local and moved in at the end, so a bad pattern leaves compiled and compiledFrom
    // as they were, still matching each other.
    std::vector<std::regex> patterns;
    patterns.reserve(ignore.size());
    for (const std::string& pattern : ignore) {
        try {
            patterns.emplace_back(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& error) {
            throw Engine::Exception("VirtualFileLayoutConfig: bad ignore pattern \"" + pattern +
                                    "\": " + error.what());
        }
    }
    compiled = std::move(patterns);
    compiledFrom = ignore;
}

bool VirtualFileLayoutConfig::IsIgnored(const std::string& relativePath) const {
    // ignore is a public field, so its current value is compared with the compiled one on each
    // call. A rebuild writes the mutable members from a const method and can throw, so threads may
    // share a config only while ignore stays unchanged.
    if (compiledFrom != ignore) {
        Compile();
    }
    for (const std::regex& pattern : compiled) {
        // A match anywhere in the path is enough; a pattern meant for the whole path needs ^ and
        // $.
        if (std::regex_search(relativePath, pattern)) {
            return true;
        }
    }
    return false;
}

VirtualFileLayoutConfig::Attributes VirtualFileLayoutConfig::ParseAttributes(
    const std::string& relativePath) const {
    Attributes result;
    std::string rest = relativePath;
    // The first matching rule wins, so a nested folder must be listed before its parent. With rule
    // "res", resolution "hd" and language "en", "res/hd/en/a.png" leaves the name "a.png", but
    // "res/en/hd/a.png" leaves "hd/a.png" and no resolution. When nothing matches, the whole path
    // becomes the name.
    for (const Path2Category& rule : layout) {
        if (StripFolder(rest, rule.path)) {
            result.path = rule.path;
            result.category = rule.category;
            break;
        }
    }
    for (const std::string& folder : resolutionSupport) {
        if (StripFolder(rest, folder)) {
            result.resolution = folder;
            break;
        }
    }
    for (const std::string& folder : languageSupport) {
        if (StripFolder(rest, folder)) {
            result.language = folder;
            break;
        }
    }
    result.name = std::move(rest);
    return result;
}

void VirtualFileLayoutConfig::ParseAttributes(const std::string& relativePath, std::string& path,
                                              std::string& category, std::string& resolution,
                                              std::string& language, std::string& name) const {
    // The result is complete before an output is written, so an output may be the same string as
    // relativePath.
    Attributes result = ParseAttributes(relativePath);
    path = std::move(result.path);
    category = std::move(result.category);
    resolution = std::move(result.resolution);
    language = std::move(result.language);
    name = std::move(result.name);
}

}  // namespace GameCore
