/*
 * Exposes a C interface for strings, files, decompression, touch events and process control, over
 * the engine's C++ classes. File queries first ask whether a name belongs to the package; if it
 * does and a package is open, the package answers, otherwise the file system does. Strings cross
 * the boundary as opaque std::string handles, while decoded data leaves in malloc buffers that the
 * caller frees through cvFreeCharPtr. The key, the writable path, the open package and the log
 * callback are reached through the shared State().
 */
#include "engine/native/NativeEntryPoints.h"

#include "engine/base/Log.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/detail/NativeState.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Engine::detail::State;

// Reads a whole file-system file; false when it cannot be opened or read.
bool ReadPlainFile(const char* name, std::string& out) {
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    // Checking the open descriptor, not the name, makes sure the file tested is the file read;
    // directories, pipes and devices are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    out.resize(static_cast<std::size_t>(info.st_size));
    std::size_t total = 0;
    bool ok = true;
    while (total < out.size()) {
        ssize_t got = ::read(fd, out.data() + total, out.size() - total);
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Zero means the file ended before the size fstat gave, for instance because it
            // shrank; the shorter content still counts as success. A negative result is a failure.
            ok = got == 0;
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    out.resize(total);
    return ok;
}

// Copies bytes into a buffer the caller releases with cvFreeCharPtr.
std::int32_t HandOut(const std::string& bytes, void** outData) {
    // The length is returned as a signed 32-bit number in which -1 means failure, so longer data
    // cannot be reported.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return -1;
    }
    // malloc(0) may return null, so empty data gets one byte and success comes with a pointer to
    // free.
    void* buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (buffer == nullptr) {
        return -1;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    *outData = buffer;
    return static_cast<std::int32_t>(bytes.size());
}

// Clears *outData before checking the input, so callers that fail later leave null there. A null
// data pointer is accepted when len is 0.
bool ValidBuffer(const char* place, const void* data, std::int32_t len, void** outData) {
    if (outData == nullptr) {
        Log::Error(std::string(place) + ": outData is null");
        return false;
    }
    *outData = nullptr;
    if (len < 0 || (data == nullptr && len > 0)) {
        Log::Error(std::string(place) + ": invalid buffer of length " + std::to_string(len));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// The handle must be released with cvDelCppString, not cvFreeCharPtr, since it comes from new.
void* cvNewCppString() {
    return new std::string();
}

void cvDelCppString(void* s) {
    delete static_cast<std::string*>(s);
}

// The pointer belongs to the string and stays valid until the string is changed or deleted.
const char* cvCStrCppString(void* s) {
    return s == nullptr ? nullptr : static_cast<std::string*>(s)->c_str();
}

std::int32_t cvLenCppString(void* s) {
    if (s == nullptr) {
        return 0;
    }
    std::size_t size = static_cast<std::string*>(s)->size();
    // Lengths beyond the 32-bit range are reported as INT32_MAX instead of wrapping to a negative
    // number.
    return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(size);
}

// Returns the new length, or -1 for a null handle; a null v empties the string.
std::int32_t cvSetCppString(void* s, const char* v) {
    if (s == nullptr) {
        return -1;
    }
    std::string* text = static_cast<std::string*>(s);
    text->assign(v == nullptr ? "" : v);
    return cvLenCppString(s);
}

// Returns 0 on success and -1 on failure, not a length. The target is cleared up front and again
// on failure, so neither old nor partial content remains.
std::int32_t cvReadFileContent(void* ret, const char* filename) {
    if (ret == nullptr || filename == nullptr) {
        return -1;
    }
    std::string& content = *static_cast<std::string*>(ret);
    content.clear();
    bool ok = false;
    if (std::optional<std::string> packaged = Engine::detail::PackagedName(filename)) {
        // The shared pointer keeps the package alive during the read, even if the current package
        // is replaced meanwhile.
        if (std::shared_ptr<Engine::detail::Package> package = State().CurrentPackage()) {
            ok = package->Read(*packaged, content);
        } else {
            ok = ReadPlainFile(filename, content);
        }
    } else {
        ok = ReadPlainFile(filename, content);
    }
    if (!ok) {
        content.clear();
        return -1;
    }
    return 0;
}

// An empty file gives 0, so -1 is left for a null name, a file that is not found or not regular,
// and a size past the 32-bit range.
std::int32_t cvGetFileSize(const char* filename) {
    if (filename == nullptr) {
        return -1;
    }
    std::optional<std::uint64_t> size;
    std::shared_ptr<Engine::detail::Package> package = State().CurrentPackage();
    std::optional<std::string> packaged = Engine::detail::PackagedName(filename);
    if (packaged && package) {
        size = package->FileSize(*packaged);
    } else {
        struct stat info;
        if (::stat(filename, &info) == 0 && S_ISREG(info.st_mode)) {
            size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    if (!size) {
        return -1;
    }
    if (*size > static_cast<std::uint64_t>(INT32_MAX)) {
        Log::Error(std::string("cvGetFileSize: \"") + filename + "\" is larger than 2 GiB");
        return -1;
    }
    return static_cast<std::int32_t>(*size);
}

std::int32_t cvIsAbsolutePath(const char* strPath) {
    return strPath != nullptr && strPath[0] == '/' ? 1 : 0;
}

std::int32_t cvIsFileExist(const char* filename) {
    if (filename == nullptr || *filename == '\0') {
        return 0;
    }
    std::shared_ptr<Engine::detail::Package> package = State().CurrentPackage();
    std::optional<std::string> packaged = Engine::detail::PackagedName(filename);
    if (packaged && package) {
        // With a package open, its answer is final for a packaged name; the disk is not tried as a
        // fallback.
        return package->IsFile(*packaged) ? 1 : 0;
    }
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of throwing an exception
    // towards a C caller.
    return fs::is_regular_file(filename, error) ? 1 : 0;
}

std::int32_t cvIsDirectoryExist(const char* path) {
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    std::shared_ptr<Engine::detail::Package> package = State().CurrentPackage();
    std::optional<std::string> packaged = Engine::detail::PackagedName(path);
    if (packaged && package) {
        return package->IsDirectory(*packaged) ? 1 : 0;
    }
    std::error_code error;
    return fs::is_directory(path, error) ? 1 : 0;
}

// Expects one complete stream with a zlib header. Returns the inflated length and a buffer from
// HandOut, or -1.
std::int32_t cvInflate(const void* data, std::int32_t len, void** outData) {
    if (!ValidBuffer("cvInflate", data, len, outData)) {
        return -1;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return -1;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(len);
    std::string out;
    int status = Z_OK;
    while (status == Z_OK) {
        // Stops runaway growth: leaving with status still Z_OK makes the check after the loop
        // return -1.
        if (out.size() > static_cast<std::size_t>(INT32_MAX)) {
            break;
        }
        std::size_t used = out.size();
        out.resize(used + 64 * 1024);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = 64 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        // Keeps just what this round produced: 150000 bytes arrive as 65536, 65536 and 18928.
        out.resize(used + 64 * 1024 - stream.avail_out);
    }
    inflateEnd(&stream);
    // Truncated input ends the loop with Z_BUF_ERROR once inflate can make no progress, so
    // reaching the end marker is the sole sign of success.
    if (status != Z_STREAM_END) {
        Log::Error("cvInflate: corrupted or truncated zlib data of " + std::to_string(len) + " bytes");
        return -1;
    }
    return HandOut(out, outData);
}

std::int32_t cvDecodeData(const void* data, std::int32_t len, void** outData) {
    if (!ValidBuffer("cvDecodeData", data, len, outData)) {
        return -1;
    }
    std::string_view input(static_cast<const char*>(data), static_cast<std::size_t>(len));
    // Data without the encoded header comes back as a plain copy, so callers may pass either kind.
    // The overload used here takes the key from NativeLibrary.
    std::optional<std::string> decoded = Engine::EncodedFile::Decode(input);
    if (!decoded) {
        return -1;
    }
    return HandOut(*decoded, outData);
}

void cvFreeCharPtr(void* s) {
    std::free(s);
}

const void* cvGetAESKey() {
    Engine::detail::NativeState& state = State();
    std::lock_guard lock(state.mutex);
    // Points into the shared state and is not a copy, so the caller must not free it; null means
    // that no key is set.
    return state.hasKey ? state.key.data() : nullptr;
}

std::uint32_t QvAndroidPopTouchEvent(void* record) {
    // Tested before popping, so a null record does not cost a queued event.
    if (record == nullptr) {
        return 0;
    }
    std::optional<Engine::NativeTouchEvent> touchEvent = Engine::NativeLibrary::PopTouchEvent();
    if (!touchEvent) {
        return 0;
    }
    // The record needs room for QvAndroidTouchStructureMemSize() bytes, since the whole structure
    // is copied.
    std::memcpy(record, &*touchEvent, sizeof(Engine::NativeTouchEvent));
    return 1;
}

std::uint32_t QvAndroidTouchStructureMemSize() {
    return sizeof(Engine::NativeTouchEvent);
}

void cvExit(std::int32_t value) {
    // Streams are flushed so the last log lines survive; nothing else runs.
    std::fflush(nullptr);
    // Skips atexit handlers and static destructors, so threads still running do not see globals
    // torn down beneath them.
    std::_Exit(value);
}

std::int32_t cvIs64bit() {
    return sizeof(void*) == 8 ? 1 : 0;
}

// Returns the length without the terminator, and data may be null to ask for that alone. The text
// is shared, so it must not go to cvFreeCharPtr.
std::int32_t cvGetBuildVersion(const char** data) {
    if (data != nullptr) {
        *data = Engine::detail::BuildVersionText;
    }
    return static_cast<std::int32_t>(std::strlen(Engine::detail::BuildVersionText));
}

void startEngine(void* luaState, const char* writablePath, const char* url) {
    (void)luaState;
    Engine::detail::NativeState& state = State();
    {
        // The lock covers the two assignments and is released before the slower directory work
        // below.
        std::lock_guard lock(state.mutex);
        state.writablePath = writablePath == nullptr ? "" : writablePath;
        state.ciUrl = url == nullptr ? "" : url;
    }
    if (writablePath != nullptr && *writablePath != '\0') {
        // The crash-log directory must exist before anything can be written to it.
        std::error_code error;
        // Creates missing parents too; a directory that already exists is not an error, so
        // repeated calls are harmless.
        fs::create_directories(writablePath, error);
        if (error) {
            Log::Error(std::string("startEngine: cannot create \"") + writablePath +
                       "\": " + error.message());
        }
    }
}

// Each call replaces the callback stored before.
void setBuglyLogFuncPtr(cvNativeLogFunc callback) {
    State().logCallback = callback;
}

}  // extern "C"
