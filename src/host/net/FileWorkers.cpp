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
    std::unique_lock lock(mutex);
    jobs.push_back(std::move(job));
    if (idle >= jobs.size()) {
        lock.unlock();
        wake.notify_one();
        return;
    }
    Start();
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
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        wake.wait(lock, [&] { return !jobs.empty(); });
        --idle;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace GameCore::Net
