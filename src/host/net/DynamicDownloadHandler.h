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

// Streams a response body into a file, hashing it with MD5 on the way. Chunks arrive in the shared
// buffer the scheduler gives each slot, so nothing is allocated per chunk. When fileStartIndex is
// above 0 the body continues a partial file: the answer must be a 206 whose Content-Range starts
// at that offset (or earlier, within the file); a 200 restarts the file from byte 0. A failed write
// stops the transfer and keeps its text in GetWriteError. Called from HttpClient::Pump.
// The digest is taken by a worker thread of the handler's own that reads back what the main thread
// has written (from the page cache), so hashing runs beside the transfer instead of inside the
// frame; the worker touches nothing but its own copy of the file descriptor and its MD5 state.
class DynamicDownloadHandler : public Engine::DownloadHandlerScript {
public:
    explicit DynamicDownloadHandler(std::shared_ptr<std::vector<std::uint8_t>> buffer);
    ~DynamicDownloadHandler() override;

    void ReceiveContentLength(std::uint64_t length) override;
    bool ReceiveData(const std::uint8_t* data, std::size_t length) override;
    void CompleteContent() override;

    // 32 lower-case hex digits once the body is complete; "" before, or when needCheckMd5 is false.
    std::string GetMd5() const;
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
    class DigestWorker;

    void StartWriting();
    // The offset the body continues from, or nullopt when it cannot continue the file.
    std::optional<std::int64_t> ResumeOffset(std::int64_t onDisk);
    bool Fail(const std::string& what);

    void StopWorker();

    std::unique_ptr<DigestWorker> md5Alg;
    int fileStream = -1;
    std::int32_t bufferLength = 0;
    std::vector<std::uint8_t> output;
    std::uint64_t totalLength = 0;
    bool isStarted = false;
    std::string digest;
    std::string writeError;
};

}  // namespace GameCore::Net
