#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>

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

namespace {

using detail::HttpTransfer;

// Each transfer still reads one piece after the Pump's budget is spent (curl holds it until the
// next Pump), so the piece is kept small enough for eight of them to cost the frame little.
constexpr long receiveBufferBytes = 64 * 1024;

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

// Reads the final response's length once; true when the handler should hear of it.
bool TakeLength(HttpTransfer& transfer) {
    transfer.lengthAnnounced = true;
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(transfer.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.contentLength = length;
    transfer.droppingBody = !transfer.receiveErrorBodies && transfer.responseCode >= 400;
    return length >= 0 && transfer.download && transfer.announceLength && !transfer.droppingBody;
}

void AnnounceLength(HttpTransfer& transfer) {
    if (TakeLength(transfer)) {
        transfer.download->ReceiveContentLength(static_cast<uint64_t>(transfer.contentLength));
    }
}

// Exceptions must not cross curl's C frames: a throwing handler ends its own transfer instead.
void HandlerFailed(HttpTransfer& transfer, const char* what) {
    transfer.handlerStopped = true;
    transfer.handlerFailure = what;
    Log::Error("HttpClient::Pump: download handler failed for \"" + transfer.url + "\": " + what);
}

size_t DeliverBody(HttpTransfer& transfer, const uint8_t* bytes, size_t total) {
    if (!transfer.lengthAnnounced) {
        AnnounceLength(transfer);
        if (transfer.aborted) {
            return 0;
        }
    }
    DownloadHandler* handler = transfer.download.get();
    if (transfer.droppingBody) {
        return total;
    }
    if (handler == nullptr) {
        transfer.downloaded += total;
        return total;
    }
    if (transfer.chunk.empty()) {
        transfer.downloaded += total;
        if (!handler->ReceiveData(bytes, total)) {
            transfer.handlerStopped = true;
            return 0;
        }
        return transfer.aborted ? 0 : total;
    }
    for (size_t offset = 0; offset < total;) {
        size_t piece = std::min(total - offset, transfer.chunk.size());
        std::memcpy(transfer.chunk.data(), bytes + offset, piece);
        transfer.downloaded += piece;
        offset += piece;
        if (!handler->ReceiveData(transfer.chunk.data(), piece)) {
            transfer.handlerStopped = true;
            return 0;
        }
        if (transfer.aborted) {
            return 0;
        }
    }
    return total;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    if (transfer.aborted) {
        return 0;
    }
    // curl keeps the piece and hands it over again once the transfer is resumed.
    if (transfer.meter != nullptr && transfer.meter->Spent()) {
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        if (!transfer.lengthAnnounced) {
            AnnounceLength(transfer);
            if (transfer.aborted) {
                return 0;
            }
        }
        if (transfer.download && !transfer.droppingBody && !transfer.download->ReadyToReceive(size * count)) {
            transfer.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (transfer.meter != nullptr) {
            transfer.meter->spentBytes += size * count;
        }
        return DeliverBody(transfer, reinterpret_cast<const uint8_t*>(data), size * count);
    } catch (const std::exception& error) {
        HandlerFailed(transfer, error.what());
    } catch (...) {
        HandlerFailed(transfer, "unknown exception");
    }
    return 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    size_t total = size * count;
    std::string_view line = TrimLine(std::string_view(data, total));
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
            transfer.responseCode = code;
            transfer.statusLine = std::string(line);
            transfer.responseHeaders.clear();
        }
    } else if (!line.empty() && (data[0] == ' ' || data[0] == '\t')) {
        if (!transfer.responseHeaders.empty()) {
            transfer.responseHeaders.back().second += " ";
            transfer.responseHeaders.back().second += line;
        }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        transfer.responseHeaders.emplace_back(std::string(line.substr(0, colon)),
                                              std::string(TrimLine(line.substr(colon + 1))));
    }
    return total;
}

size_t OnUpload(char* buffer, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    if (transfer.aborted) {
        return CURL_READFUNC_ABORT;
    }
    if (!transfer.upload) {
        return 0;
    }
    const std::vector<uint8_t>& body = transfer.upload->GetData();
    size_t left = body.size() - std::min<size_t>(transfer.uploadOffset, body.size());
    size_t piece = std::min(left, size * count);
    std::memcpy(buffer, body.data() + transfer.uploadOffset, piece);
    transfer.uploadOffset += piece;
    return piece;
}

// Lets curl rewind the body, which a 307/308 redirect of a POST needs.
int OnSeek(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    size_t size = transfer.upload ? transfer.upload->GetData().size() : 0;
    if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > size) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.uploadOffset = static_cast<uint64_t>(offset);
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

// Runs once a connection is up and, for HTTPS, verified, before the request goes out.
int OnConnected(void* user, char*, char*, int, int) {
    auto& transfer = *static_cast<HttpTransfer*>(user);
    if (transfer.aborted) {
        return CURL_PREREQFUNC_ABORT;
    }
    if (!transfer.certificate) {
        return CURL_PREREQFUNC_OK;
    }
    auto* easy = static_cast<CURL*>(transfer.easy);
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
    // Without the certificate in hand there is nothing to show the handler, so refuse.
    bool accepted = false;
    Safely("HttpClient::Pump: certificate handler failed for \"" + transfer.url + "\"",
           [&] { accepted = !der.empty() && transfer.certificate->ValidateCertificate(der); }, true);
    if (!accepted || transfer.aborted) {
        transfer.certificateRefused = true;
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

}  // namespace

HttpClient::HttpClient() : meter(std::make_unique<detail::PumpMeter>()) {
    SetPumpBudget(DefaultPumpBytes, DefaultPumpTime);
    GlobalInit();
    multi = curl_multi_init();
    if (multi == nullptr) {
        throw Exception("HttpClient: cannot create a transfer handle");
    }
}

HttpClient::~HttpClient() {
    std::vector<std::shared_ptr<HttpTransfer>> transfers = active;
    transfers.insert(transfers.end(), starting.begin(), starting.end());
    for (const auto& transfer : transfers) {
        Abort(*transfer);
    }
    for (const auto& transfer : transfers) {
        Detach(*transfer);
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi));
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
    transfer->client = this;
    transfer->meter = meter.get();
    transfer->easy = easy;
    transfer->download = request.downloadHandler;
    transfer->upload = request.uploadHandler;
    transfer->certificate = request.certificateHandler;
    transfer->chunk = transfer->download ? transfer->download->ChunkBuffer() : std::span<uint8_t>();
    transfer->url = request.url;
    transfer->announceLength = request.method != "HEAD";
    transfer->receiveErrorBodies = request.receiveErrorBodies;
    HttpTransfer* state = transfer.get();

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
    if (transfer->certificate) {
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
    transfer->headerList = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    active.push_back(transfer);
    if (performing) {
        starting.push_back(transfer);
    } else {
        curl_multi_add_handle(static_cast<CURLM*>(multi), easy);
    }
}

void HttpClient::Abort(HttpTransfer& transfer) {
    if (transfer.done) {
        return;
    }
    transfer.done = true;
    transfer.aborted = true;
    transfer.networkError = true;
    transfer.errorText = "Request aborted";
    if (!performing) {
        Detach(transfer);
        return;
    }
    auto found =
        std::find_if(active.begin(), active.end(), [&](const auto& item) { return item.get() == &transfer; });
    if (found != active.end()) {
        aborting.push_back(*found);
    }
}

void HttpClient::Detach(HttpTransfer& transfer) {
    auto found =
        std::find_if(active.begin(), active.end(), [&](const auto& item) { return item.get() == &transfer; });
    std::shared_ptr<HttpTransfer> keep;
    if (found != active.end()) {
        keep = *found;
        active.erase(found);
    }
    auto queued = std::find_if(starting.begin(), starting.end(),
                               [&](const auto& item) { return item.get() == &transfer; });
    bool added = queued == starting.end();
    if (!added) {
        starting.erase(queued);
    }
    if (transfer.easy != nullptr) {
        if (added) {
            curl_multi_remove_handle(static_cast<CURLM*>(multi), static_cast<CURL*>(transfer.easy));
        }
        curl_easy_cleanup(static_cast<CURL*>(transfer.easy));
        transfer.easy = nullptr;
    }
    curl_slist_free_all(static_cast<curl_slist*>(transfer.headerList));
    transfer.headerList = nullptr;
    transfer.client = nullptr;
    transfer.meter = nullptr;
}

void HttpClient::Finish(HttpTransfer& transfer, int result) {
    auto* easy = static_cast<CURL*>(transfer.easy);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (code != 0) {
        transfer.responseCode = code;
    }
    bool announce = false;
    if (result == CURLE_OK) {
        if (!transfer.lengthAnnounced) {
            announce = TakeLength(transfer);
        }
        transfer.httpError = transfer.responseCode >= 400;
        if (transfer.httpError) {
            transfer.errorText = transfer.statusLine.empty() ? "HTTP " + std::to_string(transfer.responseCode)
                                                             : transfer.statusLine;
        }
    } else {
        transfer.networkError = true;
        if (!transfer.handlerFailure.empty()) {
            transfer.errorText = "Download handler failed: " + transfer.handlerFailure;
        } else if (transfer.handlerStopped) {
            transfer.errorText = "Request aborted by the download handler";
        } else if (transfer.certificateRefused) {
            transfer.errorText = "Certificate rejected by the certificate handler";
        } else if (transfer.errorBuffer[0] != '\0') {
            transfer.errorText = transfer.errorBuffer;
        } else {
            transfer.errorText = curl_easy_strerror(static_cast<CURLcode>(result));
        }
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
    auto* handle = static_cast<CURLM*>(multi);
    int running = 0;
    meter->Begin();
    performing = true;
    ResumePaused();
    curl_multi_perform(handle, &running);
    performing = false;

    for (const auto& transfer : std::vector(aborting)) {
        Detach(*transfer);
    }
    aborting.clear();

    std::vector<std::pair<std::shared_ptr<HttpTransfer>, CURLcode>> finished;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* state = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &state);
        auto found =
            std::find_if(active.begin(), active.end(), [&](const auto& item) { return item.get() == state; });
        if (found != active.end()) {
            finished.emplace_back(*found, message->data.result);
        }
    }
    // Completion hooks may abort or destroy any request, so each finish re-checks its own state;
    // one that throws must not leave the others unfinished.
    std::exception_ptr firstFailure;
    for (auto& [transfer, result] : finished) {
        if (!transfer->done && transfer->easy != nullptr) {
            try {
                Finish(*transfer, result);
            } catch (...) {
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
            }
        }
    }

    for (const auto& transfer : std::vector(starting)) {
        starting.erase(std::find(starting.begin(), starting.end(), transfer));
        if (transfer->easy != nullptr) {
            curl_multi_add_handle(handle, static_cast<CURL*>(transfer->easy));
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

void HttpClient::ResumePaused() {
    if (active.empty()) {
        return;
    }
    // Resuming may hand the held piece over at once, and a handler may then end any request.
    std::vector<std::shared_ptr<HttpTransfer>> transfers = active;
    std::size_t first = resumeTurn++ % transfers.size();
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        HttpTransfer& transfer = *transfers[(first + i) % transfers.size()];
        if (!transfer.paused || transfer.done || transfer.easy == nullptr) {
            continue;
        }
        transfer.paused = false;
        curl_easy_pause(static_cast<CURL*>(transfer.easy), CURLPAUSE_CONT);
    }
}

void HttpClient::SetPumpBudget(std::uint64_t bytes, std::chrono::microseconds time) {
    meter->byteLimit = bytes;
    meter->timeLimit = time;
}

std::uint64_t HttpClient::LastPumpBytes() const {
    return meter->spentBytes;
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
    // A paused transfer's socket is not watched: it resumes on the next Pump, soon, but not in a spin.
    if (std::any_of(active.begin(), active.end(), [](const auto& transfer) { return transfer->paused; })) {
        timeout = std::min(timeout, std::chrono::milliseconds(1));
    }
    curl_multi_poll(static_cast<CURLM*>(multi), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}

}  // namespace Engine
