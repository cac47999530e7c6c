#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

class CertificateHandler;
class DownloadHandler;
class HttpClient;
class UploadHandlerRaw;

namespace detail {
struct HttpTransfer;
}

// One HTTP request: set it up, Send it, then read its state after each HttpClient::Pump. The
// setup fields are read at Send; changing them later has no effect. Redirects are followed up to
// redirectLimit (0 returns the redirect response itself). Destroying or disposing a request in
// flight aborts it. Main thread only.
class HttpRequest {
public:
    HttpRequest(std::string url, std::string method);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // A GET into a DownloadHandlerBuffer; a POST of body as a raw upload, answer kept in memory.
    static std::unique_ptr<HttpRequest> Get(std::string url);
    static std::unique_ptr<HttpRequest> Post(std::string url, std::string body, std::string contentType);

    std::string url;
    // "GET", "POST", "HEAD", "PUT" or any other token.
    std::string method;
    // Seconds for the whole attempt; 0 means none.
    int timeout = 0;
    int redirectLimit = 32;
    // False drops the bodies of 400-and-above answers instead of handing them to downloadHandler,
    // so a streaming handler never mistakes an error page for file content.
    bool receiveErrorBodies = true;
    std::shared_ptr<DownloadHandler> downloadHandler;
    std::shared_ptr<UploadHandlerRaw> uploadHandler;
    std::shared_ptr<CertificateHandler> certificateHandler;

    // Adds the header or replaces its value (names compare case-insensitively). Refuses names that
    // are not tokens and values with line breaks, which would smuggle in headers of their own.
    [[nodiscard]] bool SetRequestHeader(const std::string& name, const std::string& value);
    std::string GetRequestHeader(const std::string& name) const;
    void RemoveRequestHeader(const std::string& name);

    // Starts the transfer on the process-wide client, or on the one given. Sending twice throws.
    void Send();
    void Send(HttpClient& client);
    // Ends a transfer in flight as a network error "Request aborted"; nothing once done.
    void Abort();
    // Aborts, then lets go of the handlers.
    void Dispose();

    bool isDone() const;
    // No usable response: refused or cut connection, name resolution, TLS, time-out, abort.
    bool isNetworkError() const;
    // A complete response with status 400 or above.
    bool isHttpError() const;
    // Status of the latest response seen, updated as soon as its status line arrives; 0 before.
    long responseCode() const;
    // "" on success; "HTTP/1.1 404 Not Found" style for HTTP errors; the transport's text otherwise.
    std::string error() const;
    // Body bytes handed to the download handler so far.
    uint64_t downloadedBytes() const;
    // 0 to 1; 0 while the length is unknown, 1 once done without a network error.
    float downloadProgress() const;
    float uploadProgress() const;

    // Headers of the final response; names compare case-insensitively, repeated ones are joined
    // with ", ". "" when absent.
    std::string GetResponseHeader(const std::string& name) const;
    std::map<std::string, std::string> GetResponseHeaders() const;

private:
    friend class HttpClient;

    std::vector<std::pair<std::string, std::string>> requestHeaders;
    std::shared_ptr<detail::HttpTransfer> transfer;
};

}  // namespace Engine
