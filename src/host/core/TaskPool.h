#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "host/core/Task.h"

namespace GameCore {

// Runs queued tasks in a fixed number of slots, oldest first. Update() refills every slot that is
// empty or whose task is done, in ascending slot order, starting the next queued task in it; a
// finished task is dropped. The pool shares ownership of its tasks. Main thread only.
class TaskPool {
public:
    explicit TaskPool(int maxCount);

    void AddTask(std::shared_ptr<Task> task);
    void Update();

    int MaxCountOfRunningTask() const { return maxCountOfRunningTask; }
    std::size_t QueuedCount() const { return tasks.size(); }
    // The task in a slot, or null for an empty slot or an index out of range.
    std::shared_ptr<Task> RunningTask(int slot) const;

private:
    // Front of the queue, removed; null when the queue is empty.
    std::shared_ptr<Task> GetTask();

    std::deque<std::shared_ptr<Task>> tasks;
    std::vector<std::shared_ptr<Task>> runningTasks;
    int maxCountOfRunningTask;
};

}  // namespace GameCore
