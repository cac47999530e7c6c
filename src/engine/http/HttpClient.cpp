#include "engine/http/HttpClient.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/base/Safely.h"
#include "engine/http/CertificateHandler.h"
#include "engine/http/DownloadHandler.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/UploadHandlerRaw.h"
#include "engine/http/detail/HttpTransfer.h"
#include "engine/scene/Player.h"

namespace Engine {

namespace detail {

// What the main thread has for the transfer thread: transfers to start and to end, and drained
// rings to free (returning megabytes to the system takes time). Main thread only; kept until
// TransferThread::HandOver passes it on.
struct TransferMail {
    std::vector<std::shared_ptr<HttpWire>> adding;
    std::vector<std::shared_ptr<HttpWire>> removing;
    std::vector<std::unique_ptr<uint8_t[]>> discarded;
    bool Empty() const { return adding.empty() && removing.empty() && discarded.empty(); }
};

// Owns the multi handle and the thread that drives it: easy handles are added, removed, resumed
// and cleaned up only here, and received bytes go into each transfer's ring, which needs no lock.
// Commands, headers and certificate checks sit behind mutex; the main thread posts commands and
// wakes the thread, which raises mainPending when Pump has something to do.
class TransferThread {
public:
    TransferThread();
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Passes the mail on and wakes the thread. Inside a frame (wait false) it only tries the lock:
    // the thread may hold it while the machine has put it aside, and the mail keeps until the next
    // try. False when it kept the mail.
    bool HandOver(TransferMail& mail, bool wait);
    void Wake() { curl_multi_wakeup(multi); }

    std::mutex mutex;
    std::condition_variable mainWake;
    std::condition_variable verdictReady;
    // Raised under the mutex, so Wait never misses it; Pump lowers it without the lock.
    std::atomic<bool> mainPending{false};
    bool stopping = false;
    std::atomic<bool> resumePosted{false};
    // Set by the thread's callbacks; published as mainPending once per turn. Thread only.
    bool changed = false;

private:
    void Run();
    void Release(HttpWire& wire);
    void Complete(HttpWire& wire, CURLcode result);

    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<HttpWire>> adding;
    std::vector<std::shared_ptr<HttpWire>> removing;
    std::vector<std::unique_ptr<uint8_t[]>> discarded;
    // Thread only.
    std::vector<std::shared_ptr<HttpWire>> running;
    std::thread worker;
};

}  // namespace detail

namespace {

using detail::HttpTransfer;
using detail::HttpWire;
using detail::TransferThread;
using detail::Verdict;

// curl's own receive buffer: large enough for few callbacks on a fast link, small enough for eight
// of them to stay in cache while their bytes are copied into the rings.
constexpr long receiveBufferBytes = 64 * 1024;
// How long the thread sleeps without a socket event or a command.
constexpr int idleWaitMs = 1000;
// A ring holds at least two of curl's pieces; a body known to be shorter gets no more than that.
constexpr std::size_t minimumRingBytes = 2 * receiveBufferBytes;


std::unique_ptr<HttpClient>& InstanceSlot() {
    static std::unique_ptr<HttpClient> instance;
    return instance;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Exception("HttpClient: cannot initialise libcurl");
        }
    });
}

