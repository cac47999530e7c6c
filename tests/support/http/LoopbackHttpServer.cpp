/*
 * Serves in-memory files over HTTP/1.1 and spoils the answers as the behaviour set for a path
 * asks. One thread accepts connections and starts a worker for each; the worker parses a request,
 * records it and sends the answer before it turns to the next. One mutex guards the files, the
 * recorded requests and the worker list, and the condition variable used with it cuts delays
 * short. Shutdown depends on its order: raise the flag, wake sleepers and the accept loop, join
 * the acceptor, then unblock and join the workers.
 */
#include "support/http/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace PlomTest {

namespace {

constexpr std::size_t maxHeaderBytes = 64 * 1024;
constexpr std::size_t sendSlice = 256 * 1024;

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return "";
    }
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// "bytes=N-" or "bytes=N-M"; false for anything else (served as a plain 200).
bool ParseRange(const std::string& value, uint64_t& first, std::optional<uint64_t>& last) {
    if (value.rfind("bytes=", 0) != 0) {
        return false;
    }
    std::string ranges = value.substr(6);
    std::size_t dash = ranges.find('-');
    // A dash at position 0 is the suffix form ("bytes=-500"), and a comma means several ranges;
    // neither is supported.
    if (dash == std::string::npos || dash == 0 || ranges.find(',') != std::string::npos) {
        return false;
    }
    // stoull throws on text without a leading number and on values beyond 64 bits; both count as
    // no range. The outputs may already be changed when this returns false, so callers must use
    // them only on true.
    try {
        first = std::stoull(ranges.substr(0, dash));
        std::string tail = ranges.substr(dash + 1);
        last = tail.empty() ? std::nullopt : std::optional<uint64_t>(std::stoull(tail));
    } catch (const std::exception&) {
        return false;
    }
    return !last || *last >= first;
}

}  // namespace

std::string HttpRecordedRequest::Header(const std::string& name) const {
    // The first match wins when a header was sent more than once.
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) {
            return value;
        }
    }
    return "";
}

bool HttpRecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

LoopbackHttpServer::LoopbackHttpServer() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw std::runtime_error("LoopbackHttpServer: cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one, so
    // servers in parallel tests don't collide.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // A constructor that throws gets no destructor call, so the failure paths from here on close
    // the listener themselves.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("LoopbackHttpServer: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        ::close(listener);
        throw std::runtime_error("LoopbackHttpServer: cannot create a pipe");
    }
    // Started last, since the loop uses the listener and the pipe at once.
    acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping = true;
    {
        // Taking the mutex closes a gap: a worker in Sleep that has just seen the flag unset is
        // either already waiting, and gets this notification, or has yet to check and sees the
        // flag set.
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &byte, 1);
    // Once the acceptor has ended, no worker can be added, so the list keeps its size for the
    // loops below.
    acceptor.join();
    ::close(listener);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    {
        // Wakes workers blocked in recv or send; each closes its own socket on the way out.
        std::lock_guard lock(mutex);
        for (Worker& worker : workers) {
            // A finished worker has set its socket to -1; its old descriptor number may belong to
            // something else by now and must not be shut down.
            if (worker.socket >= 0) {
                ::shutdown(worker.socket, SHUT_RDWR);
            }
        }
    }
    // Joined without the mutex, because each worker needs it to close its socket before it can
    // end.
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackHttpServer::AddFile(const std::string& path, std::string content, HttpBehaviour behaviour) {
    AddFile(path, std::make_shared<const std::string>(std::move(content)), std::move(behaviour));
}

void LoopbackHttpServer::AddFile(const std::string& path, std::shared_ptr<const std::string> content,
                                 HttpBehaviour behaviour) {
    std::lock_guard lock(mutex);
    // Replaces the whole entry, so adding a path again also drops its earlier behaviour. Answers
    // already under way keep their own reference to the old content.
    files[path] = Entry{std::move(content), std::move(behaviour)};
}

void LoopbackHttpServer::SetBehaviour(const std::string& path, HttpBehaviour behaviour) {
    std::lock_guard lock(mutex);
    Entry& entry = files[path];
    // Answer takes null content for a missing file and replies 404 before it looks at the
    // behaviour. An empty body lets a path have a behaviour, such as a redirect or a status,
    // without a file.
    if (!entry.content) {
        entry.content = std::make_shared<const std::string>();
    }
    entry.behaviour = std::move(behaviour);
}

std::vector<HttpRecordedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

std::size_t LoopbackHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
        // Without a '?' find gives npos and substr keeps the whole target; "/a.bin?x=1" counts for
        // "/a.bin".
        return request.target.substr(0, request.target.find('?')) == path;
    }));
}

void LoopbackHttpServer::ClearRequests() {
    std::lock_guard lock(mutex);
    requests.clear();
}

