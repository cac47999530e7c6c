#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
    // One kept thread. A job is handed to one idle thread and only that one is woken: a shared
    // semaphore's release wakes every waiting thread, and the submitting frame pays for each.
    struct Worker {
        std::atomic<std::uint32_t> wake{0};
        // Guarded by the set's mutex.
        std::function<void()> job;
        bool idle = false;
    };

    FileWorkers() = default;
    void Start(std::function<void()> job);
    void Loop(Worker& self);

    std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<Worker*> idle;
};

}  // namespace GameCore::Net
