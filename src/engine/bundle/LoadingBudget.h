#pragma once

#include <chrono>

namespace Engine {

// The main thread's share of each frame for loading: publishing what the workers finished and
// turning over finished load tasks. Every loading step charges its time here and stops once the
// frame's share is spent, after at least one item, so a big load spreads over frames instead of
// stalling one. The frame starts it in AsyncOperation::StepAll. Main thread only.
class LoadingBudget {
public:
    using Clock = std::chrono::steady_clock;

    // About a quarter of a 60 Hz frame: loading never crowds out scripts and drawing.
    static constexpr double defaultMilliseconds = 4.0;

    static void SetMilliseconds(double milliseconds) { budget() = ToDuration(milliseconds); }
    static double milliseconds() { return std::chrono::duration<double, std::milli>(budget()).count(); }
    static void BeginFrame() {
        spent() = Clock::duration::zero();
        items() = 0;
    }
    // Spent, counting the open scope so far.
    static bool Exhausted() {
        Clock::duration total = spent();
        if (depth() > 0) {
            total += Clock::now() - openedAt();
        }
        return total >= budget();
    }
    // May one more item be published this frame: always the first, then while time is left.
    static bool Allows() { return items() == 0 || !Exhausted(); }
    // Charged so far in this frame (benchmarks read it after the frame).
    static double spentMilliseconds() { return std::chrono::duration<double, std::milli>(spent()).count(); }
    static void Published() { ++items(); }

    // Charges its lifetime to the frame; nested scopes charge once.
    class Scope {
    public:
        Scope() {
            if (depth()++ == 0) {
                openedAt() = Clock::now();
            }
        }
        ~Scope() {
            if (--depth() == 0) {
                spent() += Clock::now() - openedAt();
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static int& depth() {
        static int value = 0;
        return value;
    }
    static Clock::time_point& openedAt() {
        static Clock::time_point value;
        return value;
    }
    static int& items() {
        static int value = 0;
        return value;
    }
    static Clock::duration ToDuration(double milliseconds) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(milliseconds));
    }
    static Clock::duration& budget() {
        static Clock::duration value = ToDuration(defaultMilliseconds);
        return value;
    }
    static Clock::duration& spent() {
        static Clock::duration value{};
        return value;
    }
};

}  // namespace Engine
