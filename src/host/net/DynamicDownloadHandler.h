#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/http/DownloadHandlerScript.h"

namespace Engine {
class HttpRequest;
}

namespace GameCore::Net {

// Streams a response body into a file, hashing it with MD5 on the way. Chunks are queued for a
// worker in a ring allocated once per attempt (sized by the slot's buffer the scheduler gives it),
// so nothing is allocated per chunk. When fileStartIndex is
// above 0 the body continues a partial file: the answer must be a 206 whose Content-Range starts
// at that offset (or earlier, within the file); a 200 restarts the file from byte 0. A failed write
// stops the transfer and keeps its text in GetWriteError. Called from HttpClient::Pump.
// A worker thread of the handler's own opens the file, writes the queued bytes and hashes them,
// since opening and writing can stall for milliseconds and hashing would take the frame; once the body is complete it also
// flushes the file to disk. A failed write shows on a later chunk or when the digest settles. CompleteContent
// never waits for it: PollSettled tells when the digest is known. The worker touches nothing but its own copy
// of the file descriptor and its own state, and an abandoned one ends by itself.
class DynamicDownloadHandler : public Engine::DownloadHandlerScript {
public:
    explicit DynamicDownloadHandler(std::shared_ptr<std::vector<std::uint8_t>> buffer);
    ~DynamicDownloadHandler() override;

    void ReceiveContentLength(std::uint64_t length) override;
    bool ReceiveData(const std::uint8_t* data, std::size_t length) override;
    // False while the worker's queue lacks room: the client holds the transfer until a later Pump.
    bool ReadyToReceive(std::size_t length) override;
    void CompleteContent() override;
    // The bytes go to the worker's ring anyway, so they come straight from the client's queue
    // rather than through the slot's buffer: one copy on the main thread instead of two.
    std::span<std::uint8_t> ChunkBuffer() override { return {}; }

    // True once the worker has hashed and flushed everything CompleteContent asked for (at once when
    // nothing was asked); only then are GetMd5 and GetWriteError final. Never blocks.
    bool PollSettled();
    // 32 lower-case hex digits once settled; "" before, or when needCheckMd5 is false.
    std::string GetMd5() const;
    // Bytes the file holds: the offset continued from plus the bytes written since.
    std::int64_t GetFileLength() const { return fileStartIndex + static_cast<std::int64_t>(totalLength); }
    // The last write failed because the disk (or the quota) is full.
    bool IsDiskFull() const { return diskFull; }
    // The answer's validator when it started the file from byte 0 (strong ETag, else
    // Last-Modified); "" when it had none.
    const std::string& GetValidator() const { return validator; }
    // The body began the file anew (no resume, or an answer that could not continue it).
    bool HasStartedFromZero() const { return startedFromZero; }
    std::string md5() const { return GetMd5(); }
    std::int32_t GetTotalLength() const { return static_cast<std::int32_t>(totalLength); }
    // "" while every write succeeded; else the place, the file and the system's text.
    const std::string& GetWriteError() const { return writeError; }
    void TryCloseFileStream();
    void Dispose();

    std::optional<std::string> dataSavePath;
    // Where writing starts; after the answer is checked, the offset actually continued from.
    std::int64_t fileStartIndex = 0;
    bool needCheckMd5 = true;
    // The request whose answer this is, to check a resumed answer's status and Content-Range;
    // without one the offset is trusted.
    std::weak_ptr<const Engine::HttpRequest> response;

private:
    struct DigestWorker;

    void StartWriting();
    // The offset the answer continues from, or nullopt when it cannot continue the file; the worker
    // checks it against what the file holds.
    std::optional<std::int64_t> ResumeOffset();

    void StopWorker();
    // Closes the file, leaving the worker to finish.
    void CloseFile();
    void TakeValidator();
    void TakeWorkerFailure(const std::string& failure);

    std::shared_ptr<DigestWorker> md5Alg;
    std::int32_t bufferLength = 0;
    std::uint64_t totalLength = 0;
    bool isStarted = false;
    std::string digest;
    std::string writeError;
    std::string validator;
    bool diskFull = false;
    bool startedFromZero = false;
};

}  // namespace GameCore::Net
