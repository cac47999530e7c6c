#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace PlomTest {

// How the server answers one path. The defaults serve the file like an ordinary server would:
// 200 with the whole body, or 206 for a satisfiable "Range", 416 for one past the end.
struct HttpBehaviour {
    // Non-zero: answer this status with `body` (or a short reason text) instead of the file.
    int status = 0;
    std::string body;
    // Serve 200 with the full body whatever "Range" asks for.
    bool ignoreRange = false;
    // Non-empty: sent as "ETag"; a range whose "If-Range" names another version gets the whole
    // body with 200, as a server does once the file changed.
    std::string etag;
    // Answer a range request from this offset instead of the one asked for (Content-Range tells).
    std::optional<uint64_t> rangeStart;
    // Close the connection once this many body bytes went out.
    std::optional<uint64_t> cutAfterBytes;
    // Go silent for stallSeconds once this many body bytes went out (0: right after the headers).
    std::optional<uint64_t> stallAfterBytes;
    double stallSeconds = 0;
    // Go silent before sending anything at all.
    double delayBeforeHeaders = 0;
    // Flip every body byte, keeping the length.
    bool wrongBytes = false;
    // Non-empty: answer redirectStatus with this Location.
    std::string redirectTo;
    int redirectStatus = 302;
    // Send the body with chunked transfer encoding (no Content-Length).
    bool chunked = false;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
};

struct HttpRecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Case-insensitive; "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// A small threaded HTTP/1.1 server on 127.0.0.1 and an ephemeral port, serving in-memory files
// that can misbehave on purpose. One thread per connection, keep-alive supported. The destructor
// stops every thread; stalls wake at once on shutdown, so teardown stays bounded.
class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // Paths match the request target without its query. Content is shared, not copied, per answer.
    void AddFile(const std::string& path, std::string content, HttpBehaviour behaviour = {});
    void AddFile(const std::string& path, std::shared_ptr<const std::string> content,
                 HttpBehaviour behaviour = {});
    void SetBehaviour(const std::string& path, HttpBehaviour behaviour);

    std::vector<HttpRecordedRequest> Requests() const;
    std::size_t RequestCount(const std::string& path) const;
    void ClearRequests();
    std::size_t ConnectionCount() const { return connections.load(); }

private:
    struct Entry {
        std::shared_ptr<const std::string> content;
        HttpBehaviour behaviour;
    };
    struct Worker {
        std::thread thread;
        int socket = -1;
    };

    void AcceptLoop();
    void Serve(int socket);
    // False once the connection should close.
    bool Answer(int socket, const HttpRecordedRequest& request);
    bool SendAll(int socket, const char* data, std::size_t length);
    // Waits up to seconds unless the server is stopping; false when stopping.
    bool Sleep(double seconds);

    int listener = -1;
    // Written once by the destructor so the accept loop wakes at once instead of on a timer.
    int wakePipe[2] = {-1, -1};
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> connections{0};
    std::thread acceptor;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, Entry> files;
    std::vector<HttpRecordedRequest> requests;
    std::vector<Worker> workers;
};

}  // namespace PlomTest
