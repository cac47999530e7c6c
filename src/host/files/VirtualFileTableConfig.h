#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/VirtualFileGroupConfig.h"

namespace GameCore {

// The file table document "file.<md5>.json": every content file of a build, grouped.
class VirtualFileTableConfig {
public:
    std::vector<VirtualFileGroupConfig> layout;

    // A missing file gives an empty table. Text that is not a table throws Engine::Exception.
    static VirtualFileTableConfig CreateFromFile(const std::string& fileName);
    static VirtualFileTableConfig CreateFromContent(std::string_view json);

    std::vector<VirtualFileEntryConfig> getFiles() const;
    // Appends to the first group with exactly these four values, or to a new last group.
    void AddVirtualFileEntry(const std::string& path, const std::string& category,
                             const std::string& resolution, const std::string& language,
                             const std::string& fileName, std::int64_t size, const std::string& hash,
                             const std::string& md5);

    // Indented JSON, members in document order.
    std::string ToJson() const;
    // Replaces the file atomically (FileUtility::WriteTextToFile); false and one log line on failure.
    [[nodiscard]] bool WriteToFile(const std::string& fileName) const;

    bool operator==(const VirtualFileTableConfig&) const = default;
};

}  // namespace GameCore
