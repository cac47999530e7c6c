/*
 * Reads, writes, copies, moves, lists and deletes files and directories, and computes file
 * digests. Whole-file reads go through CorvelInterface, while writing and deleting use the file
 * system directly. New content goes to a temporary file beside the target, is flushed, and is then
 * renamed over it; the two Write methods, CopyFile and the cross-device branch of RenameFile share
 * this path. The Write methods and RenameFile log a failure and return false, while copying,
 * listing and deleting throw. The provider of the persistent data path is shared between calls and
 * guarded by a mutex.
 */
#include "host/files/FileUtility.h"

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/CorvelInterface.h"
#include "host/files/Crypto.h"
#include "host/files/Md5.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>

namespace GameCore {

namespace {

namespace fs = std::filesystem;

// 1601-01-01 to 1970-01-01 in 100-nanosecond intervals.
constexpr std::int64_t FileTimeEpochOffset = 116444736000000000;

std::mutex providerMutex;
FileUtility::PathProvider persistentDataPathProvider;

std::string ErrnoText() {
    return std::strerror(errno);
}

// Temporary files are "<target>.tmp<pid>_<random>": the pid tells a live writer from a crashed one.
constexpr std::string_view TemporaryMark = ".tmp";

// Owns a file descriptor and, until Commit, the temporary file behind it.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) {
        // The temporary file lies in the target's directory, so the later rename stays on one file
        // system. For target "save.json", pid 42 and random value 7 the name is
        // "save.json.tmp42_7"; AbandonedWriteTarget parses this form. O_EXCL makes open fail on a
        // name already taken, so another writer's file is not opened.
        std::random_device random;
        std::string suffix =
            std::string(TemporaryMark) + std::to_string(::getpid()) + "_" + std::to_string(random());
        path = target.string() + suffix;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            throw Engine::Exception("cannot create \"" + path + "\": " + ErrnoText());
        }
        // An existing file keeps its permissions.
        struct stat info;
        if (::stat(target.c_str(), &info) == 0) {
            ::fchmod(fd, info.st_mode & 07777);
        }
    }
    // An exception between open and rename leaves no temporary file behind, and after the rename
    // there is nothing left to unlink. A failed open throws from the constructor, so the
    // destructor does not run then.
    ~TemporaryFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!committed) {
            ::unlink(path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            // write may take fewer bytes than asked, so the pointer and the rest move by what it
            // took. For size 0 the loop is skipped, and data may then be null.
            ssize_t written = ::write(fd, bytes, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw Engine::Exception("cannot write \"" + path + "\": " + ErrnoText());
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void Commit(const fs::path& target) {
        // The content must reach the disk before the rename. In the other order a crash could
        // leave the target name on a file whose data was not yet stored.
        if (::fsync(fd) != 0) {
            throw Engine::Exception("cannot flush \"" + path + "\": " + ErrnoText());
        }
        int result = ::close(fd);
        // Cleared before the result is tested: Linux releases the descriptor even when close
        // reports an error, and a second close in the destructor could hit one that another thread
        // has just opened.
        fd = -1;
        if (result != 0) {
            throw Engine::Exception("cannot close \"" + path + "\": " + ErrnoText());
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            throw Engine::Exception("cannot replace \"" + target.string() + "\": " + ErrnoText());
        }
        committed = true;
    }

private:
    std::string path;
    int fd = -1;
    bool committed = false;
};

// Replaces the target in one step: readers see the old content or the new, never a partial file.
void WriteAtomically(const std::string& fileName, const void* data, std::size_t size) {
    fs::path target(fileName);
    std::error_code error;
    if (fs::is_directory(target, error)) {
        throw Engine::Exception("\"" + fileName + "\" is a directory");
    }
    TemporaryFile temporary(target);
    temporary.Write(data, size);
    temporary.Commit(target);
}

// Parent directories are made first, since the temporary file needs them to exist. Failures end
// here as a log line and false; CopyFile and RenameFile call WriteAtomically directly to handle
// errors their own way.
bool WriteHelper(const char* place, const std::string& fileName, const void* data, std::size_t size) {
    try {
        FileUtility::checkDirectory(fileName);
        WriteAtomically(fileName, data, size);
        return true;
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string(place) + ": " + error.what());
        return false;
    }
}

std::int64_t CreationFileTime(const fs::path& path) {
    struct statx info;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &info) != 0) {
        throw Engine::Exception("FileUtility::ListFiles: cannot read \"" + path.string() +
                                "\": " + ErrnoText());
    }
    // File systems without a birth time report none; the status change time is the nearest.
    const struct statx_timestamp& time = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime;
    // Seconds become 10,000,000 units each, and nanoseconds are divided down to units of 100. A
    // time 1.5 seconds after 1970 began gives 116444736000000000 + 10000000 + 5000000 =
    // 116444736015000000.
    return FileTimeEpochOffset + time.tv_sec * 10000000 + time.tv_nsec / 100;
}

