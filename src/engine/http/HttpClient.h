#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Delegate.h"

namespace Engine {

class HttpRequest;
class Player;

namespace detail {
struct HttpTransfer;
struct PumpMeter;
class TransferThread;
struct TransferMail;
}  // namespace detail

// The engine's HTTP client. Sockets are read on a transfer thread of the client's own, into a
// bounded queue per transfer (a full queue holds the transfer in libcurl); Pump, which the player
// calls once per frame on the main thread, hands the queued bytes to the handlers and runs every
// callback and completion, and never waits for the transfer thread. Destroying the client aborts
// what is in flight.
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

    // Hands each transfer's queued bytes to its handler, answers certificate checks and marks
    // finished requests done, without blocking. A handler that throws inside a transfer ends that transfer
    // as a network error; one that throws from CompleteContent reaches the caller once every
    // finished transfer has been completed.
    void Pump();
    // Blocks until the transfer thread has something for Pump or the time is up; for tools and
    // tests that pump in a loop, never for the frame loop.
    void Wait(std::chrono::milliseconds timeout);
    std::size_t ActiveCount() const { return active.size(); }

    // Bounds what one Pump hands to download handlers, in bytes and in time (0: no bound of that
    // kind). Past either, the rest stays queued for the next Pump. Each transfer still gets one
    // piece (at most PieceBytes) per Pump, so a Pump may go over by one piece per transfer.
    void SetPumpBudget(std::uint64_t bytes, std::chrono::microseconds time);
    // The bytes handed to download handlers by the last Pump.
    std::uint64_t LastPumpBytes() const;
    // Bytes the transfer thread has received for the active transfers and Pump has not handed
    // over yet; at most QueueBytes per transfer.
    std::uint64_t QueuedBytes() const;
    // What the process-wide client starts with: enough for a fast link at 60 frames a second,
    // little enough to leave the frame most of its time.
    static constexpr std::uint64_t DefaultPumpBytes = 32u << 20;
    static constexpr std::chrono::microseconds DefaultPumpTime{2500};
    // What one transfer may hold queued before the thread pauses it: a frame of a fast link.
    static constexpr std::size_t QueueBytes = 4u << 20;
    // The most Pump hands a handler at once, so the time budget bites between pieces.
    static constexpr std::size_t PieceBytes = 256u << 10;

    // For tests: holds the transfer thread's lock, as the thread does while it records a header.
    [[nodiscard]] std::unique_lock<std::mutex> HoldTransferLock();

    // An extra file of trusted CA certificates (PEM) for later requests; "" uses the system store.
    void SetCertificateAuthorityFile(std::string path) { certificateAuthorityFile = std::move(path); }

private:
    friend class HttpRequest;

    void Start(const std::shared_ptr<detail::HttpTransfer>& transfer, const HttpRequest& request);
    void Abort(detail::HttpTransfer& transfer);
    void Detach(detail::HttpTransfer& transfer);
    void HandOverUnlessServing();
    // Syncs what the thread learned of the transfer and hands over its bytes; false once it is over.
    bool Serve(detail::HttpTransfer& transfer, bool& leftOver);
    void AnnounceLength(detail::HttpTransfer& transfer);
    void Fail(detail::HttpTransfer& transfer, std::string text);
    void Finish(detail::HttpTransfer& transfer);

    bool performing = false;
    std::unique_ptr<detail::PumpMeter> meter;
    // Starts, ends and freed rings the transfer thread has not been handed yet.
    std::unique_ptr<detail::TransferMail> mail;
    // Where Pump starts, turning each time so no transfer is always served last.
    std::size_t serveTurn = 0;
    // The last Pump left bytes queued, so Wait only naps.
    bool leftOver = false;
    std::string certificateAuthorityFile;
    std::vector<std::shared_ptr<detail::HttpTransfer>> active;
    std::unique_ptr<detail::TransferThread> thread;
};

}  // namespace Engine
