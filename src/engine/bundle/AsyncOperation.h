#pragma once

#include <cstddef>
#include <memory>

#include "engine/base/Delegate.h"

namespace Engine {

class Player;

// Work spread over frames: bundle loads, asset loads and the unloading of unused assets. Heavy
// parts run on the worker pool; steps publish their results within the frame's LoadingBudget. The
// process-wide queue keeps every pending operation alive until it is done, so dropping the handle
// does not cancel it. Operations advance in StepAll, which Attach hooks into the player's
// AdvanceTime phase: work started during frame N first advances at the start of frame N + 1, so
// a result is never there in the frame that asked for it. Main thread only.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool isDone() const { return done; }
    // 0..1; 1 once done.
    float progress() const { return done ? 1.0f : progressValue; }

    // Advances every operation that was pending when the call began, one step each.
    static void StepAll();
    static ScopedConnection Attach(Player& player);
    static std::size_t pendingCount();
    // Drops pending operations without finishing them, waits for the workers' jobs, and puts the
    // worker seam and the loading budget back to their defaults (tests).
    static void Reset();
    // Test seam: each StepAll first waits for every worker job submitted so far, so results are
    // published in the first frame that may publish them; frame order is unchanged.
    static void WaitForWorkersEachFrame(bool wait);
    // Puts a new operation in the queue; the code that makes an operation calls it once.
    static void Enqueue(const std::shared_ptr<AsyncOperation>& operation);

protected:
    AsyncOperation() = default;
    // One frame's work; call Finish when there is no more.
    virtual void Step() = 0;
    void Finish() {
        done = true;
        progressValue = 1.0f;
    }
    // Runs the remaining steps at once, for results asked for before they are done.
    void Complete();
    void SetProgress(float value) { progressValue = value; }
    // Inside Complete: a step must make progress now, waiting for workers and ignoring the
    // frame's loading budget.
    bool IsCompleting() const { return completing; }

private:
    bool done = false;
    bool completing = false;
    float progressValue = 0.0f;
};

}  // namespace Engine
