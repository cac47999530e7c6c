#include "engine/base/FramePool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace Engine {

namespace {

// Set while a thread runs a piece, so a call from inside one runs inline instead of waiting for
// the call it is part of.
thread_local bool insidePiece = false;

constexpr std::uint64_t nextMask = 0xffffffffu;
constexpr auto spinTime = std::chrono::microseconds(300);

}  // namespace

FramePool::FramePool(int helpers) {
    helpers = std::max(helpers, 0);
    limit.store(helpers, std::memory_order_relaxed);
    threads.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) {
        threads.emplace_back([this, i] { Run(i); });
    }
}

FramePool::~FramePool() {
    stopping.store(true, std::memory_order_release);
    round.fetch_add(1, std::memory_order_release);
    round.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

FramePool& FramePool::Shared() {
    static FramePool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 3));
    return pool;
}

void FramePool::SetHelperLimit(int value) {
    limit.store(std::clamp(value, 0, helperCount()), std::memory_order_relaxed);
}

void FramePool::For(int total, int grain, const std::function<void(int begin, int end)>& work) {
    if (total <= 0) {
        return;
    }
    grain = std::max(grain, 1);
    const int helpers = limit.load(std::memory_order_relaxed);
    // A few pieces per thread, so one that starts late or is preempted leaves work to the others.
    const int participants = helpers + 1;
    const int size = std::max(grain, (total + participants * 4 - 1) / (participants * 4));
    const int pieces = (total + size - 1) / size;
    if (helpers == 0 || pieces < 2 || insidePiece || !calling.try_lock()) {
        work(0, total);
        return;
    }
    std::lock_guard lock(calling, std::adopt_lock);
    body = &work;
    count = total;
    pieceSize = size;
    error = nullptr;
    finished.store(0, std::memory_order_relaxed);
    ticket.store(static_cast<std::uint64_t>(pieces) << 32, std::memory_order_release);
    round.fetch_add(1, std::memory_order_release);
    round.notify_all();
    Work();
    for (int done = finished.load(std::memory_order_acquire); done < pieces;
         done = finished.load(std::memory_order_acquire)) {
        finished.wait(done, std::memory_order_acquire);
    }
    body = nullptr;
    if (error) {
        std::exception_ptr thrown = std::exchange(error, nullptr);
        std::rethrow_exception(thrown);
    }
}

void FramePool::Work() {
    for (;;) {
        const std::uint64_t taken = ticket.fetch_add(1, std::memory_order_acq_rel);
        const int piece = static_cast<int>(taken & nextMask);
        const int pieces = static_cast<int>(taken >> 32);
        if (piece >= pieces) {
            return;
        }
        RunPiece(piece);
        if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) {
            finished.notify_all();
        }
    }
}

void FramePool::RunPiece(int piece) {
    const int begin = piece * pieceSize;
    const int end = std::min(count, begin + pieceSize);
    insidePiece = true;
    try {
        (*body)(begin, end);
    } catch (...) {
        std::lock_guard lock(errorMutex);
        if (!error) {
            error = std::current_exception();
        }
    }
    insidePiece = false;
}

void FramePool::Run(int index) {
#if defined(__linux__)
    // Named, so a trace of the process tells them from the main thread.
    pthread_setname_np(pthread_self(), "plom-frame");
#endif
    // Rounds count from 0 at construction: a call made before this thread got here is still seen.
    std::uint32_t seen = 0;
    for (;;) {
        // A frame's calls come in bursts (one per pass): a helper that just finished watches for
        // the next one a little while before it sleeps, so it does not pay a wake-up each pass.
        // It yields while it watches, so on a busy machine it gives way to whoever needs the
        // processor, a helper still holding a piece among them.
        const auto until = std::chrono::steady_clock::now() + spinTime;
        while (round.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        round.wait(seen, std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) {
            return;
        }
        seen = round.load(std::memory_order_acquire);
        if (index < limit.load(std::memory_order_relaxed)) {
            Work();
        }
    }
}

}  // namespace Engine
