#include "host/net/DynamicDownloadHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/http/HttpRequest.h"
#include "host/files/Md5.h"
#include "host/net/FileWorkers.h"

namespace GameCore::Net {

namespace {

// Chunk length when the handler was given no buffer (the client then picks its own chunk sizes).
constexpr std::size_t defaultScratchLength = 64 * 1024;
// Bytes queued for the worker: enough chunks to ride out a slow write, at least two of the
// client's largest pieces.
constexpr std::size_t RingChunks = 16;
constexpr std::size_t MinimumRingLength = 1 << 20;
// Re-hashing a kept partial file reads it in pieces this large: as fast as a plain md5 of the file.
constexpr std::size_t RehashReadLength = 1 << 20;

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

// Opens the file, cuts it to the part that is kept and hashes that part, then writes what the main
// thread queues in its ring to the file and hashes it on the way; once told the body is complete it
// drains the ring, flushes and closes the file and raises ready. Opening, cutting, writing and
// closing can each stall for milliseconds (behind the folder's other renames, or the disk), so
// none of it happens on the main thread. The ring is single-producer, single-consumer: the main thread only
// stores and wakes, so it never waits for a worker that the machine's load has put aside. Shared
// with its detached thread; Stop waits only for the bytes already queued (at most one ring) to
// reach the file.
struct DynamicDownloadHandler::DigestWorker {
    // keep is where the body continues the file; nullopt when it cannot, which cuts the file to
    // nothing and ends the attempt as started over.
    DigestWorker(std::string path, std::optional<std::int64_t> keep, std::size_t ringLength, bool hash)
        : path(std::move(path)),
          keep(keep),
          hash(hash),
          ringSize(ringLength) {}
    ~DigestWorker() {
        if (file >= 0) {
            ::close(file);
        }
    }
    DigestWorker(const DigestWorker&) = delete;
    DigestWorker& operator=(const DigestWorker&) = delete;

    static std::shared_ptr<DigestWorker> Launch(std::string path, std::optional<std::int64_t> keep,
                                                std::size_t ringLength, bool hash) {
        auto worker = std::make_shared<DigestWorker>(std::move(path), keep, ringLength, hash);
        // Woken by the main thread on every piece: a batch thread never preempts the frame on
        // waking, and unlike a niced one keeps its full share, so hashing keeps pace.
        FileWorkers::Shared().Run([worker] { worker->Run(); });
        return worker;
    }

    // Main thread: room for a piece of this length (a longer one needs an empty ring). A failed
    // worker drains nothing, so it takes the piece at once and the failure shows.
    bool HasRoom(std::size_t length) const {
        return failed.load(std::memory_order_acquire) ||
               (prepared.load(std::memory_order_acquire) && ringSize - Queued() >= std::min(length, ringSize));
    }
    // Main thread: queues the bytes, waiting for room only when the caller did not ask first.
    void Push(const std::uint8_t* data, std::size_t length) {
        while (length > 0) {
            std::uint32_t seen = progress.load(std::memory_order_acquire);
            std::uint64_t tail = produced.load(std::memory_order_relaxed);
            std::uint64_t head = consumed.load(std::memory_order_acquire);
            if (failed.load(std::memory_order_acquire) || stopping.load(std::memory_order_relaxed)) {
                return;
            }
            if (!prepared.load(std::memory_order_acquire) || tail - head == ringSize) {
                progress.wait(seen, std::memory_order_acquire);
                continue;
            }
            std::size_t at = static_cast<std::size_t>(tail % ringSize);
            std::size_t piece = std::min({length, ringSize - static_cast<std::size_t>(tail - head), ringSize - at});
            std::memcpy(ring.get() + at, data, piece);
            produced.store(tail + piece, std::memory_order_release);
            Signal();
            data += piece;
            length -= piece;
        }
    }
    void Finish() {
        finished.store(true, std::memory_order_release);
        Signal();
    }
    // Ends the attempt: the bytes already received are written out (they are good, and a resume
    // continues after them), then the worker ends without a digest; returns once it has let go of
    // the file, so a later attempt owns it alone.
    void Stop() {
        stopping.store(true, std::memory_order_release);
        Signal();
        while (!gone.load(std::memory_order_acquire)) {
            gone.wait(false, std::memory_order_acquire);
        }
    }
    bool Finishing() const { return finished.load(std::memory_order_acquire); }
    // The reason writing stopped, once it did; "" while all is well.
    std::string Failure() const { return failed.load(std::memory_order_acquire) ? error : std::string(); }
    bool DiskFull() const { return failed.load(std::memory_order_acquire) && diskFull; }
    // The failure is that the body does not continue the file on disk, now cut to nothing.
    bool StartedOver() const { return failed.load(std::memory_order_acquire) && startedOver; }

