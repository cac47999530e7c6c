#pragma once

#include <cstdint>
#include <string>

namespace GameCore {

// One file of a table group; shared by the file table and the downloadable-content table.
struct VirtualFileEntryConfig {
    std::string filename;
    std::int64_t size = 0;
    // Version tag for the stored name; md5 stands in when this is "".
    std::string hash;
    std::string md5;

    bool operator==(const VirtualFileEntryConfig&) const = default;
};

}  // namespace GameCore
