/*
 * Turns each co_await inside a routine into a record the scheduler can poll. The await_suspend
 * methods write the kind of wait, the current frame and a deadline or condition into the routine's
 * shared state, and control returns to whoever resumed it. Awaiting a Routine first starts it on
 * the same owner, then waits on its handle.
 */
#include "engine/scene/Routine.h"

#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"

namespace Engine {
namespace {

detail::RoutineState& StateOf(std::coroutine_handle<Routine::promise_type> routine) {
    return *routine.promise().state;
}

void WaitFor(std::coroutine_handle<Routine::promise_type> routine, detail::RoutineWait wait, double until = 0.0) {
    detail::RoutineState& state = StateOf(routine);
    state.wait = wait;
    state.suspendedFrame = Time::frameCount();
    state.until = until;
}

}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        // A handle does not free its frame by itself, so the one held so far is destroyed before
        // it is replaced.
        if (frame) {
            frame.destroy();
        }
        frame = std::exchange(other.frame, {});
    }
    return *this;
}

Routine::~Routine() {
    if (frame) {
        frame.destroy();
    }
}

Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    if (state->owner == nullptr || state->stopRequested) {
        // Stopped while running: suspend so the scheduler can end it.
        return ChildAwaiter{{}, true};
    }
    return ChildAwaiter{Scene::Active().routines().Start(state->owner, std::move(child)), false};
}

void Coroutine::await_suspend(std::coroutine_handle<Routine::promise_type> waiter) const {
    auto& waiting = waiter.promise().state;
    auto awaited = state.lock();
    if (!awaited || awaited->done) {
        // With nothing left to wait for, the routine is ready at the next check.
        WaitFor(waiter, detail::RoutineWait::None);
        return;
    }
    WaitFor(waiter, detail::RoutineWait::Routine);
    // The waiter holds the awaited state strongly and is held weakly in return, so the two never
    // keep each other alive.
    waiting->awaited = awaited;
    awaited->waiters.push_back(waiting);
}

void WaitForNextFrame::await_suspend(std::coroutine_handle<Routine::promise_type> routine) const {
    WaitFor(routine, detail::RoutineWait::NextFrame);
}

void WaitForSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> routine) const {
    WaitFor(routine, detail::RoutineWait::ScaledSeconds, Time::timeAsDouble() + seconds);
}

void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<Routine::promise_type> routine) const {
    WaitFor(routine, detail::RoutineWait::RealtimeSeconds, Time::realtimeSinceStartupAsDouble() + seconds);
}

void WaitUntil::await_suspend(std::coroutine_handle<Routine::promise_type> routine) {
    // An empty condition also gets here and is treated as met from the next frame on.
    WaitFor(routine, detail::RoutineWait::Until);
    StateOf(routine).condition = std::move(condition);
}

void WaitWhile::await_suspend(std::coroutine_handle<Routine::promise_type> routine) {
    WaitFor(routine, detail::RoutineWait::Until);
    StateOf(routine).condition = [condition = std::move(condition)] { return !condition(); };
}

}  // namespace Engine