    // Written by the thread before ready is raised, read by the main thread only after.
    std::atomic<bool> ready{false};
    std::string digest;
    std::string error;

private:
    std::size_t Queued() const {
        return static_cast<std::size_t>(produced.load(std::memory_order_acquire) -
                                        consumed.load(std::memory_order_acquire));
    }
    // Wakes the worker if it sleeps; an atomic notify costs the main thread no lock.
    void Signal() {
        events.fetch_add(1, std::memory_order_release);
        events.notify_one();
    }
    // Wakes a Push that waits for room.
    void Progress() {
        progress.fetch_add(1, std::memory_order_release);
        progress.notify_all();
    }
    void Fault(const std::string& what) {
        int code = errno;
        diskFull = regular && (code == ENOSPC || code == EDQUOT);
        error = what + std::strerror(code);
        failed.store(true, std::memory_order_release);
        Progress();
    }
    bool WriteAll(const std::uint8_t* data, std::size_t length, std::int64_t& offset) {
        while (length > 0) {
            ssize_t count = regular ? ::pwrite(file, data, length, offset) : ::write(file, data, length);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                Fault("cannot write: ");
                return false;
            }
            data += count;
            length -= static_cast<std::size_t>(count);
            offset += count;
        }
        return true;
    }

    void Run() {
        Work();
        // Closing a large file and freeing the ring take time the main thread should not spend.
        if (file >= 0) {
            bool closed = ::close(file) == 0;
            file = -1;
            // Close is where a delayed write error shows.
            if (!closed && !failed.load(std::memory_order_relaxed) && !stopping.load(std::memory_order_acquire)) {
                Fault("cannot close: ");
            }
        }
        ready.store(true, std::memory_order_release);
        // Once finished or stopped the main thread pushes nothing more; after a failure it may
        // still, until it sees it, so that ring goes with the last owner.
        if (finished.load(std::memory_order_acquire) || stopping.load(std::memory_order_acquire)) {
            ring.reset();
        }
        gone.store(true, std::memory_order_release);
        gone.notify_all();
    }

