#pragma once

#include <memory>
#include <string>

namespace Engine::detail {

// Read-only view of a zip archive held in memory; the bytes live as long as the reader.
class ZipReader {
public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // nullptr with the reason in `error` when the bytes are not a readable archive.
    static std::unique_ptr<ZipReader> Open(std::string bytes, std::string& error);

    bool Contains(const std::string& entry) const;
    // False with the reason (a damaged entry, a failed checksum) in `error`.
    bool Read(const std::string& entry, std::string& out, std::string& error) const;

private:
    struct State;
    explicit ZipReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace Engine::detail
