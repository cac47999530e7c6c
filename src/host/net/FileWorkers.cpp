#include "host/net/FileWorkers.h"

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <utility>

namespace GameCore::Net {

FileWorkers& FileWorkers::Shared() {
    // Never destroyed: its threads may still wait on it while the process exits.
    static FileWorkers* workers = new FileWorkers();
    return *workers;
}

void FileWorkers::Run(std::function<void()> job) {
    Worker* worker = nullptr;
    {
        std::lock_guard lock(mutex);
        if (idle.empty()) {
            Start(std::move(job));
            return;
        }
        worker = idle.back();
        idle.pop_back();
        worker->idle = false;
        worker->job = std::move(job);
    }
    worker->wake.fetch_add(1, std::memory_order_release);
    worker->wake.notify_one();
}

void FileWorkers::Reserve(std::size_t count) {
    std::lock_guard lock(mutex);
    while (workers.size() < count) {
        Start(nullptr);
    }
}

// Called with the mutex held.
void FileWorkers::Start(std::function<void()> job) {
    workers.push_back(std::make_unique<Worker>());
    Worker& worker = *workers.back();
    worker.job = std::move(job);
    if (!worker.job) {
        // Idle from the start, so a job submitted before the thread first runs still finds it.
        worker.idle = true;
        idle.push_back(&worker);
    }
    std::thread([this, &worker] { Loop(worker); }).detach();
}

void FileWorkers::Loop(Worker& self) {
    // Named, so a trace of the process tells them from the main thread.
    pthread_setname_np(pthread_self(), "plom-file");
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
    for (;;) {
        std::uint32_t seen = self.wake.load(std::memory_order_acquire);
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            if (self.job) {
                job = std::move(self.job);
                self.job = nullptr;
            } else if (!self.idle) {
                self.idle = true;
                idle.push_back(&self);
            }
        }
        if (!job) {
            // Run raises wake after handing the job over, so a hand-over since seen is never missed.
            self.wake.wait(seen, std::memory_order_acquire);
            continue;
        }
        // Whatever the job holds is let go of here, not by whoever submitted it.
        job();
        job = nullptr;
    }
}

}  // namespace GameCore::Net
