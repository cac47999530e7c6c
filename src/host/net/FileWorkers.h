#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>

namespace GameCore::Net {

// Threads for the downloads' file work (writing and hashing a body, moving a verified file into
// place), kept once started. Starting a thread maps its stack, which can wait for milliseconds
// behind other threads' page faults, and downloads start inside frames: they take a thread that is
// already there, and the scheduler reserves its slots' worth up front. The threads run as batch
// threads, so waking them never preempts the frame. Any thread may submit.
class FileWorkers {
public:
    // The process-wide set; its threads live until the process ends.
    static FileWorkers& Shared();

    // Runs the job on an idle thread, starting one only when none is idle.
    void Run(std::function<void()> job);
    // Starts threads until at least count exist.
    void Reserve(std::size_t count);

private:
    FileWorkers() = default;
    void Start();
    void Loop();

    std::mutex mutex;
    // One release per job. Releasing never blocks, where signalling a condition variable can
    // wait for woken threads to leave it.
    std::counting_semaphore<> queued{0};
    std::deque<std::function<void()>> jobs;
    std::size_t threads = 0;
    // Jobs handed out and not yet finished; never more than threads.
    std::size_t assigned = 0;
};

}  // namespace GameCore::Net
