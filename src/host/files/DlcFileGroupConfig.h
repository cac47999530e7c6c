#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/files/VirtualFileEntryConfig.h"

namespace GameCore {

// A group of a downloadable-content table: no resolution, no language.
struct DlcFileGroupConfig {
    std::string path;
    std::string category;
    std::string section;
    std::vector<VirtualFileEntryConfig> file;

    DlcFileGroupConfig() = default;
    DlcFileGroupConfig(std::string path, std::string category)
        : path(std::move(path)), category(std::move(category)) {}

    bool operator==(const DlcFileGroupConfig&) const = default;
};

}  // namespace GameCore
