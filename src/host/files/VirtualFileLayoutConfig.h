#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace GameCore {

// A storage folder of the source tree and the category its files get.
struct Path2Category {
    std::string path;
    std::string category;

    bool operator==(const Path2Category&) const = default;
};

// "file_layout.json": how the build tools turn source paths into table groups. The game never reads it.
class VirtualFileLayoutConfig {
public:
    struct Attributes {
        std::string path;
        std::string category;
        std::string resolution;
        std::string language;
        std::string name;

        bool operator==(const Attributes&) const = default;
    };

    std::vector<std::string> resolutionSupport;
    std::vector<std::string> languageSupport;
    std::vector<Path2Category> layout;
    std::vector<std::string> ignore;

    // Reads Editor/VirtualFileTable/file_layout.json below the project's data folder.
    static VirtualFileLayoutConfig GetConfig(const std::string& dataFolder);
    // Throw Engine::Exception on a missing file, bad JSON or a bad ignore pattern.
    static VirtualFileLayoutConfig CreateFromFile(const std::string& fileName);
    static VirtualFileLayoutConfig CreateFromContent(std::string_view json);

    bool IsIgnored(const std::string& relativePath) const;
    Attributes ParseAttributes(const std::string& relativePath) const;
    void ParseAttributes(const std::string& relativePath, std::string& path, std::string& category,
                         std::string& resolution, std::string& language, std::string& name) const;

private:
    // Compiled from ignore; rebuilt when ignore changes after load.
    mutable std::vector<std::string> compiledFrom;
    mutable std::vector<std::regex> compiled;
    void Compile() const;
};

}  // namespace GameCore