void LoopbackHttpServer::AcceptLoop() {
    while (!stopping) {
        pollfd waiting[2] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        // A byte in the wake pipe ends the poll without the listener being ready, so the loop goes
        // round and sees the stop flag. The timeout makes it check the flag at least once a second
        // anyway.
        if (::poll(waiting, 2, 1000) <= 0 || (waiting[0].revents & POLLIN) == 0) {
            continue;
        }
        int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        // Without this, small writes such as chunk sizes could be held back until earlier data is
        // acknowledged.
        int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        ++connections;
        // Held until the thread is stored: Serve takes the same mutex to find its entry by socket,
        // so even a connection that ends at once finds a complete one.
        std::lock_guard lock(mutex);
        workers.push_back(Worker{{}, socket});
        workers.back().thread = std::thread([this, socket] { Serve(socket); });
    }
}

void LoopbackHttpServer::Serve(int socket) {
    // Lives as long as the connection, because one recv may bring the end of one request and the
    // start of the next; what is left over is parsed in the next round.
    std::string buffer;
    char chunk[16 * 1024];
    bool open = true;
    while (open && !stopping) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            // Bounds what a client can make the server hold when the blank line that ends the
            // headers doesn't come.
            if (buffer.size() > maxHeaderBytes) {
                open = false;
                break;
            }
            ssize_t received = ::recv(socket, chunk, sizeof(chunk), 0);
            if (received <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(received));
        }
        if (!open) {
            break;
        }
        HttpRecordedRequest request;
        std::size_t lineEnd = buffer.find("\r\n");
        std::string requestLine = buffer.substr(0, lineEnd);
        std::size_t space1 = requestLine.find(' ');
        std::size_t space2 = requestLine.find(' ', space1 + 1);
        if (space1 == std::string::npos || space2 == std::string::npos) {
            break;
        }
        request.method = requestLine.substr(0, space1);
        request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
        std::size_t position = lineEnd + 2;
        // With no headers, lineEnd equals end and the loop is skipped. Otherwise the last header
        // line stops exactly at end, so the search for its line break can't fail.
        while (position < end) {
            std::size_t next = buffer.find("\r\n", position);
            std::string line = buffer.substr(position, next - position);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
            }
            position = next + 2;
        }
        buffer.erase(0, end + 4);

        std::size_t bodyLength = 0;
        try {
            std::string declared = request.Header("Content-Length");
            bodyLength = declared.empty() ? 0 : std::stoull(declared);
        } catch (const std::exception&) {
            break;
        }
        // A client that sent this header may hold its body back until the interim reply arrives,
        // so it goes out before the body is read.
        if (EqualsIgnoreCase(request.Header("Expect"), "100-continue") &&
            !SendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n", 25)) {
            break;
        }
        while (buffer.size() < bodyLength) {
            ssize_t received = ::recv(socket, chunk, sizeof(chunk), 0);
            if (received <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(received));
        }
        if (!open) {
            break;
        }
        request.body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);
        {
            // Recorded before the answer starts, so a test can see a request whose answer is still
            // delayed, stalled or later cut.
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        open = Answer(socket, request) && !EqualsIgnoreCase(request.Header("Connection"), "close");
    }
    // Closing the socket and clearing the entry under one lock keeps the destructor from shutting
    // down a descriptor that is already closed.
    std::lock_guard lock(mutex);
    for (Worker& worker : workers) {
        if (worker.socket == socket) {
            ::close(socket);
            worker.socket = -1;
        }
    }
}

