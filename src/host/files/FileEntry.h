#pragma once

#include <cstdint>
#include <string>

namespace GameCore {

// One directory listing row (FileUtility::ListFiles / ListDirectorys).
struct FileEntry {
    // The full path.
    std::string path;
    // The last path component.
    std::string name;
    // Creation time in UTC as a file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
    std::int64_t timestamp = 0;

    bool operator==(const FileEntry&) const = default;
};

}  // namespace GameCore