std::vector<FileEntry> List(const char* place, const std::string& path, bool recursive, bool directories) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        throw Engine::Exception(std::string(place) + ": no directory \"" + path + "\"");
    }
    std::vector<FileEntry> entries;
    auto add = [&](const fs::directory_entry& entry) {
        std::error_code typeError;
        bool match = directories ? entry.is_directory(typeError) : entry.is_regular_file(typeError);
        if (match) {
            entries.push_back({FileUtility::Normalize(entry.path().string()),
                               entry.path().filename().string(), CreationFileTime(entry.path())});
        }
    };
    try {
        if (recursive) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
                add(entry);
            }
        } else {
            for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
                add(entry);
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw Engine::Exception(std::string(place) + ": " + failure.what());
    }
    std::sort(entries.begin(), entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    return entries;
}

// MD5 of a file-system file read in pieces, so a large file needs no buffer of its size. Gives the
// digest of no bytes where ReadBytesFromFile would give no bytes (missing, not a file, read error).
std::string StreamedMd5(const std::string& fileName) {
    static const std::string emptyDigest = Crypto::md5bytes(nullptr, 0);
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return emptyDigest;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    // A read-only open also succeeds on a directory, so the type is checked on the open
    // descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return emptyDigest;
    }
    Md5 digest;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // 1 MiB stays in the cache between the read and the digest.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[1u << 20]);
    while (true) {
        // A read may return less than the buffer holds, so the digest takes just got bytes, and 0
        // marks the end. A 2.5 MiB file may arrive as 1, 1 and 0.5 MiB.
        ssize_t got = ::read(fd, buffer.get(), 1u << 20);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return emptyDigest;
        }
        if (got == 0) {
            break;
        }
        digest.Update(buffer.get(), static_cast<std::size_t>(got));
    }
    return digest.Finish();
}

std::string ToText(const Bytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

[[noreturn]] void Rethrow(const char* place, const fs::filesystem_error& failure) {
    throw Engine::Exception(std::string(place) + ": " + failure.what());
}

}  // namespace

bool FileUtility::IsFileExist(const std::string& fileName) {
    return CorvelInterface::cvIsFileExist(fileName);
}

bool FileUtility::IsDirectoryExist(const std::string& path) {
    return CorvelInterface::cvIsDirectoryExist(path);
}

bool FileUtility::IsAbsolutePath(const std::string& path) {
    return CorvelInterface::cvIsAbsolutePath(path);
}

std::int64_t FileUtility::GetFileSize(const std::string& fileName) {
    return CorvelInterface::cvGetFileSize(fileName);
}

Bytes FileUtility::ReadBytesFromFile(const std::string& fileName) {
    // The native string is released by the destructor even if reading or converting throws. Its
    // bytes are converted in the return expression, before that release.
    struct NativeString {
        CorvelInterface::NativeString handle = CorvelInterface::cvNewCppString();
        ~NativeString() { CorvelInterface::cvDelCppString(handle); }
    } content;
    CorvelInterface::cvReadFileContent(content.handle, fileName);
    return CorvelInterface::CppStringToBytes(content.handle);
}

