#include "engine/base/FramePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Engine::FramePool;

struct SplitCase {
    const char* name;
    int helpers;
    int limit;  // helpers taking part; -1 all
    int count;
    int grain;
};

class FramePoolSplit : public ::testing::TestWithParam<SplitCase> {};

// Every item is handed out exactly once, in pieces of at least the grain (the last may be
// shorter), whatever the pool's size and however many helpers take part.
TEST_P(FramePoolSplit, EveryItemRunsOnce) {
    const SplitCase& c = GetParam();
    FramePool pool(c.helpers);
    if (c.limit >= 0) {
        pool.SetHelperLimit(c.limit);
    }
    const int items = std::max(c.count, 0);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(items));
        std::atomic<int> shortPieces{0};
        pool.For(c.count, c.grain, [&](int begin, int end) {
            ASSERT_LT(begin, end);
            if (end - begin < std::max(c.grain, 1) && end != c.count) {
                ++shortPieces;
            }
            for (int i = begin; i < end; ++i) {
                ++runs[static_cast<std::size_t>(i)];
            }
        });
        for (int i = 0; i < items; ++i) {
            ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "item " << i;
        }
        EXPECT_EQ(shortPieces.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Splits, FramePoolSplit,
    ::testing::Values(SplitCase{"ThreeHelpersManyRows", 3, -1, 1920, 8}, SplitCase{"OddCountAndGrain", 2, -1, 1001, 7},
                      SplitCase{"FewerItemsThanThreads", 3, -1, 3, 1}, SplitCase{"OnePiece", 3, -1, 10, 64},
                      SplitCase{"NoHelpers", 0, -1, 500, 4}, SplitCase{"HelpersHeldBack", 3, 0, 500, 4},
                      SplitCase{"OneHelperOfThree", 3, 1, 500, 4}, SplitCase{"LimitAboveThePool", 1, 9, 500, 4},
                      SplitCase{"NothingToDo", 2, -1, 0, 4}, SplitCase{"NegativeCount", 2, -1, -5, 4},
                      SplitCase{"GrainZero", 2, -1, 300, 0}, SplitCase{"NegativeGrain", 2, -1, 300, -3}),
    [](const auto& row) { return std::string(row.param.name); });

// Pieces really run side by side: the first piece waits until a piece runs on another thread.
TEST(FramePool, HelpersTakePiecesWhileTheCallerWorks) {
    FramePool pool(2);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> otherStarted{false};
    const std::thread::id caller = std::this_thread::get_id();
    pool.For(64, 1, [&](int begin, int) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        if (std::this_thread::get_id() != caller) {
            otherStarted = true;
        }
        if (begin == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!otherStarted && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
        }
    });
    EXPECT_TRUE(otherStarted);
    EXPECT_GE(threads.size(), 2u);
}

// A throwing piece does not stop the others; its exception reaches the caller once all ended,
// and the pool goes on working.
TEST(FramePool, AnExceptionReachesTheCallerAfterEveryPiece) {
    FramePool pool(2);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.For(40, 1,
                          [&](int begin, int end) {
                              ran += end - begin;
                              if (begin <= 7 && 7 < end) {
                                  throw std::runtime_error("item 7");
                              }
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 40);
    std::atomic<int> after{0};
    pool.For(40, 1, [&](int begin, int end) { after += end - begin; });
    EXPECT_EQ(after.load(), 40);
}

// A call from inside a piece, or from a second thread while a call runs, runs inline instead of
// waiting for the call it would queue behind.
TEST(FramePool, NestedAndConcurrentCallsFinish) {
    FramePool pool(2);
    std::atomic<int> inner{0};
    pool.For(16, 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            pool.For(8, 1, [&](int from, int to) { inner += to - from; });
        }
    });
    EXPECT_EQ(inner.load(), 16 * 8);

    std::atomic<int> total{0};
    auto work = [&] {
        for (int i = 0; i < 50; ++i) {
            pool.For(100, 3, [&](int begin, int end) { total += end - begin; });
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(total.load(), 2 * 50 * 100);
}

}  // namespace
