#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/native/NativeLibrary.h"

namespace Engine::detail {

// The application package behind "assets/" names: a folder or a zip archive holding assets/ at its
// root or below a single top folder. Zip reads share one archive handle under a lock, so any thread
// may read.
class Package : public std::enable_shared_from_this<Package> {
public:
    virtual ~Package() = default;

    // nullptr (and an error line) when the path is neither a folder nor a readable zip archive.
    static std::unique_ptr<Package> Open(const std::string& path);

    // name is normalised and starts with "assets/".
    virtual bool IsFile(const std::string& name) = 0;
    virtual bool IsDirectory(const std::string& name) = 0;
    virtual std::optional<std::uint64_t> FileSize(const std::string& name) = 0;
    virtual bool Read(const std::string& name, std::string& out) = 0;
    // The file that holds `name` where it can be read in place (a folder package); "" otherwise.
    virtual std::string FilePath(const std::string&) { return {}; }
    // Random access to `name` where this package can offer it; null otherwise.
    virtual std::unique_ptr<PackagedFile> OpenRandomAccess(const std::string&) { return nullptr; }

    const std::string& Path() const { return path; }

protected:
    explicit Package(std::string packagePath) : path(std::move(packagePath)) {}

private:
    std::string path;
};

// Lexically normal form of a relative name when it designates a packaged file ("assets/..."),
// otherwise nullopt.
std::optional<std::string> PackagedName(const char* name);

}  // namespace Engine::detail