std::string FileUtility::ReadTextFromFile(const std::string& fileName) {
    return Engine::Utf8::Sanitize(ToText(ReadBytesFromFile(fileName)));
}

std::string FileUtility::DecodeTextFromFile(const std::string& fileName) {
    // Decoding works on the raw bytes, so it has to come before Sanitize, which treats its input
    // as UTF-8 text.
    return Engine::Utf8::Sanitize(ToText(CorvelInterface::DecodeData(ReadBytesFromFile(fileName))));
}

std::string FileUtility::GetFileMD5(const std::string& fileName) {
    if (Engine::NativeLibrary::IsPackagedName(fileName)) {
        return Crypto::md5bytes(ReadBytesFromFile(fileName));
    }
    return StreamedMd5(fileName);
}

// flush changes nothing, as Commit calls fsync in either case.
bool FileUtility::WriteBytesToFile(const Bytes& bytes, const std::string& fileName, bool flush) {
    (void)flush;
    return WriteHelper("FileUtility::WriteBytesToFile", fileName, bytes.data(), bytes.size());
}

// Maps a leftover temporary name to the file it was meant to replace, or gives an empty string
// when the name has another form or its writer may still run. "save.json.tmp4242_17" gives
// "save.json" once no process has pid 4242.
std::string FileUtility::AbandonedWriteTarget(const std::string& fileName) {
    // The last mark counts, as the target itself may contain one: "a.tmp.tmp12_5" splits into
    // "a.tmp", 12 and 5.
    std::size_t mark = fileName.rfind(TemporaryMark);
    if (mark == std::string::npos || mark == 0) {
        return "";
    }
    std::string_view rest = std::string_view(fileName).substr(mark + TemporaryMark.size());
    std::size_t underscore = rest.find('_');
    auto digits = [](std::string_view text) {
        // Ten digits hold the largest 32-bit random value, 4294967295, and keep the stoll below
        // from overflowing.
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (underscore == std::string_view::npos || !digits(rest.substr(0, underscore)) ||
        !digits(rest.substr(underscore + 1))) {
        return "";
    }
    // Parsed wide because ten digits can exceed a pid_t; the range is tested before the cast.
    // Signal 0 sends nothing and just probes for the process, and EPERM means it exists but may
    // not be signalled by this one. Zero or a negative number would address process groups.
    long long pid = std::stoll(std::string(rest.substr(0, underscore)));
    // A writer that still runs (this process included) may be about to rename its file.
    bool running = pid > 0 && pid <= INT32_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
    if (pid == ::getpid() || running) {
        return "";
    }
    return fileName.substr(0, mark);
}

bool FileUtility::WriteTextToFile(const std::string& text, const std::string& fileName, bool flush) {
    (void)flush;
    return WriteHelper("FileUtility::WriteTextToFile", fileName, text.data(), text.size());
}

void FileUtility::CopyFile(const std::string& source, const std::string& destination) {
    // A missing source would otherwise replace the destination with an empty file.
    if (!IsFileExist(source)) {
        throw Engine::Exception("FileUtility::CopyFile: no file \"" + source + "\"");
    }
    std::error_code error;
    // The full path gives a bare name such as "b.txt" the current directory as parent, where the
    // name alone would have an empty one. Unlike in the Write methods, a missing directory is an
    // error here.
    fs::path directory = fs::path(GetFullPath(destination)).parent_path();
    if (!fs::is_directory(directory, error)) {
        throw Engine::Exception("FileUtility::CopyFile: no directory \"" + directory.string() + "\"");
    }
    // The source is read completely before the write, so a source and destination that are the
    // same file keep their content.
    Bytes bytes = ReadBytesFromFile(source);
    try {
        WriteAtomically(destination, bytes.data(), bytes.size());
    } catch (const Engine::Exception& failure) {
        throw Engine::Exception(std::string("FileUtility::CopyFile: ") + failure.what());
    }
}

void FileUtility::CopyDirectory(const std::string& SourcePath, const std::string& DestinationPath) {
    std::string source = GetFullPath(SourcePath);
    std::string destination = GetFullPath(DestinationPath);
    // Without this a trailing slash would count in source.size(): for source "/a/" and destination
    // "/b", the path "/a/x" would map to "/bx" instead of "/b/x".
    while (source.size() > 1 && source.back() == '/') {
        source.pop_back();
    }
    while (destination.size() > 1 && destination.back() == '/') {
        destination.pop_back();
    }
    // Only the leading source part is replaced: the same text deeper in a path is a real name.
    auto map = [&](const fs::path& path) {
        return destination + Normalize(path.string()).substr(source.size());
    };
    try {
        // Files wait until the walk is done and the destination exists, since CopyFile refuses a
        // missing directory.
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
            if (entry.is_directory()) {
                fs::create_directories(map(entry.path()));
            } else if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        fs::create_directories(destination);
        for (const fs::path& file : files) {
            CopyFile(file.string(), map(file));
        }
    } catch (const fs::filesystem_error& failure) {
        Rethrow("FileUtility::CopyDirectory", failure);
    }
}

std::string FileUtility::GetFullPath(const std::string& path) {
    if (path.empty()) {
        throw Engine::Exception("FileUtility::GetFullPath: the path is empty");
    }
    std::string normal = Normalize(path);
    try {
        // Apart from the current directory this works on text alone, so the path need not exist
        // and links are not resolved: "a/../b" under "/w" gives "/w/b". Backslashes were turned
        // first because std::filesystem on Linux takes them as ordinary name characters.
        return Normalize(fs::absolute(normal).lexically_normal().string());
    } catch (const fs::filesystem_error& failure) {
        Rethrow("FileUtility::GetFullPath", failure);
    }
}

std::string FileUtility::Normalize(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Adds a slash where the text so far does not end in one: "a" with "b" and "c" gives "a/b/c". An
// empty part adds just the slash, so "a" with "" gives "a/", and an empty root adds none. A
// leading slash in a part is kept, so "a" with "/b" gives "a//b".
std::string FileUtility::PathCombine(const std::string& root, const std::vector<std::string>& parts) {
    std::string out = root;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            if (out.back() != '/') {
                out.push_back('/');
            }
            if (part.empty()) {
                continue;
            }
        }
        out += part;
    }
    return out;
}