std::string_view TrimLine(std::string_view text) {
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// Transfer thread: reads the final response's length once, before its first byte is queued.
void TakeLength(HttpWire& wire) {
    wire.lengthTaken = true;
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(wire.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::lock_guard lock(wire.thread->mutex);
    wire.contentLength = length;
    wire.droppingBody = !wire.receiveErrorBodies && wire.responseCode >= 400;
    wire.lengthKnown.store(true, std::memory_order_release);
}

std::size_t RingBytesFor(const HttpWire& wire) {
    if (wire.contentLength >= 0 && static_cast<uint64_t>(wire.contentLength) < HttpClient::QueueBytes) {
        return std::max(minimumRingBytes, static_cast<std::size_t>(wire.contentLength));
    }
    return HttpClient::QueueBytes;
}

// Transfer thread: queues a piece, or holds the transfer when its ring is full.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& wire = *static_cast<HttpWire*>(user);
    if (wire.aborted) {
        return 0;
    }
    size_t total = size * count;
    TransferThread& thread = *wire.thread;
    if (!wire.lengthTaken) {
        TakeLength(wire);
    }
    if (wire.droppingBody) {
        return total;
    }
    thread.changed = true;
    if (!wire.hasHandler) {
        wire.received.fetch_add(total, std::memory_order_relaxed);
        return total;
    }
    if (!wire.ring) {
        wire.ringSize = RingBytesFor(wire);
        wire.ring = std::make_unique_for_overwrite<uint8_t[]>(wire.ringSize);
    }
    if (total > wire.ringSize) {
        // Never from curl's own pieces; failing beats holding the transfer for ever.
        return 0;
    }
    uint64_t tail = wire.produced.load(std::memory_order_relaxed);
    auto room = [&] { return wire.ringSize - (tail - wire.consumed.load()); };
    if (room() < total) {
        wire.heldByQueue.store(true);
        // Pump may have made room before it could see the flag; then nobody would resume us.
        if (room() < total) {
            // curl keeps the piece and hands it over again once the transfer is resumed.
            return CURL_WRITEFUNC_PAUSE;
        }
        wire.heldByQueue.store(false);
    }
    std::size_t at = static_cast<std::size_t>(tail % wire.ringSize);
    std::size_t first = std::min(total, wire.ringSize - at);
    std::memcpy(wire.ring.get() + at, data, first);
    std::memcpy(wire.ring.get(), data + first, total - first);
    wire.produced.store(tail + total, std::memory_order_release);
    return total;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& wire = *static_cast<HttpWire*>(user);
    size_t total = size * count;
    std::string_view line = TrimLine(std::string_view(data, total));
    std::lock_guard lock(wire.thread->mutex);
    wire.thread->changed = true;
    // Raised after the change, under the lock that Pump takes to read it.
    struct Bump {
        HttpWire& wire;
        bool bump = false;
        ~Bump() {
            if (bump) {
                wire.headerVersion.fetch_add(1, std::memory_order_release);
            }
        }
    } version{wire};
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect, or the final one after "100 Continue") replaces the last.
        size_t space = line.find(' ');
        long code = 0;
        if (space != std::string_view::npos) {
            for (size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
                 ++i) {
                code = code * 10 + (line[i] - '0');
                if (code > 999) {
                    break;
                }
            }
        }
        if (code >= 200) {
            wire.responseCode = code;
            wire.statusLine = std::string(line);
            wire.headers.clear();
            version.bump = true;
        }
    } else if (!line.empty() && (data[0] == ' ' || data[0] == '\t')) {
        if (!wire.headers.empty()) {
            wire.headers.back().second += " ";
            wire.headers.back().second += line;
            version.bump = true;
        }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        wire.headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimLine(line.substr(colon + 1))));
        version.bump = true;
    }
    return total;
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
    auto& wire = *static_cast<HttpWire*>(user);
    if (wire.aborted) {
        return CURL_READFUNC_ABORT;
    }
    if (!wire.upload) {
        return 0;
    }
    const std::vector<uint8_t>& body = wire.upload->GetData();
    size_t left = body.size() - std::min<size_t>(wire.uploadOffset, body.size());
    size_t piece = std::min(left, size * count);
    std::memcpy(buffer, body.data() + wire.uploadOffset, piece);
    wire.uploadOffset += piece;
    wire.uploaded = wire.uploadOffset;
    return piece;
}

// Lets curl rewind the body, which a 307/308 redirect of a POST needs.
int OnSeek(void* user, curl_off_t offset, int origin) {
    auto& wire = *static_cast<HttpWire*>(user);
    size_t size = wire.upload ? wire.upload->GetData().size() : 0;
    if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > size) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    wire.uploadOffset = static_cast<uint64_t>(offset);
    wire.uploaded = wire.uploadOffset;
    return CURL_SEEKFUNC_OK;
}

int DecodeBase64(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The DER bytes of the first certificate in a PEM text; empty when there is none.
std::vector<uint8_t> PemToDer(std::string_view pem) {
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    size_t first = pem.find(begin);
    size_t last = pem.find(end);
    std::vector<uint8_t> der;
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) {
        return der;
    }
    uint32_t accumulator = 0;
    int bits = 0;
    for (size_t i = first + begin.size(); i < last; ++i) {
        int value = DecodeBase64(static_cast<unsigned char>(pem[i]));
        if (value < 0) {
            continue;
        }
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            der.push_back(static_cast<uint8_t>(accumulator >> bits));
        }
    }
    return der;
}

