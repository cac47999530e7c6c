#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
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

class TransferThread;

// What one Pump may still hand to download handlers; once spent, the rest stays queued until the
// next Pump, so a fast link never holds a frame. Main thread only.
struct PumpMeter {
    uint64_t byteLimit = 0;
    std::chrono::steady_clock::duration timeLimit{};
    uint64_t spentBytes = 0;
    std::chrono::steady_clock::time_point start;

    void Begin() {
        spentBytes = 0;
        start = std::chrono::steady_clock::now();
    }
    bool Spent() const {
        return (byteLimit > 0 && spentBytes >= byteLimit) ||
               (timeLimit.count() > 0 && std::chrono::steady_clock::now() - start >= timeLimit);
    }
};

enum class Verdict { None, Pending, Accepted, Refused };

// One transfer as the transfer thread sees it. The first group is the thread's alone (set on the
// main thread before the handle is posted). The atomics are how the two threads meet on every piece
// without a lock; the plain fields after them are guarded by the thread's mutex.
struct HttpWire {
    void* easy = nullptr;
    void* headerList = nullptr;
    TransferThread* thread = nullptr;
    std::shared_ptr<const UploadHandlerRaw> upload;
    bool hasHandler = false;
    bool wantsCertificate = false;
    bool receiveErrorBodies = true;
    bool lengthTaken = false;
    uint64_t uploadOffset = 0;
    char errorBuffer[256] = {};

    // Received bytes Pump has not handed over yet: a ring the thread fills (produced) and Pump
    // empties (consumed). The thread makes it before it first raises produced.
    std::unique_ptr<uint8_t[]> ring;
    std::size_t ringSize = 0;
    std::atomic<uint64_t> produced{0};
    std::atomic<uint64_t> consumed{0};
    // curl holds the transfer because the ring was full; whoever clears it asks for the resume.
    std::atomic<bool> heldByQueue{false};
    std::atomic<bool> resumeWanted{false};
    std::atomic<bool> aborted{false};
    std::atomic<uint64_t> uploaded{0};
    // Body bytes counted when no handler takes them.
    std::atomic<uint64_t> received{0};
    std::atomic<uint32_t> headerVersion{0};
    // Raised once contentLength and droppingBody hold their final values.
    std::atomic<bool> lengthKnown{false};
    std::atomic<bool> verdictAsked{false};
    // Raised once the thread has let go of the handle and the outcome below is final.
    std::atomic<bool> finished{false};

    long responseCode = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    int64_t contentLength = -1;
    bool droppingBody = false;

    Verdict verdict = Verdict::None;
    std::vector<uint8_t> certificate;
    bool certificateRefused = false;

    int result = 0;
    std::string transportError;
};

// The state of one sent request as the main thread sees it, shared by the request and the client
// until both let go, so a request destroyed inside one of its own callbacks leaves nothing
// dangling. Main thread only.
struct HttpTransfer {
    HttpClient* client = nullptr;
    std::shared_ptr<HttpWire> wire;

    std::shared_ptr<DownloadHandler> download;
    std::shared_ptr<UploadHandlerRaw> upload;
    std::shared_ptr<CertificateHandler> certificate;
    std::span<uint8_t> chunk;
    std::string url;
    bool announceLength = true;

    bool done = false;
    bool networkError = false;
    bool httpError = false;
    bool aborted = false;
    bool lengthAnnounced = false;
    bool droppingBody = false;

    long responseCode = 0;
    std::string statusLine;
    std::string errorText;
    uint64_t downloaded = 0;
    int64_t contentLength = -1;
    uint64_t uploadOffset = 0;
    uint32_t headerVersion = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    // The certificate handler's answer while the thread's lock was taken.
    Verdict verdict = Verdict::None;
};

}  // namespace detail
}  // namespace Engine
