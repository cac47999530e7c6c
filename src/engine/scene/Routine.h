#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Engine {

class Behaviour;

namespace detail {

enum class RoutineWait { None, NextFrame, ScaledSeconds, RealtimeSeconds, Until, Routine };

// The shared record of one routine: its frame, what it waits for and who waits on it.
struct RoutineState {
    std::coroutine_handle<> frame;
    Behaviour* owner = nullptr;
    std::exception_ptr error;
    RoutineWait wait = RoutineWait::None;
    int suspendedFrame = 0;
    double until = 0.0;
    std::function<bool()> condition;
    std::shared_ptr<RoutineState> awaited;
    std::vector<std::weak_ptr<RoutineState>> waiters;
    bool running = false;
    bool stopRequested = false;
    bool done = false;
};

}  // namespace detail

// A frame routine: a C++ coroutine that the scene resumes once per frame, after Update.
//   Routine Blink() { while (true) { Toggle(); co_await WaitForSeconds(0.5f); } }
//   behaviour->StartCoroutine(Blink());
// A Routine owns its frame until started; dropping an unstarted one frees it. Inside a routine,
// co_await another Routine starts it on the same owner and waits for it to finish. A lambda's
// captures die with the lambda, not with its routine: pass what the routine needs as parameters.
class Routine {
public:
    struct promise_type {
        std::shared_ptr<detail::RoutineState> state = std::make_shared<detail::RoutineState>();

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }

        template <class Awaitable>
        decltype(auto) await_transform(Awaitable&& awaitable) {
            return std::forward<Awaitable>(awaitable);
        }
        struct ChildAwaiter;
        ChildAwaiter await_transform(Routine&& child);
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : frame(std::exchange(other.frame, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool IsValid() const { return static_cast<bool>(frame); }

private:
    friend class RoutineScheduler;
    explicit Routine(std::coroutine_handle<promise_type> frame) : frame(frame) {}
    // Hands the frame over to the scheduler.
    std::coroutine_handle<promise_type> Release() { return std::exchange(frame, {}); }

    std::coroutine_handle<promise_type> frame;
};

// A started routine, for StopCoroutine and for waiting on it. Empty handles are harmless.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<detail::RoutineState> state) : state(std::move(state)) {}

    // True once it returned, threw or was stopped (and for an empty handle).
    bool IsDone() const {
        auto s = state.lock();
        return !s || s->done;
    }
    explicit operator bool() const { return !state.expired(); }
    bool operator==(const Coroutine& other) const {
        return !state.owner_before(other.state) && !other.state.owner_before(state);
    }

    // co_await coroutine: resumes once it is done.
    bool await_ready() const noexcept { return IsDone(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> waiter) const;
    void await_resume() const noexcept {}

private:
    friend class RoutineScheduler;
    std::weak_ptr<detail::RoutineState> state;
};

// Resumes on the next frame's routine step (never in the frame it was awaited).
struct WaitForNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine) const;
    void await_resume() const noexcept {}
};

// Scaled game time (Time::time): never ends while the time scale is 0.
struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float seconds) : seconds(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine) const;
    void await_resume() const noexcept {}
};

// Real time (Time::realtimeSinceStartup), blind to the time scale.
struct WaitForSecondsRealtime {
    float seconds;
    explicit WaitForSecondsRealtime(float seconds) : seconds(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine) const;
    void await_resume() const noexcept {}
};

// No wait when already true; else checked once per frame from the next frame on. A condition
// that throws is logged and stops the routine.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> condition) : condition(std::move(condition)) {}
    bool await_ready() const { return condition && condition(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine);
    void await_resume() const noexcept {}
};

struct WaitWhile {
    std::function<bool()> condition;
    explicit WaitWhile(std::function<bool()> condition) : condition(std::move(condition)) {}
    bool await_ready() const { return !condition || !condition(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> routine);
    void await_resume() const noexcept {}
};

struct Routine::promise_type::ChildAwaiter {
    Coroutine child;
    bool stopped = false;
    bool await_ready() const noexcept { return !stopped && child.IsDone(); }
    void await_suspend(std::coroutine_handle<promise_type> waiter) const { child.await_suspend(waiter); }
    void await_resume() const noexcept {}
};

}  // namespace Engine