// Transfer thread: runs once a connection is up and, for HTTPS, verified, before the request goes
// out. The handler belongs to the main thread, so the transfer waits here for Pump's verdict;
// nothing but an explicit yes lets it on.
int OnConnected(void* user, char*, char*, int, int) {
    auto& wire = *static_cast<HttpWire*>(user);
    if (wire.aborted) {
        return CURL_PREREQFUNC_ABORT;
    }
    if (!wire.wantsCertificate) {
        return CURL_PREREQFUNC_OK;
    }
    auto* easy = static_cast<CURL*>(wire.easy);
    char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    if (scheme == nullptr || std::string_view(scheme) == "HTTP" || std::string_view(scheme) == "http") {
        return CURL_PREREQFUNC_OK;
    }
    curl_certinfo* chain = nullptr;
    std::vector<uint8_t> der;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain != nullptr &&
        chain->num_of_certs > 0) {
        for (curl_slist* item = chain->certinfo[0]; item != nullptr && der.empty(); item = item->next) {
            std::string_view field(item->data);
            if (field.starts_with("Cert:")) {
                der = PemToDer(field);
            }
        }
    }
    TransferThread& thread = *wire.thread;
    std::unique_lock lock(thread.mutex);
    // Without the certificate in hand there is nothing to show the handler, so refuse.
    bool accepted = false;
    if (!der.empty()) {
        wire.certificate = std::move(der);
        wire.verdict = Verdict::Pending;
        wire.verdictAsked = true;
        thread.mainPending = true;
        thread.mainWake.notify_all();
        thread.verdictReady.wait(
            lock, [&] { return wire.verdict != Verdict::Pending || wire.aborted || thread.stopping; });
        accepted = wire.verdict == Verdict::Accepted && !wire.aborted && !thread.stopping;
        wire.verdict = Verdict::None;
    }
    if (!accepted) {
        wire.certificateRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A handler's exception must not leave Pump with its transfer half served.
template <class Call>
bool CallHandler(HttpTransfer& transfer, Call&& call, std::string& failure) {
    try {
        return call();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    Log::Error("HttpClient::Pump: download handler failed for \"" + transfer.url + "\": " + failure);
    return false;
}

}  // namespace

namespace detail {

TransferThread::TransferThread() {
    multi = curl_multi_init();
    if (multi == nullptr) {
        throw Exception("HttpClient: cannot create a transfer handle");
    }
    worker = std::thread([this] {
        pthread_setname_np(pthread_self(), "plom-http");
        // Woken by the main thread many times a frame; a batch thread never preempts it on waking,
        // yet keeps its full share of the processor.
        sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
        Run();
    });
}

TransferThread::~TransferThread() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    verdictReady.notify_all();
    Wake();
    worker.join();
    for (const auto& wire : running) {
        curl_multi_remove_handle(multi, static_cast<CURL*>(wire->easy));
        Release(*wire);
    }
    for (const auto& wire : adding) {
        Release(*wire);
    }
    curl_multi_cleanup(multi);
}

bool TransferThread::HandOver(TransferMail& mail, bool wait) {
    if (mail.Empty()) {
        return true;
    }
    std::unique_lock lock(mutex, std::defer_lock);
    if (wait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return false;
    }
    bool removed = !mail.removing.empty();
    std::move(mail.adding.begin(), mail.adding.end(), std::back_inserter(adding));
    std::move(mail.removing.begin(), mail.removing.end(), std::back_inserter(removing));
    std::move(mail.discarded.begin(), mail.discarded.end(), std::back_inserter(discarded));
    lock.unlock();
    mail.adding.clear();
    mail.removing.clear();
    mail.discarded.clear();
    if (removed) {
        // A certificate check waiting for its verdict gives up on an aborted transfer; told only
        // now, under the lock it waits with, so it cannot miss it.
        verdictReady.notify_all();
    }
    Wake();
    return true;
}

void TransferThread::Release(HttpWire& wire) {
    if (wire.easy != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(wire.easy));
        wire.easy = nullptr;
    }
    curl_slist_free_all(static_cast<curl_slist*>(wire.headerList));
    wire.headerList = nullptr;
}