// "a/b.txt" gives "a" and "/b.txt" gives "/", while "b.txt" and "/" give an empty string, meaning
// no parent. checkDirectory relies on that to skip creation.
std::string FileUtility::GetDirectoryName(const std::string& path) {
    std::string normal = Normalize(path);
    std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    if (slash == 0) {
        return normal.size() == 1 ? "" : "/";
    }
    return normal.substr(0, slash);
}

void FileUtility::DeleteFile(const std::string& fileName) {
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        throw Engine::Exception("FileUtility::DeleteFile: cannot delete \"" + fileName +
                                "\": " + ErrnoText());
    }
}

bool FileUtility::RenameFile(const std::string& oldName, const std::string& newName) {
    // rename() replaces an existing target in one step, so the old target survives a failed move.
    if (::rename(oldName.c_str(), newName.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        Engine::Log::Error("FileUtility::RenameFile: cannot move \"" + oldName + "\" to \"" + newName +
                           "\": " + ErrnoText());
        return false;
    }
    // Another file system: copy next to the target, swap it in, then drop the original.
    try {
        std::error_code error;
        // A missing source could read as no bytes and would then empty the target.
        if (!fs::is_regular_file(oldName, error)) {
            throw Engine::Exception("no file \"" + oldName + "\"");
        }
        Bytes bytes = ReadBytesFromFile(oldName);
        WriteAtomically(newName, bytes.data(), bytes.size());
        // If this fails, the new file is already in place and the old one remains, yet the result
        // is false.
        if (::unlink(oldName.c_str()) != 0) {
            throw Engine::Exception("cannot delete \"" + oldName + "\": " + ErrnoText());
        }
        return true;
    } catch (const std::exception& failure) {
        Engine::Log::Error("FileUtility::RenameFile: cannot move \"" + oldName + "\" to \"" + newName +
                           "\": " + failure.what());
        return false;
    }
}

std::int64_t FileUtility::GetLastWriteTime(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        throw Engine::Exception("FileUtility::GetLastWriteTime: cannot read \"" + path +
                                "\": " + ErrnoText());
    }
    // tv_sec is rounded down and tv_nsec is a positive fraction: 1.5 seconds before 1970 is stored
    // as -2 and 500000000, and adding one gives -1.
    std::int64_t seconds = info.st_mtim.tv_sec;
    // Truncation toward zero: a time before 1970 with a fraction rounds up.
    if (seconds < 0 && info.st_mtim.tv_nsec > 0) {
        ++seconds;
    }
    return seconds;
}

