/*
 * Moves tasks from a queue into fixed slots, one pass over the slots per Update.
 */
#include "host/core/TaskPool.h"

#include <string>

#include "engine/base/Exception.h"

namespace GameCore {

TaskPool::TaskPool(int maxCount) : maxCountOfRunningTask(maxCount) {
    // Checked before the cast below, which would turn -1 into an enormous size.
    if (maxCount < 0) {
        throw ::Engine::Exception("TaskPool::TaskPool: negative slot count " + std::to_string(maxCount));
    }
    runningTasks.resize(static_cast<std::size_t>(maxCount));
}

void TaskPool::AddTask(std::shared_ptr<Task> task) {
    // Null is kept out of the queue because GetTask uses null to mean that nothing is waiting.
    if (task) {
        tasks.push_back(std::move(task));
    }
}

void TaskPool::Update() {
    for (std::shared_ptr<Task>& slot : runningTasks) {
        if (slot == nullptr || slot->IsDone()) {
            // Each slot takes at most one task per pass, so a task that finishes inside Start
            // holds its slot until the next Update.
            slot = GetTask();
            if (slot != nullptr) {
                slot->Start();
            }
        }
    }
}

std::shared_ptr<Task> TaskPool::RunningTask(int slot) const {
    if (slot < 0 || slot >= maxCountOfRunningTask) {
        return nullptr;
    }
    return runningTasks[static_cast<std::size_t>(slot)];
}

std::shared_ptr<Task> TaskPool::GetTask() {
    if (tasks.empty()) {
        return nullptr;
    }
    std::shared_ptr<Task> task = std::move(tasks.front());
    tasks.pop_front();
    return task;
}

}  // namespace GameCore