void TransferThread::Complete(HttpWire& wire, CURLcode result) {
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(wire.easy), CURLINFO_RESPONSE_CODE, &code);
    if (result == CURLE_OK && !wire.lengthTaken) {
        TakeLength(wire);
    }
    std::lock_guard lock(mutex);
    if (code != 0) {
        wire.responseCode = code;
    }
    wire.result = result;
    wire.transportError = wire.errorBuffer[0] != '\0' ? wire.errorBuffer : curl_easy_strerror(result);
    changed = true;
}

void TransferThread::Run() {
    std::vector<std::shared_ptr<HttpWire>> added;
    std::vector<std::shared_ptr<HttpWire>> removed;
    std::vector<std::unique_ptr<uint8_t[]>> freed;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                break;
            }
            added.swap(adding);
            removed.swap(removing);
            freed.swap(discarded);
        }
        freed.clear();
        for (auto& wire : added) {
            if (wire->aborted) {
                Release(*wire);
                continue;
            }
            curl_multi_add_handle(multi, static_cast<CURL*>(wire->easy));
            running.push_back(std::move(wire));
        }
        added.clear();
        for (const auto& wire : removed) {
            auto found = std::find(running.begin(), running.end(), wire);
            if (found != running.end()) {
                curl_multi_remove_handle(multi, static_cast<CURL*>(wire->easy));
                Release(*wire);
                // Pump no longer looks at an aborted transfer's ring; freeing it is the thread's.
                wire->ring.reset();
                running.erase(found);
            }
        }
        removed.clear();
        if (resumePosted.exchange(false)) {
            // Resuming may hand the held piece over at once, through OnBody.
            for (const auto& wire : running) {
                if (wire->resumeWanted.exchange(false)) {
                    curl_easy_pause(static_cast<CURL*>(wire->easy), CURLPAUSE_CONT);
                }
            }
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            auto found = std::find_if(running.begin(), running.end(),
                                      [&](const auto& wire) { return wire->easy == easy; });
            if (found == running.end()) {
                continue;
            }
            std::shared_ptr<HttpWire> wire = *found;
            running.erase(found);
            Complete(*wire, result);
            curl_multi_remove_handle(multi, easy);
            Release(*wire);
            wire->finished.store(true, std::memory_order_release);
        }
        if (std::exchange(changed, false)) {
            {
                std::lock_guard lock(mutex);
                mainPending = true;
            }
            mainWake.notify_all();
        }
        curl_multi_poll(multi, nullptr, 0, idleWaitMs, nullptr);
    }
}

}  // namespace detail

HttpClient::HttpClient()
    : meter(std::make_unique<detail::PumpMeter>()), mail(std::make_unique<detail::TransferMail>()) {
    SetPumpBudget(DefaultPumpBytes, DefaultPumpTime);
    GlobalInit();
    thread = std::make_unique<TransferThread>();
}

HttpClient::~HttpClient() {
    for (const auto& transfer : std::vector(active)) {
        Abort(*transfer);
    }
    // Handles still in the mail are the thread's to clean up.
    thread->HandOver(*mail, true);
    thread.reset();
}

HttpClient& HttpClient::Instance() {
    auto& instance = InstanceSlot();
    if (!instance) {
        instance = std::make_unique<HttpClient>();
    }
    return *instance;
}

void HttpClient::ResetInstance() {
    auto& instance = InstanceSlot();
    if (instance && instance->performing) {
        throw Exception("HttpClient::ResetInstance: called from inside a transfer callback");
    }
    instance.reset();
}