std::vector<FileEntry> FileUtility::ListFiles(const std::string& path, bool recursive) {
    return List("FileUtility::ListFiles", path, recursive, false);
}

std::vector<FileEntry> FileUtility::ListDirectorys(const std::string& path, bool recursive) {
    return List("FileUtility::ListDirectorys", path, recursive, true);
}

bool FileUtility::CreateDirectory(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return true;
    }
    fs::create_directories(path, error);
    if (error) {
        throw Engine::Exception("FileUtility::CreateDirectory: cannot create \"" + path +
                                "\": " + error.message());
    }
    return true;
}

// Makes the parent of fileName, not fileName itself: "/d/e/a.json" creates "/d/e".
void FileUtility::checkDirectory(const std::string& fileName) {
    std::string full =
        CorvelInterface::cvIsAbsolutePath(fileName) ? Normalize(fileName) : GetFullPath(fileName);
    std::string directory = GetDirectoryName(full);
    if (!directory.empty() && !CorvelInterface::cvIsDirectoryExist(directory)) {
        CreateDirectory(directory);
    }
}

void FileUtility::ClearDirectory(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return;
    }
    try {
        std::vector<fs::path> directories;
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            // is_directory follows links, so the second test sends a link to a directory to
            // fs::remove, which drops the link and leaves its target alone. Real subdirectories
            // are gathered and removed after the walk; path itself stays.
            if (entry.is_directory() && !entry.is_symlink()) {
                directories.push_back(entry.path());
            } else {
                fs::remove(entry.path());
            }
        }
        for (const fs::path& directory : directories) {
            fs::remove_all(directory);
        }
    } catch (const fs::filesystem_error& failure) {
        Rethrow("FileUtility::ClearDirectory", failure);
    }
}

void FileUtility::DeleteDirectory(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return;
    }
    RemoveDirectory(path);
}

void FileUtility::RemoveDirectory(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        throw Engine::Exception("FileUtility::RemoveDirectory: no directory \"" + path + "\"");
    }
    fs::remove_all(path, error);
    if (error) {
        throw Engine::Exception("FileUtility::RemoveDirectory: cannot delete \"" + path +
                                "\": " + error.message());
    }
}

void FileUtility::SetPersistentDataPathProvider(PathProvider provider) {
    std::lock_guard lock(providerMutex);
    persistentDataPathProvider = std::move(provider);
}

void FileUtility::DeleteAppData() {
    PathProvider provider;
    {
        // The provider is copied under the lock and called after it is released. A provider that
        // calls SetPersistentDataPathProvider would otherwise block on this mutex.
        std::lock_guard lock(providerMutex);
        provider = persistentDataPathProvider;
    }
    std::string path = provider ? provider() : std::string();
    if (path.empty()) {
        Engine::Log::Error("FileUtility::DeleteAppData: the persistent data directory is not known");
        return;
    }
    DeleteDirectory(path);
}

}  // namespace GameCore
