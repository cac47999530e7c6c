/*
 * Builds an HTTP request on the caller's side and reports on it once it is sent. The setup fields
 * and header list live in the request; Send creates one shared transfer record and passes it to
 * the client, which keeps it up to date. Every state getter reads that record, so before Send they
 * answer with false, 0 or an empty string. The record is never replaced, which makes a request
 * good for a single Send.
 */
#include "engine/http/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/http/DownloadHandlerBuffer.h"
#include "engine/http/HttpClient.h"
#include "engine/http/UploadHandlerRaw.h"
#include "engine/http/detail/HttpTransfer.h"

namespace Engine {

namespace {

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts "X-Id" but refuses "X Id", "X:Id" and the empty string. Header names and the method both
// go through this check.
bool IsToken(std::string_view text) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
    });
}

}  // namespace

HttpRequest::HttpRequest(std::string url, std::string method)
    : url(std::move(url)), method(std::move(method)) {}

HttpRequest::~HttpRequest() {
    Abort();
}

std::unique_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    auto request = std::make_unique<HttpRequest>(std::move(url), "GET");
    request->downloadHandler = std::make_shared<DownloadHandlerBuffer>();
    return request;
}

std::unique_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType) {
    auto request = std::make_unique<HttpRequest>(std::move(url), "POST");
    request->downloadHandler = std::make_shared<DownloadHandlerBuffer>();
    request->uploadHandler = std::make_shared<UploadHandlerRaw>(body);
    request->uploadHandler->contentType = std::move(contentType);
    return request;
}

// Replacing a value keeps the spelling of the name first set: "accept" after "Accept" changes the
// value and leaves one "Accept" entry. On refusal the list stays as it was.
bool HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (!IsToken(name)) {
        Log::Error("HttpRequest::SetRequestHeader: invalid header name \"" + name + "\"");
        return false;
    }
    // The zero byte needs its own search, because a literal passed as a C string ends at its first
    // zero.
    if (value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos) {
        Log::Error("HttpRequest::SetRequestHeader: line break in the value of \"" + name + "\"");
        return false;
    }
    for (auto& header : requestHeaders) {
        if (EqualsIgnoreCase(header.first, name)) {
            header.second = value;
            return true;
        }
    }
    requestHeaders.emplace_back(name, value);
    return true;
}

// An absent header and one set to an empty value both give "".
std::string HttpRequest::GetRequestHeader(const std::string& name) const {
    for (const auto& [key, value] : requestHeaders) {
        if (EqualsIgnoreCase(key, name)) {
            return value;
        }
    }
    return "";
}

void HttpRequest::RemoveRequestHeader(const std::string& name) {
    std::erase_if(requestHeaders, [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

void HttpRequest::Send() {
    Send(HttpClient::Instance());
}

void HttpRequest::Send(HttpClient& client) {
    if (transfer) {
        throw Exception("HttpRequest::Send: \"" + url + "\" was already sent");
    }
    // Set before the method check, so a request refused there also counts as sent and a second
    // Send throws.
    transfer = std::make_shared<detail::HttpTransfer>();
    if (!IsToken(method)) {
        Log::Error("HttpRequest::Send: invalid method \"" + method + "\"");
        // Done at once, without any Pump; the client never sees this transfer and its client
        // pointer stays null, which Abort checks for.
        transfer->done = true;
        transfer->networkError = true;
        transfer->errorText = "Invalid method";
        return;
    }
    client.Start(transfer, *this);
}

void HttpRequest::Abort() {
    if (transfer && !transfer->done && transfer->client != nullptr) {
        transfer->client->Abort(*transfer);
    }
}

void HttpRequest::Dispose() {
    Abort();
    downloadHandler.reset();
    uploadHandler.reset();
    certificateHandler.reset();
    // A transfer that is still not done after Abort keeps its own handler references. The record
    // itself stays, so status and error remain readable after Dispose.
    if (transfer && transfer->done) {
        transfer->download.reset();
        transfer->upload.reset();
        transfer->certificate.reset();
    }
}

bool HttpRequest::isDone() const {
    return transfer && transfer->done;
}
bool HttpRequest::isNetworkError() const {
    return transfer && transfer->networkError;
}
bool HttpRequest::isHttpError() const {
    return transfer && transfer->httpError;
}
long HttpRequest::responseCode() const {
    return transfer ? transfer->responseCode : 0;
}
std::string HttpRequest::error() const {
    return transfer ? transfer->errorText : "";
}
uint64_t HttpRequest::downloadedBytes() const {
    return transfer ? transfer->downloaded : 0;
}

// After a network error this stays at the fraction reached: 512 of 2048 bytes gives 0.25.
float HttpRequest::downloadProgress() const {
    if (!transfer) {
        return 0;
    }
    if (transfer->done && !transfer->networkError) {
        return 1;
    }
    // Covers both the unknown length, -1, and a length of 0, which would divide by zero.
    if (transfer->contentLength <= 0) {
        return 0;
    }
    return std::min(1.0f, static_cast<float>(static_cast<double>(transfer->downloaded) /
                                             static_cast<double>(transfer->contentLength)));
}

float HttpRequest::uploadProgress() const {
    if (!transfer) {
        return 0;
    }
    if (transfer->done && !transfer->networkError) {
        return 1;
    }
    // Measures the transfer's own handler, since the request's uploadHandler field may have been
    // changed after Send.
    std::size_t size = transfer->upload ? transfer->upload->GetData().size() : 0;
    if (size == 0) {
        return 0;
    }
    return std::min(
        1.0f, static_cast<float>(static_cast<double>(transfer->uploadOffset) / static_cast<double>(size)));
}

std::string HttpRequest::GetResponseHeader(const std::string& name) const {
    if (!transfer) {
        return "";
    }
    std::string joined;
    bool found = false;
    for (const auto& [key, value] : transfer->responseHeaders) {
        if (EqualsIgnoreCase(key, name)) {
            // Testing found rather than whether joined is empty keeps the separator after an empty
            // first value: "" then "b" gives ", b".
            joined += found ? ", " + value : value;
            found = true;
        }
    }
    return joined;
}

std::map<std::string, std::string> HttpRequest::GetResponseHeaders() const {
    std::map<std::string, std::string> headers;
    if (!transfer) {
        return headers;
    }
    for (const auto& entry : transfer->responseHeaders) {
        const std::string& key = entry.first;
        // The map's own lookup is case-sensitive, hence the linear search. "Vary: a" followed by
        // "vary: b" becomes one entry, "Vary" with "a, b", under the first spelling.
        auto existing = std::find_if(headers.begin(), headers.end(),
                                     [&](const auto& header) { return EqualsIgnoreCase(header.first, key); });
        if (existing == headers.end()) {
            headers.emplace(key, entry.second);
        } else {
            existing->second += ", " + entry.second;
        }
    }
    return headers;
}

}  // namespace Engine