void HttpClient::Start(const std::shared_ptr<HttpTransfer>& transfer, const HttpRequest& request) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        throw Exception("HttpClient::Start: cannot create a transfer for \"" + request.url + "\"");
    }
    auto wire = std::make_shared<HttpWire>();
    transfer->client = this;
    transfer->wire = wire;
    transfer->download = request.downloadHandler;
    transfer->upload = request.uploadHandler;
    transfer->certificate = request.certificateHandler;
    transfer->chunk = transfer->download ? transfer->download->ChunkBuffer() : std::span<uint8_t>();
    transfer->url = request.url;
    transfer->announceLength = request.method != "HEAD";
    wire->easy = easy;
    wire->thread = thread.get();
    wire->upload = request.uploadHandler;
    wire->hasHandler = request.downloadHandler != nullptr;
    wire->wantsCertificate = request.certificateHandler != nullptr;
    wire->receiveErrorBodies = request.receiveErrorBodies;
    HttpWire* state = wire.get();

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, state);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, state);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, state);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, state);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!certificateAuthorityFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, certificateAuthorityFile.c_str());
    }
    if (request.certificateHandler) {
        // A reused connection or a resumed session skips the handshake the handler must see.
        curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    if (request.timeout > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(request.timeout));
    }
    if (request.redirectLimit > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.redirectLimit));
    }

    curl_off_t bodySize = transfer->upload ? static_cast<curl_off_t>(transfer->upload->GetData().size()) : 0;
    const std::string& method = request.method;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, bodySize);
    } else {
        // POST and anything else with a body; a custom verb only renames the request line.
        if (method != "POST" || transfer->upload) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        }
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    bool hasExpect = false;
    for (const auto& [name, value] : request.requestHeaders) {
        hasContentType = hasContentType || EqualsIgnoreCase(name, "Content-Type");
        hasExpect = hasExpect || EqualsIgnoreCase(name, "Expect");
        // "Name;" is how curl sends a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    if (transfer->upload && !hasContentType && !transfer->upload->contentType.empty()) {
        headers = curl_slist_append(headers, ("Content-Type: " + transfer->upload->contentType).c_str());
    }
    if (!hasExpect) {
        // Waiting for "100 Continue" costs a round trip on every upload.
        headers = curl_slist_append(headers, "Expect:");
    }
    wire->headerList = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    active.push_back(transfer);
    mail->adding.push_back(std::move(wire));
    HandOverUnlessServing();
}

void HttpClient::Abort(HttpTransfer& transfer) {
    if (!transfer.done) {
        transfer.aborted = true;
        Fail(transfer, "Request aborted");
    }
}

void HttpClient::Fail(HttpTransfer& transfer, std::string text) {
    if (transfer.done) {
        return;
    }
    transfer.done = true;
    transfer.networkError = true;
    transfer.errorText = std::move(text);
    std::shared_ptr<HttpWire> wire = transfer.wire;
    Detach(transfer);
    if (wire) {
        // Its callbacks stop at once; the handle goes on the thread's next turn.
        wire->aborted = true;
        mail->removing.push_back(std::move(wire));
        HandOverUnlessServing();
    }
}

void HttpClient::HandOverUnlessServing() {
    // A handler may abort or finish a transfer while it still reads that transfer's ring: inside
    // Pump the thread hears of it only once the handlers have returned.
    if (!performing) {
        thread->HandOver(*mail, false);
    }
}

void HttpClient::Detach(HttpTransfer& transfer) {
    auto found =
        std::find_if(active.begin(), active.end(), [&](const auto& item) { return item.get() == &transfer; });
    if (found != active.end()) {
        active.erase(found);
    }
    transfer.client = nullptr;
}

void HttpClient::AnnounceLength(HttpTransfer& transfer) {
    // Both fields are final once lengthKnown is raised, so no lock is needed to read them.
    if (!transfer.wire->lengthKnown.load(std::memory_order_acquire)) {
        return;
    }
    transfer.contentLength = transfer.wire->contentLength;
    transfer.droppingBody = transfer.wire->droppingBody;
    transfer.lengthAnnounced = true;
    if (transfer.contentLength >= 0 && transfer.download && transfer.announceLength && !transfer.droppingBody) {
        transfer.download->ReceiveContentLength(static_cast<uint64_t>(transfer.contentLength));
    }
}

