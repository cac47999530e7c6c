/*
 * Drives a process-wide queue of operations, one step each per frame. StepAll swaps the queue out,
 * steps what it took and puts back what is unfinished, while Complete steps a single operation in
 * a loop and leaves the queue alone. The done flag ties the two together: an operation finished by
 * Complete stays queued until the next StepAll drops it, so code that walks the queue checks the
 * flag.
 */
#include "engine/bundle/AsyncOperation.h"

#include <vector>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/base/Safely.h"
#include "engine/base/WorkerPool.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/scene/Player.h"

namespace Engine {
namespace {

std::vector<std::shared_ptr<AsyncOperation>>& Queue() {
    static std::vector<std::shared_ptr<AsyncOperation>> queue;
    return queue;
}

// A step that never finishes would hang Complete; no operation of ours needs more than this.
constexpr int maxSteps = 1 << 20;

bool& WaitForWorkers() {
    static bool wait = false;
    return wait;
}

}  // namespace

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Enqueue(const std::shared_ptr<AsyncOperation>& operation) {
    if (operation && !operation->done) {
        Queue().push_back(operation);
    }
}

void AsyncOperation::Complete() {
    // Set before the first step, so IsCompleting already holds there. A step that merely returned
    // while its worker was busy would use up maxSteps and end in the exception.
    completing = true;
    for (int i = 0; !done; ++i) {
        if (i == maxSteps) {
            throw Exception("AsyncOperation::Complete: the operation does not finish");
        }
        Step();
    }
}

void AsyncOperation::StepAll() {
    if (WaitForWorkers()) {
        WorkerPool::Shared().Drain();
    }
    LoadingBudget::BeginFrame();
    LoadingBudget::Scope charge;
    // A snapshot: operations started by a step wait for the next call.
    std::vector<std::shared_ptr<AsyncOperation>> pending;
    pending.swap(Queue());
    for (const auto& operation : pending) {
        // The step of an earlier operation in this snapshot may have completed this one.
        if (!operation->done) {
            if (!Safely("AsyncOperation::Step", [&operation] { operation->Step(); })) {
                // A failed step ends the operation, so it is not run again next frame.
                operation->Finish();
            }
        }
    }
    std::vector<std::shared_ptr<AsyncOperation>>& queue = Queue();
    std::vector<std::shared_ptr<AsyncOperation>> added;
    added.swap(queue);
    // Older operations go back ahead of those added during the steps, which keeps the queue in
    // starting order.
    for (auto& operation : pending) {
        if (!operation->done) {
            queue.push_back(std::move(operation));
        }
    }
    for (auto& operation : added) {
        if (!operation->done) {
            queue.push_back(std::move(operation));
        }
    }
}

ScopedConnection AsyncOperation::Attach(Player& player) {
    return player.AddHook(FramePhase::AdvanceTime, [] { StepAll(); });
}

std::size_t AsyncOperation::pendingCount() {
    std::size_t count = 0;
    for (const auto& operation : Queue()) {
        count += operation->done ? 0 : 1;
    }
    return count;
}

void AsyncOperation::Reset() {
    Queue().clear();
    WorkerPool::Shared().Drain();
    WaitForWorkers() = false;
    LoadingBudget::SetMilliseconds(LoadingBudget::defaultMilliseconds);
}

void AsyncOperation::WaitForWorkersEachFrame(bool wait) {
    WaitForWorkers() = wait;
}

}  // namespace Engine
