#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// One piece of work for the worker pool. Whoever holds it may poll IsDone, cancel it while it is
// still queued, or run it on the calling thread when a result is needed at once (a queued job runs
// there; a running one is waited for). The work runs exactly once, or never when cancelled. Any
// thread.
class WorkerJob {
public:
    explicit WorkerJob(std::function<void()> work) : work(std::move(work)) {}
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    bool IsDone() const;
    // Done afterwards, whether it ran here, on a worker or was cancelled.
    void RunOrWait();
    // A queued job never runs; a running one finishes. True when it was still queued.
    bool Cancel();

private:
    friend class WorkerPool;
    enum class State { Queued, Running, Done };
    // Claims a queued job for the calling thread.
    bool Claim();
    void RunClaimed();

    std::function<void()> work;
    mutable std::mutex mutex;
    std::condition_variable finished;
    State state = State::Queued;
};

// A few threads for work that must not hold the main thread: bundle opens, entry reads, decodes.
// Jobs only touch plain data they own; results are published by the main thread. The process-wide
// pool stops at exit after the job in hand, dropping queued ones.
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Up to four threads, leaving a core to the main thread.
    static WorkerPool& Shared();

    std::shared_ptr<WorkerJob> Submit(std::function<void()> work);
    // Blocks until every job submitted so far is done (tests, process reset).
    void Drain();
    int threadCount() const { return static_cast<int>(threads.size()); }

private:
    void Run();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::shared_ptr<WorkerJob>> queue;
    std::size_t busy = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace Engine