bool HttpClient::Serve(HttpTransfer& transfer, bool& heldBytes) {
    HttpWire& wire = *transfer.wire;
    // The thread's lock is only tried: the headers come before the bytes they describe, so when it
    // is taken both wait for the next Pump.
    if (wire.headerVersion.load(std::memory_order_acquire) != transfer.headerVersion) {
        std::unique_lock lock(thread->mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            heldBytes = true;
            return true;
        }
        transfer.headerVersion = wire.headerVersion.load(std::memory_order_relaxed);
        transfer.responseCode = wire.responseCode;
        transfer.statusLine = wire.statusLine;
        transfer.responseHeaders = wire.headers;
    }
    if (wire.lengthKnown.load(std::memory_order_acquire)) {
        transfer.contentLength = wire.contentLength;
    }
    if (!transfer.download) {
        transfer.downloaded = wire.received.load(std::memory_order_relaxed);
    }
    transfer.uploadOffset = wire.uploaded.load(std::memory_order_relaxed);
    if (wire.verdictAsked.load(std::memory_order_acquire) && transfer.verdict == Verdict::None) {
        std::vector<uint8_t> certificate;
        {
            std::unique_lock lock(thread->mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                wire.verdictAsked = false;
                certificate = std::move(wire.certificate);
                wire.certificate.clear();
            } else {
                heldBytes = true;
            }
        }
        if (!certificate.empty()) {
            bool accepted = false;
            std::shared_ptr<CertificateHandler> handler = transfer.certificate;
            Safely("HttpClient::Pump: certificate handler failed for \"" + transfer.url + "\"",
                   [&] { accepted = handler && handler->ValidateCertificate(certificate); }, true);
            if (transfer.done) {
                return false;
            }
            transfer.verdict = accepted ? Verdict::Accepted : Verdict::Refused;
        }
    }
    if (transfer.verdict != Verdict::None) {
        // Kept here until the lock is free; the transfer waits for it on the thread.
        std::unique_lock lock(thread->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            wire.verdict = std::exchange(transfer.verdict, Verdict::None);
            lock.unlock();
            thread->verdictReady.notify_all();
        } else {
            heldBytes = true;
        }
    }

    // The handler may drop its request, and with it the last other hold on itself.
    std::shared_ptr<DownloadHandler> handler = transfer.download;
    std::string failure;
    for (bool first = true;; first = false) {
        uint64_t head = wire.consumed.load(std::memory_order_relaxed);
        uint64_t tail = wire.produced.load(std::memory_order_acquire);
        if (tail == head) {
            break;
        }
        if (!first && meter->Spent()) {
            heldBytes = true;
            break;
        }
        std::size_t at = static_cast<std::size_t>(head % wire.ringSize);
        std::size_t length =
            static_cast<std::size_t>(std::min<uint64_t>({tail - head, wire.ringSize - at, PieceBytes}));
        const uint8_t* bytes = wire.ring.get() + at;
        if (!transfer.lengthAnnounced) {
            if (!CallHandler(transfer, [&] { AnnounceLength(transfer); return true; }, failure)) {
                Fail(transfer, "Download handler failed: " + failure);
            }
            if (transfer.done) {
                return false;
            }
        }
        bool ready = CallHandler(transfer, [&] { return handler->ReadyToReceive(length); }, failure);
        if (!failure.empty()) {
            Fail(transfer, "Download handler failed: " + failure);
            return false;
        }
        if (!ready) {
            heldBytes = true;
            break;
        }
        bool going = CallHandler(
            transfer,
            [&] {
                if (transfer.chunk.empty()) {
                    transfer.downloaded += length;
                    return handler->ReceiveData(bytes, length);
                }
                for (std::size_t offset = 0; offset < length;) {
                    std::size_t piece = std::min(length - offset, transfer.chunk.size());
                    std::memcpy(transfer.chunk.data(), bytes + offset, piece);
                    transfer.downloaded += piece;
                    offset += piece;
                    if (!handler->ReceiveData(transfer.chunk.data(), piece)) {
                        return false;
                    }
                    if (transfer.done) {
                        return true;
                    }
                }
                return true;
            },
            failure);
        meter->spentBytes += length;
        if (!going) {
            Fail(transfer, failure.empty() ? "Request aborted by the download handler"
                                           : "Download handler failed: " + failure);
            return false;
        }
        if (transfer.done) {
            return false;
        }
        wire.consumed.store(head + length);
        // Resume once half the ring is free, not on every piece.
        if (tail - head - length <= wire.ringSize / 2 && wire.heldByQueue.load() &&
            wire.heldByQueue.exchange(false)) {
            wire.resumeWanted = true;
            thread->resumePosted = true;
            thread->Wake();
        }
    }

    if (!wire.finished.load(std::memory_order_acquire) ||
        wire.produced.load(std::memory_order_acquire) != wire.consumed.load(std::memory_order_relaxed)) {
        return true;
    }
    Finish(transfer);
    return false;
}