    void Work() {
        // Made and touched here, so neither the mapping nor its page faults fall in a frame; the
        // main thread sees the ring only once prepared is raised.
        ring = std::make_unique<std::uint8_t[]>(ringSize);
        prepared.store(true, std::memory_order_release);
        Progress();
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) {
            Fault("cannot open: ");
            return;
        }
        struct stat info {};
        if (::fstat(file, &info) != 0) {
            Fault("cannot read the size of: ");
            return;
        }
        regular = S_ISREG(info.st_mode);
        std::int64_t onDisk = regular ? static_cast<std::int64_t>(info.st_size) : 0;
        if (!keep || *keep > onDisk) {
            // A body that cannot continue the file restarts it.
            if (regular && ::ftruncate(file, 0) != 0) {
                Fault("cannot truncate: ");
                return;
            }
            startedOver = true;
            error = "the answer does not continue the file";
            failed.store(true, std::memory_order_release);
            Progress();
            return;
        }
        const std::int64_t kept = *keep;
        // Whatever lies past the kept part is stale; freeing it can take a while.
        if (regular && ::ftruncate(file, kept) != 0) {
            Fault("cannot truncate: ");
            return;
        }
        // Made, touched and freed here: a megabyte is mapped and unmapped, which must not fall in
        // a frame, whichever thread lets go of the worker last.
        std::vector<std::uint8_t> scratch(hash && kept > 0 ? RehashReadLength : 0);
        for (std::int64_t hashed = 0; hash && hashed < kept;) {
            if (stopping.load(std::memory_order_acquire)) {
                break;
            }
            std::size_t want = static_cast<std::size_t>(
                std::min<std::int64_t>(kept - hashed, static_cast<std::int64_t>(scratch.size())));
            ssize_t count = ::pread(file, scratch.data(), want, hashed);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                if (count == 0) {
                    errno = EIO;
                }
                Fault("cannot read back: ");
                return;
            }
            md5.Update(scratch.data(), static_cast<std::size_t>(count));
            hashed += count;
        }
        scratch = {};
        std::int64_t offset = kept;
        for (;;) {
            std::uint32_t seen = events.load(std::memory_order_acquire);
            std::uint64_t head = consumed.load(std::memory_order_relaxed);
            std::uint64_t tail = produced.load(std::memory_order_acquire);
            if (tail == head) {
                if (stopping.load(std::memory_order_acquire)) {
                    return;
                }
                if (finished.load(std::memory_order_acquire)) {
                    // Finish follows the last Push, so a ring still empty now is empty for good.
                    if (produced.load(std::memory_order_acquire) == head) {
                        break;
                    }
                    continue;
                }
                events.wait(seen, std::memory_order_acquire);
                continue;
            }
            std::size_t at = static_cast<std::size_t>(head % ringSize);
            std::size_t length = std::min(static_cast<std::size_t>(tail - head), ringSize - at);
            const std::uint8_t* piece = ring.get() + at;
            if (!WriteAll(piece, length, offset)) {
                return;
            }
            if (hash && !stopping.load(std::memory_order_acquire)) {
                md5.Update(piece, length);
            }
            consumed.store(head + length, std::memory_order_release);
            Progress();
        }
        if (stopping.load(std::memory_order_acquire)) {
            return;
        }
        if (hash) {
            digest = md5.Finish();
        }
        // A file counted as present is never fetched again, so it must survive a power cut.
        if (regular && ::fsync(file) != 0) {
            Fault("cannot flush: ");
        }
    }

    const std::string path;
    int file = -1;
    const std::optional<std::int64_t> keep;
    const bool hash;
    // Written by the thread before it can fail.
    bool regular = false;
    bool startedOver = false;
    std::unique_ptr<std::uint8_t[]> ring;
    const std::size_t ringSize;
    // The ring is touched and may take bytes.
    std::atomic<bool> prepared{false};
    std::atomic<std::uint64_t> produced{0};
    std::atomic<std::uint64_t> consumed{0};
    // Raised by the main thread on each push, the finish and the stop; by the worker on each
    // write, a failure and once the ring is touched.
    std::atomic<std::uint32_t> events{0};
    std::atomic<std::uint32_t> progress{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> stopping{false};
    // Raised after error and diskFull are written; neither changes after.
    std::atomic<bool> failed{false};
    std::atomic<bool> gone{false};
    bool diskFull = false;
    // Made before the thread starts, so a failure to make it throws on the main thread.
    Md5 md5;
};

DynamicDownloadHandler::DynamicDownloadHandler(std::shared_ptr<std::vector<std::uint8_t>> buffer)
    : DownloadHandlerScript(std::move(buffer)),
      bufferLength(GetBuffer() ? static_cast<std::int32_t>(GetBuffer()->size()) : 0) {}

DynamicDownloadHandler::~DynamicDownloadHandler() {
    StopWorker();
}

void DynamicDownloadHandler::ReceiveContentLength(std::uint64_t length) {
    (void)length;
    if (!dataSavePath) {
        Engine::Log::Error("[DynamicDownloadHandler]:Data Save Path is null");
        return;
    }
    if (!isStarted) {
        StartWriting();
    }
}

bool DynamicDownloadHandler::ReadyToReceive(std::size_t length) {
    if (!isStarted && dataSavePath) {
        StartWriting();
    }
    return !md5Alg || md5Alg->HasRoom(length);
}

