#include "host/net/DynamicDownloadHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/http/HttpRequest.h"
#include "host/files/Md5.h"

namespace GameCore::Net {

namespace {

// Chunk length when the handler was given no buffer (the client then picks its own chunk sizes).
constexpr std::size_t defaultScratchLength = 64 * 1024;

std::string ErrnoText() {
    return std::strerror(errno);
}

// "bytes 100-199/200" → 100; nullopt for anything else.
std::optional<std::int64_t> ContentRangeStart(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit) {
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    std::int64_t start = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
    if (error != std::errc() || end == value.data() + value.size() || *end != '-' || start < 0) {
        return std::nullopt;
    }
    return start;
}

}  // namespace

// Hashes the file from byte 0 up to what the main thread reports written, then finishes on
// Finish; Stop abandons it. Reads go through a descriptor of its own.
class DynamicDownloadHandler::DigestWorker {
public:
    DigestWorker(int file, std::int64_t alreadyWritten, std::vector<std::uint8_t>& scratch)
        : file(file), written(alreadyWritten), scratch(scratch), thread([this] { Run(); }) {}
    ~DigestWorker() { Stop(); }
    DigestWorker(const DigestWorker&) = delete;
    DigestWorker& operator=(const DigestWorker&) = delete;

    void Advance(std::size_t length) {
        {
            std::lock_guard lock(mutex);
            written += static_cast<std::int64_t>(length);
        }
        wake.notify_one();
    }
    // Waits for the rest to be hashed; "" (and the reason in error) when reading back failed.
    std::string Finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        wake.notify_one();
        Join();
        return digest;
    }
    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        Join();
    }
    const std::string& Error() const { return error; }

private:
    void Join() {
        if (thread.joinable()) {
            thread.join();
        }
        if (file >= 0) {
            ::close(file);
            file = -1;
        }
    }

    void Run() {
        std::int64_t hashed = 0;
        for (;;) {
            std::int64_t target = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || finished || hashed < written; });
                if (stopping) {
                    return;
                }
                target = written;
                if (hashed >= target && finished) {
                    break;
                }
            }
            while (hashed < target) {
                std::size_t want = static_cast<std::size_t>(
                    std::min<std::int64_t>(target - hashed, static_cast<std::int64_t>(scratch.size())));
                ssize_t count = ::pread(file, scratch.data(), want, hashed);
                if (count < 0 && errno == EINTR) {
                    continue;
                }
                if (count <= 0) {
                    error = count == 0 ? "the file is shorter than what was written" : ErrnoText();
                    return;
                }
                md5.Update(scratch.data(), static_cast<std::size_t>(count));
                hashed += count;
            }
        }
        digest = md5.Finish();
    }

    int file;
    std::mutex mutex;
    std::condition_variable wake;
    std::int64_t written;
    bool finished = false;
    bool stopping = false;
    std::vector<std::uint8_t>& scratch;
    // Made before the thread starts, so a failure to make it throws on the main thread.
    Md5 md5;
    std::string digest;
    std::string error;
    std::thread thread;
};

DynamicDownloadHandler::DynamicDownloadHandler(std::shared_ptr<std::vector<std::uint8_t>> buffer)
    : DownloadHandlerScript(std::move(buffer)),
      bufferLength(GetBuffer() ? static_cast<std::int32_t>(GetBuffer()->size()) : 0) {}

DynamicDownloadHandler::~DynamicDownloadHandler() {
    StopWorker();
    if (fileStream >= 0) {
        ::close(fileStream);
    }
}

void DynamicDownloadHandler::ReceiveContentLength(std::uint64_t length) {
    (void)length;
    if (!dataSavePath) {
        Engine::Log::Error("[DynamicDownloadHandler]:Data Save Path is null");
        return;
    }
    if (!isStarted && fileStream < 0) {
        StartWriting();
    }
}

bool DynamicDownloadHandler::ReceiveData(const std::uint8_t* data, std::size_t length) {
    if (!isStarted && fileStream < 0 && dataSavePath) {
        StartWriting();
    }
    if (!writeError.empty()) {
        return false;
    }
    if (data != nullptr && length > 0 && fileStream >= 0) {
        for (std::size_t written = 0; written < length;) {
            ssize_t count = ::write(fileStream, data + written, length - written);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Fail("cannot write");
            }
            written += static_cast<std::size_t>(count);
        }
        if (md5Alg) {
            md5Alg->Advance(length);
        }
    }
    totalLength += length;
    return true;
}

