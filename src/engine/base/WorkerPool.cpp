/*
 * Runs submitted jobs on a fixed set of threads, where each job's state, under its own mutex,
 * decides who runs it. Claim moves a job from Queued to Running once, so a worker and a caller of
 * RunOrWait cannot both run it. A job claimed elsewhere stays queued until a worker pops and skips
 * it.
 */
#include "engine/base/WorkerPool.h"

#include <algorithm>

namespace Engine {

bool WorkerJob::IsDone() const {
    std::lock_guard lock(mutex);
    return state == State::Done;
}

bool WorkerJob::Claim() {
    std::lock_guard lock(mutex);
    if (state != State::Queued) {
        return false;
    }
    state = State::Running;
    return true;
}

void WorkerJob::RunClaimed() {
    // Moving the work out frees what it captured when this call ends, even if the job is still
    // held.
    std::function<void()> run = std::move(work);
    run();
    std::lock_guard lock(mutex);
    state = State::Done;
    finished.notify_all();
}

void WorkerJob::RunOrWait() {
    if (Claim()) {
        RunClaimed();
        return;
    }
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return state == State::Done; });
}

bool WorkerJob::Cancel() {
    std::lock_guard lock(mutex);
    if (state != State::Queued) {
        return false;
    }
    state = State::Done;
    work = nullptr;
    finished.notify_all();
    return true;
}

WorkerPool::WorkerPool(int count) {
    for (int i = 0; i < std::max(count, 1); ++i) {
        threads.emplace_back([this] { Run(); });
    }
}

WorkerPool::~WorkerPool() {
    std::deque<std::shared_ptr<WorkerJob>> dropped;
    {
        std::lock_guard lock(mutex);
        stopping = true;
        // Taken out under the lock, so the jobs are cancelled without holding it.
        dropped.swap(queue);
    }
    wake.notify_all();
    for (const auto& job : dropped) {
        job->Cancel();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

WorkerPool& WorkerPool::Shared() {
    // 8 cores give 7, clamped to 4; an unknown count of 0 gives -1, raised to 1.
    static WorkerPool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 4));
    return pool;
}

std::shared_ptr<WorkerJob> WorkerPool::Submit(std::function<void()> work) {
    auto job = std::make_shared<WorkerJob>(std::move(work));
    {
        std::lock_guard lock(mutex);
        queue.push_back(job);
    }
    wake.notify_one();
    return job;
}

void WorkerPool::Drain() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return queue.empty() && busy == 0; });
}

void WorkerPool::Run() {
    for (;;) {
        std::shared_ptr<WorkerJob> job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
            // Raised under the lock that pops, so Drain cannot miss a job in hand.
            ++busy;
        }
        // A job the main thread took over or cancelled meanwhile is skipped.
        if (job->Claim()) {
            job->RunClaimed();
        }
        // Let go before busy drops, so Drain returns after this reference is gone.
        job.reset();
        {
            std::lock_guard lock(mutex);
            --busy;
            if (queue.empty() && busy == 0) {
                idle.notify_all();
            }
        }
    }
}

}  // namespace Engine
