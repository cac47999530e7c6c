#pragma once

#include <filesystem>
#include <string>

namespace PlomTest {

// A fresh folder under the system temporary directory, removed with everything in it on scope exit.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string operator/(const std::string& relative) const { return (path / relative).string(); }
    // Writes bytes to a file below the folder, creating parent folders.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path path;
};

}  // namespace PlomTest
