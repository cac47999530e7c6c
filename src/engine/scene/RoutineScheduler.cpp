/*
 * Keeps the started routines in one list and drives each from first run to release. Start runs a
 * routine to its first wait; Tick then polls IsReady and calls Resume, and Finish ends it and
 * wakes its waiters. Ended routines are only marked done; Compact erases them when no Tick is
 * walking the list. The done and running flags guard against calls that come back in from routine
 * code or from destructors of its locals.
 */
#include "engine/scene/RoutineScheduler.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/base/Safely.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Time.h"

namespace Engine {
namespace {

// Frame times are sums of float steps; a wait of exactly n frames must not slip to n + 1.
constexpr double TimeTolerance = 1e-6;

}  // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

Coroutine RoutineScheduler::Start(Behaviour* owner, Routine routine) {
    std::coroutine_handle<Routine::promise_type> frame = routine.Release();
    if (!frame) {
        return {};
    }
    std::shared_ptr<detail::RoutineState> state = frame.promise().state;
    state->frame = frame;
    state->owner = owner;
    // owner must not be null. Each owner's count goes down once, where the state's owner is set
    // back to null.
    ++owner->routineCount;
    routines.push_back(state);
    // The routine may finish in here, so the returned handle can already be done.
    Resume(state);
    return Coroutine(state);
}

// Taken by value: the running code may call Clear, which can erase the list's own reference.
void RoutineScheduler::Resume(std::shared_ptr<detail::RoutineState> state) {
    if (state->done || state->running) {
        return;
    }
    // The old wait is wiped before resuming, because the next co_await writes the new one during
    // resume().
    state->wait = detail::RoutineWait::None;
    state->condition = nullptr;
    state->awaited.reset();
    state->running = true;
    state->frame.resume();
    state->running = false;
    // A frame cannot be destroyed while it executes, so Clear left that to this point.
    if (state->done) {
        // Cleared while it ran.
        if (auto frame = std::exchange(state->frame, {})) {
            frame.destroy();
        }
        return;
    }
    if (state->frame.done() || state->stopRequested) {
        Finish(state);
    }
}

void RoutineScheduler::Finish(std::shared_ptr<detail::RoutineState> state) {
    if (state->done) {
        return;
    }
    // Set first, so that a Stop or Finish reached from the frame's destructors returns at once.
    state->done = true;
    if (state->error) {
        // Rethrown only to pass the stored exception through Safely; the waiters below still go
        // on.
        Safely("RoutineScheduler: a routine", [&] { std::rethrow_exception(state->error); });
        state->error = nullptr;
    }
    if (state->owner != nullptr) {
        --state->owner->routineCount;
        state->owner = nullptr;
    }
    state->condition = nullptr;
    state->awaited.reset();
    // Detached from the state before it is destroyed, so nothing reached from the destructors can
    // destroy it twice.
    std::coroutine_handle<> frame = std::exchange(state->frame, {});
    if (frame) {
        frame.destroy();
    }
    // Waiters go on: at once inside the routine step, else at the next one.
    std::vector<std::weak_ptr<detail::RoutineState>> waiters = std::move(state->waiters);
    for (const auto& weak : waiters) {
        auto waiter = weak.lock();
        // A waiter may have been stopped in the meantime.
        if (!waiter || waiter->done || waiter->wait != detail::RoutineWait::Routine) {
            continue;
        }
        waiter->wait = detail::RoutineWait::None;
        waiter->awaited.reset();
        // A parent early in the list whose child finishes later in the same Tick thus continues in
        // that Tick, without losing a frame.
        if (tickDepth > 0) {
            Resume(waiter);
        }
    }
}

void RoutineScheduler::Stop(const Coroutine& coroutine) {
    auto state = coroutine.state.lock();
    if (!state || state->done) {
        return;
    }
    if (state->running) {
        // Ends when it next waits; the owner may be gone by then.
        state->stopRequested = true;
        // The owner is released now, so Finish finds null later and does not count down a second
        // time.
        if (state->owner != nullptr) {
            --state->owner->routineCount;
            state->owner = nullptr;
        }
        return;
    }
    Finish(state);
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
    if (owner == nullptr || owner->routineCount == 0) {
        return;
    }
    // Walked by index with a copied pointer and a fresh size, since destroying a frame can run
    // code that changes the list.
    for (std::size_t i = 0; i < routines.size(); ++i) {
        std::shared_ptr<detail::RoutineState> state = routines[i];
        if (state->owner == owner && !state->done) {
            Stop(Coroutine(state));
        }
    }
}

bool RoutineScheduler::IsReady(detail::RoutineState& state) const {
    using detail::RoutineWait;
    // These two kinds come before the frame check, so they can go on in the frame they were
    // suspended in. The timed and conditional waits below cannot, even with a wait of 0 seconds.
    if (state.wait == RoutineWait::None) {
        return true;
    }
    if (state.wait == RoutineWait::Routine) {
        return !state.awaited || state.awaited->done;
    }
    if (Time::frameCount() <= state.suspendedFrame) {
        return false;
    }
    switch (state.wait) {
        case RoutineWait::NextFrame:
            return true;
        case RoutineWait::ScaledSeconds:
            // With until at 0.3 and the clock at 0.2999999, the sum passes 0.3 and the wait is
            // over.
            return Time::timeAsDouble() + TimeTolerance >= state.until;
        case RoutineWait::RealtimeSeconds:
            return Time::realtimeSinceStartupAsDouble() + TimeTolerance >= state.until;
        case RoutineWait::Until:
            return !state.condition || state.condition();
        default:
            return true;
    }
}

void RoutineScheduler::Tick() {
    ++tickDepth;
    // Routines started during the step wait for the next one.
    const std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<detail::RoutineState> state = routines[i];
        // A routine can be running here if its own code called Tick.
        if (state->done || state->running) {
            continue;
        }
        bool ready = false;
        // A condition that throws leaves the routine suspended, so it is ended here without being
        // resumed.
        if (!Safely("RoutineScheduler: a wait condition", [&] { ready = IsReady(*state); })) {
            Finish(state);
            continue;
        }
        if (ready) {
            Resume(state);
        }
    }
    --tickDepth;
    Compact();
}

void RoutineScheduler::Compact() {
    if (tickDepth > 0) {
        return;
    }
    std::erase_if(routines, [](const auto& state) { return state->done; });
}

std::size_t RoutineScheduler::Count() const {
    return static_cast<std::size_t>(
        std::count_if(routines.begin(), routines.end(), [](const auto& state) { return !state->done; }));
}

void RoutineScheduler::Clear() {
    // Inside Tick the list is being walked: end everything in place and let Compact drop it.
    for (const auto& state : routines) {
        if (state->done) {
            continue;
        }
        state->done = true;
        if (state->owner != nullptr) {
            --state->owner->routineCount;
            state->owner = nullptr;
        }
        // Dropping the waiters keeps them from being resumed.
        state->waiters.clear();
        state->awaited.reset();
        state->condition = nullptr;
        // A running frame is left for Resume to destroy when control comes back to it.
        if (!state->running) {
            std::coroutine_handle<> frame = std::exchange(state->frame, {});
            if (frame) {
                frame.destroy();
            }
        }
    }
    Compact();
}

}  // namespace Engine