bool LoopbackHttpServer::Answer(int socket, const HttpRecordedRequest& request) {
    // Copied under the lock and used without it, so a long stall blocks nobody and a behaviour
    // changed meanwhile applies from the next request. The copy shares the file's bytes.
    Entry entry;
    {
        std::lock_guard lock(mutex);
        auto found = files.find(request.target.substr(0, request.target.find('?')));
        if (found != files.end()) {
            entry = found->second;
        }
    }
    const HttpBehaviour& behaviour = entry.behaviour;
    if (behaviour.delayBeforeHeaders > 0 && !Sleep(behaviour.delayBeforeHeaders)) {
        return false;
    }

    int status = 200;
    std::string headers;
    std::shared_ptr<const std::string> content = entry.content;
    uint64_t first = 0;
    uint64_t length = 0;
    // The first matching case wins: missing file, redirect, fixed status, then the file itself.
    // Only the last looks at ranges.
    if (!content) {
        status = 404;
        content = std::make_shared<const std::string>("not found");
        length = content->size();
    } else if (!behaviour.redirectTo.empty()) {
        status = behaviour.redirectStatus;
        headers += "Location: " + behaviour.redirectTo + "\r\n";
        content = std::make_shared<const std::string>("moved");
        length = content->size();
    } else if (behaviour.status != 0) {
        status = behaviour.status;
        content =
            std::make_shared<const std::string>(behaviour.body.empty() ? Reason(status) : behaviour.body);
        length = content->size();
    } else {
        uint64_t size = content->size();
        uint64_t rangeFirst = 0;
        std::optional<uint64_t> rangeLast;
        length = size;
        // A range is only useful to a client whose partial copy is of the current version; when
        // the tags differ, the range is ignored and the full body goes out with 200.
        bool otherVersion = request.HasHeader("If-Range") && request.Header("If-Range") != behaviour.etag;
        if (!behaviour.etag.empty()) {
            headers += "ETag: " + behaviour.etag + "\r\n";
        }
        if (!behaviour.ignoreRange && !otherVersion &&
            ParseRange(request.Header("Range"), rangeFirst, rangeLast)) {
            // An empty file lands here for every range, since even offset 0 is not below its size.
            if (rangeFirst >= size) {
                status = 416;
                headers += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                content = std::make_shared<const std::string>();
                length = 0;
            } else {
                status = 206;
                first = behaviour.rangeStart ? std::min(*behaviour.rangeStart, size) : rangeFirst;
                // The end is inclusive and capped at the last byte: for a size of 1000,
                // "bytes=900-5000" gives last = 999 and length = 999 - 900 + 1 = 100.
                uint64_t last = rangeLast ? std::min(*rangeLast, size - 1) : size - 1;
                // A rangeStart beyond the requested end would make the subtraction below wrap;
                // with "bytes=200-299" and a rangeStart of 500, last becomes 500 and one byte is
                // sent.
                last = std::max(last, first);
                length = first < size ? last - first + 1 : 0;
                headers += "Content-Range: bytes " + std::to_string(first) + "-" +
                           std::to_string(first + length - 1) + "/" + std::to_string(size) + "\r\n";
            }
        }
        headers += "Accept-Ranges: bytes\r\n";
    }
    bool cut = behaviour.cutAfterBytes.has_value();
    for (const auto& [name, value] : behaviour.extraHeaders) {
        headers += name + ": " + value + "\r\n";
    }
    if (behaviour.chunked) {
        headers += "Transfer-Encoding: chunked\r\n";
    } else {
        // Announces the full length even when the body will be cut, which is how the client can
        // tell that bytes are missing.
        headers += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    if (cut) {
        headers += "Connection: close\r\n";
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + headers + "\r\n";
    if (!SendAll(socket, head.data(), head.size())) {
        return false;
    }
    if (request.method == "HEAD") {
        return true;
    }

    // The body goes out in slices that stop at the cut and stall points.
    std::string scratch;
    uint64_t sent = 0;
    bool stalled = false;
    // With length 1000, a stall at 100 and a cut at 300, the rounds send 100 bytes, sleep, send
    // 200 and then break at the cut.
    while (sent < length) {
        uint64_t limit = length;
        if (cut) {
            limit = std::min(limit, *behaviour.cutAfterBytes);
        }
        // Checked before the cut ends the loop, so when both points are equal the stall still
        // comes first. The flag keeps it to one stall per answer.
        if (behaviour.stallAfterBytes && !stalled) {
            if (sent >= *behaviour.stallAfterBytes) {
                stalled = true;
                if (!Sleep(behaviour.stallSeconds)) {
                    return false;
                }
                continue;
            }
            limit = std::min(limit, *behaviour.stallAfterBytes);
        }
        if (sent >= limit) {
            break;
        }
        std::size_t slice = static_cast<std::size_t>(std::min<uint64_t>(limit - sent, sendSlice));
        const char* data = content->data() + first + sent;
        if (behaviour.wrongBytes) {
            // Flipped in a copy, because the content is shared with other answers and must stay
            // unchanged.
            scratch.assign(data, slice);
            for (char& byte : scratch) {
                byte = static_cast<char>(~byte);
            }
            data = scratch.data();
        }
        if (behaviour.chunked) {
            char size[32];
            // Each slice becomes one chunk with its size in hex; a full slice of 262144 bytes is
            // announced as "40000".
            int written = std::snprintf(size, sizeof(size), "%zx\r\n", slice);
            if (!SendAll(socket, size, static_cast<std::size_t>(written))) {
                return false;
            }
        }
        if (!SendAll(socket, data, slice) || (behaviour.chunked && !SendAll(socket, "\r\n", 2))) {
            return false;
        }
        sent += slice;
    }
    // Returning here skips the final zero-size chunk, so a chunked body also looks incomplete to
    // the client.
    if (cut && sent < length) {
        return false;
    }
    // Reached when the stall point is at or past the end of the body; a chunked client is then
    // left waiting for the closing chunk.
    if (behaviour.stallAfterBytes && !stalled && !Sleep(behaviour.stallSeconds)) {
        return false;
    }
    if (behaviour.chunked && !SendAll(socket, "0\r\n\r\n", 5)) {
        return false;
    }
    return !cut;
}

bool LoopbackHttpServer::SendAll(int socket, const char* data, std::size_t length) {
    while (length > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error result instead of a SIGPIPE that would end the test program.
        ssize_t written = ::send(socket, data, length, MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool LoopbackHttpServer::Sleep(double seconds) {
    std::unique_lock lock(mutex);
    // Waiting releases the mutex, so other connections go on during a stall. The predicate ignores
    // spurious wakeups and returns at once if shutdown has already begun.
    wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping.load(); });
    return !stopping;
}

}  // namespace PlomTest