void DynamicDownloadHandler::CompleteContent() {
    // An empty body brings no chunk; the file must still exist, empty.
    if (!isStarted && fileStream < 0 && dataSavePath) {
        StartWriting();
    }
    if (md5Alg && writeError.empty()) {
        digest = md5Alg->Finish();
        if (digest.empty()) {
            writeError = "DynamicDownloadHandler: cannot read back \"" + dataSavePath.value_or("") +
                         "\": " + md5Alg->Error();
            Engine::Log::Error(writeError);
        }
    }
    md5Alg.reset();
    TryCloseFileStream();
}

std::string DynamicDownloadHandler::GetMd5() const {
    return needCheckMd5 ? digest : "";
}

void DynamicDownloadHandler::StopWorker() {
    if (md5Alg) {
        md5Alg->Stop();
        md5Alg.reset();
    }
}

void DynamicDownloadHandler::TryCloseFileStream() {
    isStarted = false;
    StopWorker();
    if (fileStream < 0) {
        return;
    }
    int file = fileStream;
    fileStream = -1;
    // Writes go straight to the system, so close is where a delayed write error shows.
    if (::close(file) != 0 && writeError.empty()) {
        Fail("cannot close");
    }
}

void DynamicDownloadHandler::Dispose() {
    TryCloseFileStream();
}

void DynamicDownloadHandler::StartWriting() {
    isStarted = true;
    const std::string& path = *dataSavePath;
    fileStream = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fileStream < 0) {
        Fail("cannot open");
        return;
    }
    struct stat info {};
    if (::fstat(fileStream, &info) != 0) {
        Fail("cannot read the size of");
        return;
    }
    bool regular = S_ISREG(info.st_mode);
    std::int64_t onDisk = regular ? static_cast<std::int64_t>(info.st_size) : 0;
    std::optional<std::int64_t> offset = ResumeOffset(onDisk);
    // Whatever lies past the offset is stale, and a body that cannot continue the file restarts it.
    std::int64_t keep = offset.value_or(0);
    if (regular && onDisk != keep && ::ftruncate(fileStream, keep) != 0) {
        Fail("cannot truncate");
        return;
    }
    if (!offset) {
        writeError = "DynamicDownloadHandler: the answer for \"" + path + "\" does not continue its " +
                     std::to_string(fileStartIndex) + " bytes; starting over";
        Engine::Log::Warning(writeError);
        return;
    }
    fileStartIndex = *offset;
    output.assign(bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : defaultScratchLength, 0);
    totalLength = 0;
    digest.clear();
    if (::lseek(fileStream, fileStartIndex, SEEK_SET) < 0 && regular) {
        Fail("cannot seek in");
        return;
    }
    if (needCheckMd5) {
        // The worker hashes the kept part first, so a resume costs the frame nothing.
        int reader = ::dup(fileStream);
        if (reader < 0) {
            Fail("cannot read back");
            return;
        }
        ::fcntl(reader, F_SETFD, FD_CLOEXEC);
        md5Alg = std::make_unique<DigestWorker>(reader, fileStartIndex, output);
    }
}

std::optional<std::int64_t> DynamicDownloadHandler::ResumeOffset(std::int64_t onDisk) {
    if (fileStartIndex <= 0) {
        return 0;
    }
    std::shared_ptr<const Engine::HttpRequest> request = response.lock();
    if (!request) {
        return fileStartIndex <= onDisk ? std::optional<std::int64_t>(fileStartIndex) : std::nullopt;
    }
    long code = request->responseCode();
    if (code != 206) {
        // A whole representation: the server ignored the range.
        Engine::Log::Warning("DynamicDownloadHandler: \"" + request->url + "\" answered " +
                             std::to_string(code) + " to a range from " + std::to_string(fileStartIndex) +
                             "; writing from byte 0");
        return 0;
    }
    std::optional<std::int64_t> start = ContentRangeStart(request->GetResponseHeader("Content-Range"));
    if (start && *start <= onDisk) {
        if (*start != fileStartIndex) {
            Engine::Log::Warning("DynamicDownloadHandler: \"" + request->url + "\" answered a range from " +
                                 std::to_string(*start) + " instead of " + std::to_string(fileStartIndex));
        }
        return start;
    }
    return std::nullopt;
}

bool DynamicDownloadHandler::Fail(const std::string& what) {
    std::string reason = ErrnoText();
    writeError = "DynamicDownloadHandler: " + what + " \"" + dataSavePath.value_or("") + "\": " + reason;
    Engine::Log::Error(writeError);
    return false;
}

}  // namespace GameCore::Net
