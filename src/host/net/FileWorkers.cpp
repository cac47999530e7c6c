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
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        if (assigned == threads) {
            Start();
        }
        ++assigned;
    }
    queued.release();
}

void FileWorkers::Reserve(std::size_t count) {
    std::lock_guard lock(mutex);
    while (threads < count) {
        Start();
    }
}

void FileWorkers::Start() {
    ++threads;
    std::thread([this] { Loop(); }).detach();
}

void FileWorkers::Loop() {
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
    for (;;) {
        queued.acquire();
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
        job = nullptr;
        std::lock_guard lock(mutex);
        --assigned;
    }
}

}  // namespace GameCore::Net
