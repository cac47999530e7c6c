#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// A few threads kept alive for work that must be finished before the frame goes on: a caller
// splits the work into independent pieces (rows of a picture), takes part itself and returns
// when every piece is done. Each piece runs exactly once, so work whose pieces write only their
// own output gives the same result on any number of threads.
//
// The caller never waits for a helper to start: pieces nobody has taken are run by the caller.
// A call made while another thread's call is running, or from inside a piece, runs inline. Unlike
// WorkerPool (loads and decodes, long jobs that queue), nothing here waits behind other work.
class FramePool {
public:
    // `helpers` threads besides the caller; 0 runs everything on the caller.
    explicit FramePool(int helpers);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Up to three helpers, leaving cores to the rest of the process and the system. Its threads
    // start on the first call of Shared.
    static FramePool& Shared();

    // Runs body(begin, end) over [0, count) in pieces of at least `grain` items and returns when
    // all are done. The first exception a piece throws is rethrown here once every piece ended.
    void For(int count, int grain, const std::function<void(int begin, int end)>& body);

    int helperCount() const { return static_cast<int>(threads.size()); }
    // At most `limit` helpers take part from the next call on (tests compare one thread with all).
    void SetHelperLimit(int limit);

private:
    void Run(int index);
    // Takes and runs pieces of the current call until none is left.
    void Work();
    void RunPiece(int piece);

    // The call's piece count in the high 32 bits, the next piece to take in the low 32. Taking a
    // piece is one fetch_add: a helper that wakes late for a finished call draws a number past
    // its count and takes nothing.
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<int> finished{0};
    // Bumped for every call; helpers sleep on it.
    std::atomic<std::uint32_t> round{0};
    // Written by the caller before the ticket is published, read by whoever holds a piece (the
    // caller waits for every piece, so they stay valid meanwhile).
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int pieceSize = 1;

    std::atomic<int> limit{0};
    std::atomic<bool> stopping{false};
    std::mutex calling;
    std::mutex errorMutex;
    std::exception_ptr error;
    std::vector<std::thread> threads;
};

}  // namespace Engine
