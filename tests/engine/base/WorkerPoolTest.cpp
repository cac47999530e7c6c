#include "engine/base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Engine::WorkerJob;
using Engine::WorkerPool;

// A job runs exactly once: on a worker, or on the thread that needs it now; a cancelled queued
// job never runs.
TEST(WorkerPool, JobsRunOnceWhereverTheyRun) {
    WorkerPool pool(2);
    std::atomic<int> runs{0};
    std::vector<std::shared_ptr<WorkerJob>> jobs;
    for (int i = 0; i < 64; ++i) {
        jobs.push_back(pool.Submit([&] { ++runs; }));
    }
    // Some are taken over here, the rest finish on the workers.
    for (std::size_t i = 0; i < jobs.size(); i += 2) {
        jobs[i]->RunOrWait();
        EXPECT_TRUE(jobs[i]->IsDone());
    }
    pool.Drain();
    EXPECT_EQ(runs.load(), 64);
    for (const auto& job : jobs) {
        EXPECT_TRUE(job->IsDone());
        EXPECT_FALSE(job->Cancel());
    }
}

// A job behind a busy worker can be cancelled; one already running is waited for, never cut short.
TEST(WorkerPool, CancelOnlyStopsQueuedJobs) {
    WorkerPool pool(1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<bool> blockerFinished{false};
    auto blocker = pool.Submit([&started, &blockerFinished, gate] {
        started = true;
        gate.wait();
        blockerFinished = true;
    });
    std::atomic<bool> ranQueued{false};
    auto queued = pool.Submit([&] { ranQueued = true; });
    while (!started) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(blocker->Cancel());
    EXPECT_TRUE(queued->Cancel());
    EXPECT_TRUE(queued->IsDone());
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    });
    blocker->RunOrWait();
    EXPECT_TRUE(blockerFinished);
    opener.join();
    pool.Drain();
    EXPECT_FALSE(ranQueued);
}

// Destroying the pool ends with every job done, run or dropped, so no holder waits forever.
TEST(WorkerPool, JobsLeftAtDestructionEndDone) {
    std::shared_ptr<WorkerJob> queued;
    std::atomic<bool> ranQueued{false};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> started{false};
    {
        WorkerPool pool(1);
        pool.Submit([&started, gate] {
            started = true;
            gate.wait();
        });
        queued = pool.Submit([&] { ranQueued = true; });
        while (!started) {
            std::this_thread::yield();
        }
        release.set_value();
    }
    queued->RunOrWait();
    EXPECT_TRUE(queued->IsDone());
}

}  // namespace
