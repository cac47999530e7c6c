#pragma once

#include <string>

namespace GameCore {

// What the engine relies on from the virtual file manager. The seven paths are fixed when the
// manager is constructed; construction reads no table. Main thread only.
class IFileManager {
public:
    virtual ~IFileManager() = default;

    // Relative root of the packaged content ("assets").
    virtual std::string AssetPath() const = 0;
    // Directory of downloaded content.
    virtual std::string CachePath() const = 0;
    // Absolute directory for partial downloads.
    virtual std::string TempPath() const = 0;
    // Directory of the scripts' own files.
    virtual std::string UserDataPath() const = 0;
    // Directory for native crash logs.
    virtual std::string ErrorLogPath() const = 0;
    virtual std::string StatsLogPath() const = 0;
    // The application's writable directory.
    virtual std::string WritablePath() const = 0;
    // Real path of a virtual or relative name, or "" when no root holds it.
    virtual std::string SearchFile(const std::string& path) = 0;
};

}  // namespace GameCore
