#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Engine {

// Receives a response body from the HTTP client. Every call comes from HttpClient::Pump on the main
// thread, in this order: ReceiveContentLength (when the length is known), ReceiveData for each
// chunk, CompleteContent once the body ended normally (also for HTTP error statuses; not after a
// network error or an abort).
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // False aborts the transfer; the request then ends as a network error.
    virtual bool ReceiveData(const uint8_t* data, std::size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) { (void)length; }
    // Asked before each piece of length bytes (chunks of it follow); false keeps the bytes queued
    // in the client until a later Pump (a full queue holds the transfer), for handlers that hand
    // the bytes on to a queue of their own.
    virtual bool ReadyToReceive(std::size_t length) {
        (void)length;
        return true;
    }
    virtual void CompleteContent() {}

    // The body as text, for handlers that keep it; "" for streaming ones.
    virtual std::string GetText() const { return ""; }

    // Non-empty: the client copies every chunk into this buffer first, so chunks are at most its
    // length. Empty: chunks arrive in the client's own buffer, of whatever size it read.
    virtual std::span<uint8_t> ChunkBuffer() { return {}; }
};

}  // namespace Engine
