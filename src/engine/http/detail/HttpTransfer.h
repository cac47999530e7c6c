#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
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
// main thread before the handle is posted); from aborted on, fields are shared, the plain ones under
// the thread's mutex, and are how bytes, headers and the outcome reach Pump.
struct HttpWire {
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        std::size_t size = 0;
    };

    void* easy = nullptr;
    void* headerList = nullptr;
    TransferThread* thread = nullptr;
    std::shared_ptr<const UploadHandlerRaw> upload;
    std::string url;
    bool hasHandler = false;
    bool wantsCertificate = false;
    bool receiveErrorBodies = true;
    bool lengthTaken = false;
    uint64_t uploadOffset = 0;
    char errorBuffer[256] = {};

    // Set by the main thread; the thread's callbacks read it without the lock.
    std::atomic<bool> aborted{false};
    std::atomic<uint64_t> uploaded{0};

    long responseCode = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    uint32_t headerVersion = 0;
    bool lengthKnown = false;
    int64_t contentLength = -1;
    bool droppingBody = false;
    // Body bytes counted when no handler takes them.
    uint64_t received = 0;

    // Received bytes not yet handed over, oldest first; the back block is the one being filled.
    std::deque<Block> blocks;
    std::vector<std::unique_ptr<uint8_t[]>> spare;
    std::size_t frontOffset = 0;
    std::size_t queued = 0;
    // curl holds the transfer because the queue was full; resumeWanted asks the thread to go on.
    bool heldByQueue = false;
    bool resumeWanted = false;

    Verdict verdict = Verdict::None;
    std::vector<uint8_t> certificate;
    bool certificateRefused = false;

    bool finished = false;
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
};

}  // namespace detail
}  // namespace Engine
