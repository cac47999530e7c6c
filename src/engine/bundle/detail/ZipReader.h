#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace Engine {
class PackagedFile;
}

namespace Engine::detail {

// Read-only view of a zip archive, read entry by entry from its file (or from bytes in memory
// where the archive has no file of its own). One libzip handle per archive, so reads are
// serialised by a lock: workers may read entries of one bundle at once. Any thread.
class ZipReader {
public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // nullptr with the reason in `error` when the file or bytes are not a readable archive.
    static std::unique_ptr<ZipReader> OpenFile(const std::string& path, std::string& error);
    static std::unique_ptr<ZipReader> Open(std::string bytes, std::string& error);
    // Over a packaged file read in place, part by part.
    static std::unique_ptr<ZipReader> Open(std::unique_ptr<PackagedFile> file, std::string& error);

    bool Contains(const std::string& entry) const;
    // False with the reason (a damaged entry, a failed checksum) in `error`.
    bool Read(const std::string& entry, std::string& out, std::string& error) const;

private:
    struct State;
    explicit ZipReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
    mutable std::mutex mutex;
};

}  // namespace Engine::detail
