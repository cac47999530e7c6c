#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Delegate.h"

namespace Engine {

class HttpRequest;
class Player;

namespace detail {
struct HttpTransfer;
struct PumpMeter;
}  // namespace detail

// The engine's HTTP client: every transfer runs on one multi handle driven by Pump, which the
// player calls once per frame on the main thread. No thread of its own touches anything; handler
// callbacks and completion all happen inside Pump. Destroying the client aborts what is in flight.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client, made on first use. ResetInstance aborts its transfers and drops it.
    static HttpClient& Instance();
    static void ResetInstance();
    // Pumps the process-wide client if there is one; Attach runs it in the player's network step.
    static void PumpInstance();
    static ScopedConnection Attach(Player& player);

    // Moves every transfer as far as its sockets allow without blocking, runs handler callbacks
    // and marks finished requests done. A handler that throws inside a transfer ends that transfer
    // as a network error; one that throws from CompleteContent reaches the caller once every
    // finished transfer has been completed.
    void Pump();
    // Blocks until a transfer's socket is ready or the time is up; for tools and tests that pump
    // in a loop, never for the frame loop.
    void Wait(std::chrono::milliseconds timeout);
    std::size_t ActiveCount() const { return active.size(); }

    // Bounds what one Pump hands to download handlers, in bytes and in time (0: no bound of that
    // kind). Past either, each transfer's next piece waits in libcurl for the next Pump; a piece
    // already started is finished, so a Pump may go over by one receive buffer per transfer.
    void SetPumpBudget(std::uint64_t bytes, std::chrono::microseconds time);
    // The bytes handed to download handlers by the last Pump.
    std::uint64_t LastPumpBytes() const;
    // What the process-wide client starts with: enough for a fast link at 60 frames a second,
    // little enough to leave the frame most of its time.
    static constexpr std::uint64_t DefaultPumpBytes = 32u << 20;
    static constexpr std::chrono::microseconds DefaultPumpTime{2500};

    // An extra file of trusted CA certificates (PEM) for later requests; "" uses the system store.
    void SetCertificateAuthorityFile(std::string path) { certificateAuthorityFile = std::move(path); }

private:
    friend class HttpRequest;

    void Start(const std::shared_ptr<detail::HttpTransfer>& transfer, const HttpRequest& request);
    void Abort(detail::HttpTransfer& transfer);
    void Detach(detail::HttpTransfer& transfer);
    void Finish(detail::HttpTransfer& transfer, int result);

    void ResumePaused();

    void* multi = nullptr;
    bool performing = false;
    std::unique_ptr<detail::PumpMeter> meter;
    // Where ResumePaused starts, turning each Pump so no transfer is always served last.
    std::size_t resumeTurn = 0;
    std::string certificateAuthorityFile;
    std::vector<std::shared_ptr<detail::HttpTransfer>> active;
    // Aborted inside a curl callback, where the multi handle may not be touched; detached after.
    std::vector<std::shared_ptr<detail::HttpTransfer>> aborting;
    // Sent inside a curl callback; joins the multi handle after it returns.
    std::vector<std::shared_ptr<detail::HttpTransfer>> starting;
};

}  // namespace Engine
