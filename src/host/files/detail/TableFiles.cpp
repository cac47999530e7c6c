/*
 * Writes a file so that readers see either the old content or the new, and reads a file whole. The
 * write goes to a temporary file in the target's folder, is synced and closed, and only then
 * renamed over the target. Failures up to the rename are logged under the caller's place string
 * and leave the old file as it was.
 */
#include "host/files/detail/TableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"

namespace GameCore::detail {
namespace {

// Together with the process id it gives concurrent writers of one target different temporary
// names.
std::atomic<unsigned> temporaryCounter{0};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write only shortens the view, and the loop sends the rest.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes, std::string_view place) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& what, int code) {
        Engine::Log::Error(std::string(place) + ": cannot write \"" + fileName + "\": " + what + ": " +
                           std::strerror(code));
        return false;
    };
    fs::path target(fileName);
    fs::path folder = target.parent_path();
    std::error_code error;
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) {
            return fail("cannot create the folder", error.value());
        }
    }
    std::string temporary = fileName + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(temporaryCounter.fetch_add(1));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail("cannot create a temporary file", errno);
    }
    bool written = WriteAll(fd, bytes);
    // Saved at once, since close and unlink may overwrite errno.
    int code = errno;
    // Synced before the rename; otherwise a power loss could leave the final name on incomplete
    // data.
    if (written && ::fsync(fd) != 0) {
        written = false;
        code = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fail("write failed", code);
    }
    if (::rename(temporary.c_str(), fileName.c_str()) != 0) {
        code = errno;
        ::unlink(temporary.c_str());
        return fail("rename failed", code);
    }
    // The rename itself is durable only once the folder is synced.
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here doesn't change the result.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    // Trims to what was read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace GameCore::detail