bool DynamicDownloadHandler::ReceiveData(const std::uint8_t* data, std::size_t length) {
    if (!isStarted && dataSavePath) {
        StartWriting();
    }
    if (writeError.empty() && md5Alg) {
        if (std::string failure = md5Alg->Failure(); !failure.empty()) {
            TakeWorkerFailure(failure);
        }
    }
    if (!writeError.empty()) {
        return false;
    }
    if (data != nullptr && length > 0 && md5Alg) {
        md5Alg->Push(data, length);
    }
    totalLength += length;
    return true;
}

void DynamicDownloadHandler::TakeWorkerFailure(const std::string& failure) {
    if (md5Alg && md5Alg->StartedOver()) {
        writeError = "DynamicDownloadHandler: the answer for \"" + dataSavePath.value_or("") +
                     "\" does not continue its " + std::to_string(fileStartIndex) + " bytes; starting over";
        Engine::Log::Warning(writeError);
        return;
    }
    diskFull = md5Alg && md5Alg->DiskFull();
    writeError = "DynamicDownloadHandler: " + failure.substr(0, failure.find(':')) + " \"" +
                 dataSavePath.value_or("") + "\":" + failure.substr(failure.find(':') + 1);
    Engine::Log::Error(writeError);
}

void DynamicDownloadHandler::CompleteContent() {
    // An empty body brings no chunk; the file must still exist, empty.
    if (!isStarted && dataSavePath) {
        StartWriting();
    }
    if (!md5Alg || !writeError.empty()) {
        TryCloseFileStream();
        return;
    }
    // The worker finishes on its own time; PollSettled sees the result a frame later or so.
    md5Alg->Finish();
    CloseFile();
}

bool DynamicDownloadHandler::PollSettled() {
    if (!md5Alg || !md5Alg->Finishing()) {
        return true;
    }
    if (!md5Alg->ready.load(std::memory_order_acquire)) {
        return false;
    }
    if (md5Alg->error.empty()) {
        digest = md5Alg->digest;
    } else if (writeError.empty()) {
        TakeWorkerFailure(md5Alg->error);
    }
    md5Alg.reset();
    return true;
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
    StopWorker();
    CloseFile();
}

void DynamicDownloadHandler::CloseFile() {
    // The worker owns the file and closes it once it is done with it.
    isStarted = false;
}

void DynamicDownloadHandler::Dispose() {
    TryCloseFileStream();
}

void DynamicDownloadHandler::StartWriting() {
    isStarted = true;
    std::optional<std::int64_t> offset = ResumeOffset();
    if (offset) {
        fileStartIndex = *offset;
    }
    std::size_t scratchLength =
        bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : defaultScratchLength;
    totalLength = 0;
    digest.clear();
    if (offset == 0) {
        startedFromZero = true;
        TakeValidator();
    }
    // The worker opens the file, checks the offset against what it holds, cuts it to the kept part
    // and hashes that first, so neither the folder nor a resume costs the frame anything; then it
    // writes and hashes the body and flushes the finished file.
    std::size_t ringLength = std::max<std::size_t>(RingChunks * scratchLength, MinimumRingLength);
    md5Alg = DigestWorker::Launch(*dataSavePath, offset, ringLength, needCheckMd5);
}

void DynamicDownloadHandler::TakeValidator() {
    validator.clear();
    std::shared_ptr<const Engine::HttpRequest> request = response.lock();
    if (!request) {
        return;
    }
    // If-Range compares strongly, so a weak tag would never match.
    std::string tag = request->GetResponseHeader("ETag");
    validator = !tag.empty() && !tag.starts_with("W/") ? tag : request->GetResponseHeader("Last-Modified");
}

std::optional<std::int64_t> DynamicDownloadHandler::ResumeOffset() {
    if (fileStartIndex <= 0) {
        return 0;
    }
    std::shared_ptr<const Engine::HttpRequest> request = response.lock();
    if (!request) {
        return fileStartIndex;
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
    if (start) {
        if (*start != fileStartIndex) {
            Engine::Log::Warning("DynamicDownloadHandler: \"" + request->url + "\" answered a range from " +
                                 std::to_string(*start) + " instead of " + std::to_string(fileStartIndex));
        }
        return start;
    }
    return std::nullopt;
}

}  // namespace GameCore::Net
