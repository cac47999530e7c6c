#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

class CertificateHandler;
class DownloadHandler;
class HttpClient;
class UploadHandlerRaw;

namespace detail {

// What one Pump may still hand to download handlers; once spent, transfers pause until the next
// Pump, so a fast link never holds a frame.
struct PumpMeter {
    uint64_t byteLimit = 0;
    std::chrono::steady_clock::duration timeLimit{};
    uint64_t spentBytes = 0;
    std::chrono::steady_clock::time_point start;

    void Begin() {
        spentBytes = 0;
        start = std::chrono::steady_clock::now();
    }
    // Never before the first piece, so every Pump moves something.
    bool Spent() const {
        return spentBytes > 0 &&
               ((byteLimit > 0 && spentBytes >= byteLimit) ||
                (timeLimit.count() > 0 && std::chrono::steady_clock::now() - start >= timeLimit));
    }
};

// The state of one sent request, shared by the request and the client until both let go, so a
// request destroyed inside one of its own callbacks leaves the client nothing dangling.
struct HttpTransfer {
    HttpClient* client = nullptr;
    PumpMeter* meter = nullptr;
    void* easy = nullptr;
    void* headerList = nullptr;

    std::shared_ptr<DownloadHandler> download;
    std::shared_ptr<UploadHandlerRaw> upload;
    std::shared_ptr<CertificateHandler> certificate;
    std::span<uint8_t> chunk;
    std::string url;
    bool announceLength = true;
    bool receiveErrorBodies = true;

    bool done = false;
    bool networkError = false;
    bool httpError = false;
    bool aborted = false;
    bool handlerStopped = false;
    bool certificateRefused = false;
    bool lengthAnnounced = false;
    bool droppingBody = false;
    // The body callback asked curl to hold the data; the next Pump resumes it.
    bool paused = false;

    long responseCode = 0;
    std::string statusLine;
    std::string errorText;
    std::string handlerFailure;
    uint64_t downloaded = 0;
    int64_t contentLength = -1;
    uint64_t uploadOffset = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    char errorBuffer[256] = {};
};

}  // namespace detail
}  // namespace Engine
