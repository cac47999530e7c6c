#include "host/net/FileWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using GameCore::Net::FileWorkers;

// A file worker holds its thread for a whole download, so jobs never queue behind busy threads:
// more jobs than reserved threads all run at once (each waits until every one has started).
TEST(FileWorkers, EveryJobGetsAThreadOfItsOwn) {
    constexpr int jobs = 12;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int together = 0;
    };
    // Shared with the jobs, which may still be leaving when the test ends.
    auto meeting = std::make_shared<Meeting>();
    FileWorkers& workers = FileWorkers::Shared();
    workers.Reserve(2);
    for (int i = 0; i < jobs; ++i) {
        workers.Run([meeting] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->started;
            meeting->changed.notify_all();
            if (meeting->changed.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return meeting->started == jobs; })) {
                ++meeting->together;
            }
            meeting->changed.notify_all();
        });
    }
    std::unique_lock lock(meeting->mutex);
    meeting->changed.wait_for(lock, std::chrono::seconds(20), [&] { return meeting->together == jobs; });
    EXPECT_EQ(meeting->together, jobs);
}

}  // namespace
