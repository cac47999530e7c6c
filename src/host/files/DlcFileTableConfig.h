#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/DlcFileGroupConfig.h"

namespace GameCore {

// The table of one downloadable-content pack.
class DlcFileTableConfig {
public:
    std::string section;
    std::vector<DlcFileGroupConfig> groups;

    DlcFileTableConfig() = default;
    explicit DlcFileTableConfig(std::string section) : section(std::move(section)) {}

    // A missing file gives an empty table. Text that is not a table throws Engine::Exception.
    static DlcFileTableConfig CreateFromFile(const std::string& fileName);
    static DlcFileTableConfig CreateFromContent(std::string_view json);

    // Appends to the first group with this path and category, or to a new last group.
    void AddVirtualFileEntry(const std::string& path, const std::string& category, const std::string& name,
                             std::int64_t size, const std::string& hash, const std::string& md5);
    std::vector<VirtualFileEntryConfig> GetFiles() const;

    std::string ToJson() const;
    // Replaces the file atomically (FileUtility::WriteTextToFile); false and one log line on failure.
    [[nodiscard]] bool WriteToFile(const std::string& fileName) const;

    bool operator==(const DlcFileTableConfig&) const = default;
};

}  // namespace GameCore
