#pragma once

#include <string>
#include <vector>

#include "host/files/VirtualFileEntryConfig.h"

namespace GameCore {

// Files sharing one storage folder, category and variant folders.
struct VirtualFileGroupConfig {
    std::string path;
    std::string category;
    std::string resolution;
    std::string language;
    std::vector<VirtualFileEntryConfig> file;

    bool operator==(const VirtualFileGroupConfig&) const = default;
};

}  // namespace GameCore
