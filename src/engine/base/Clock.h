#pragma once

#include <chrono>

namespace Engine {

// Source of real time in seconds, injectable so tests control every clock the engine reads.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now(start) {}
    double Now() const override { return now; }
    void Set(double seconds) { now = seconds; }
    void Advance(double seconds) { now += seconds; }

private:
    double now;
};

}  // namespace Engine