void HttpClient::Finish(HttpTransfer& transfer) {
    HttpWire& wire = *transfer.wire;
    // The thread let go of the handle before it raised finished, so what it wrote is final and
    // nothing writes into the ring again: none of it needs the lock.
    int result = wire.result;
    bool refused = wire.certificateRefused;
    std::string transportError = wire.transportError;
    transfer.responseCode = wire.responseCode;
    transfer.statusLine = wire.statusLine;
    transfer.responseHeaders = wire.headers;
    if (wire.ring) {
        mail->discarded.push_back(std::move(wire.ring));
        HandOverUnlessServing();
    }
    bool announce = false;
    if (result == CURLE_OK) {
        if (!transfer.lengthAnnounced) {
            transfer.lengthAnnounced = true;
            transfer.contentLength = wire.contentLength;
            transfer.droppingBody = wire.droppingBody;
            announce = transfer.contentLength >= 0 && transfer.download && transfer.announceLength &&
                       !transfer.droppingBody;
        }
        transfer.httpError = transfer.responseCode >= 400;
        if (transfer.httpError) {
            transfer.errorText = transfer.statusLine.empty() ? "HTTP " + std::to_string(transfer.responseCode)
                                                             : transfer.statusLine;
        }
    } else {
        transfer.networkError = true;
        transfer.errorText = refused ? "Certificate rejected by the certificate handler" : transportError;
    }
    Detach(transfer);
    transfer.done = true;
    if (result == CURLE_OK && transfer.download && !transfer.droppingBody) {
        if (announce) {
            transfer.download->ReceiveContentLength(static_cast<uint64_t>(transfer.contentLength));
        }
        transfer.download->CompleteContent();
    }
}

void HttpClient::Pump() {
    if (performing) {
        throw Exception("HttpClient::Pump: called from inside a transfer callback");
    }
    meter->Begin();
    leftOver = false;
    thread->mainPending = false;
    thread->HandOver(*mail, false);
    if (active.empty()) {
        return;
    }
    struct Performing {
        bool& flag;
        explicit Performing(bool& flag) : flag(flag) { flag = true; }
        ~Performing() { flag = false; }
    } performingScope(performing);
    // Handlers and completion hooks may abort, destroy or start any request, so each transfer is
    // held here and re-checked; one that throws from completion must not leave the others unserved.
    std::vector<std::shared_ptr<HttpTransfer>> transfers = active;
    std::size_t first = serveTurn++ % transfers.size();
    std::exception_ptr firstFailure;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        HttpTransfer& transfer = *transfers[(first + i) % transfers.size()];
        if (transfer.done || transfer.client != this) {
            continue;
        }
        try {
            Serve(transfer, leftOver);
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    thread->HandOver(*mail, false);
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

std::unique_lock<std::mutex> HttpClient::HoldTransferLock() {
    return std::unique_lock(thread->mutex);
}

void HttpClient::SetPumpBudget(std::uint64_t bytes, std::chrono::microseconds time) {
    meter->byteLimit = bytes;
    meter->timeLimit = time;
}

std::uint64_t HttpClient::LastPumpBytes() const {
    return meter->spentBytes;
}

std::uint64_t HttpClient::QueuedBytes() const {
    std::uint64_t queued = 0;
    for (const auto& transfer : active) {
        const HttpWire& wire = *transfer->wire;
        queued += wire.produced.load(std::memory_order_acquire) - wire.consumed.load(std::memory_order_relaxed);
    }
    return queued;
}

void HttpClient::PumpInstance() {
    if (auto& instance = InstanceSlot()) {
        instance->Pump();
    }
}

ScopedConnection HttpClient::Attach(Player& player) {
    return player.AddHook(FramePhase::NetworkPump, &PumpInstance);
}

void HttpClient::Wait(std::chrono::milliseconds timeout) {
    // Bytes left queued by the budget or a handler that was not ready are there for the next Pump:
    // soon, but not in a spin.
    if (leftOver) {
        timeout = std::min(timeout, std::chrono::milliseconds(1));
    }
    thread->HandOver(*mail, true);
    std::unique_lock lock(thread->mutex);
    thread->mainWake.wait_for(lock, timeout, [&] { return thread->mainPending.load(); });
}

}  // namespace Engine
