/*
 * Advances frame time and fixed-step time from the deltas passed in by the player. A frame starts
 * with BeginFrame; BeginFixedStep is then called until it returns false, with one fixed step run
 * after each true. While a step runs, inFixedStep makes deltaTime and timeAsDouble report fixed
 * values, and EndFixedSteps clears it. Totals are kept as doubles and narrowed to float at the
 * interface.
 */
#include "engine/scene/Time.h"

#include <algorithm>
#include <string>

#include "engine/base/Log.h"

namespace Engine {
namespace {

struct TimeState {
    double delta = 0.0;
    double unscaledDelta = 0.0;
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double fixedDelta = 0.02;
    double maximumDelta = 1.0 / 3.0;
    double scale = 1.0;
    int frame = 0;
    bool inFixedStep = false;
    std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    // Must stay below clock, whose initialiser has to run first.
    double startup = clock->Now();
};

TimeState& State() {
    static TimeState state;
    return state;
}

// Fixed steps are due when fixed time is behind frame time, within float noise.
constexpr double StepTolerance = 1e-9;

}  // namespace

float Time::deltaTime() {
    const TimeState& s = State();
    return static_cast<float>(s.inFixedStep ? s.fixedDelta : s.delta);
}

float Time::unscaledDeltaTime() {
    const TimeState& s = State();
    return static_cast<float>(s.inFixedStep ? s.fixedDelta : s.unscaledDelta);
}

double Time::timeAsDouble() {
    const TimeState& s = State();
    return s.inFixedStep ? s.fixedTime : s.time;
}

double Time::unscaledTimeAsDouble() { return State().unscaledTime; }

float Time::fixedTime() { return static_cast<float>(State().fixedTime); }

float Time::fixedDeltaTime() { return static_cast<float>(State().fixedDelta); }

void Time::SetFixedDeltaTime(float seconds) {
    // Written as a negation so that NaN is refused too.
    if (!(seconds > 0.0f)) {
        Log::Error("Time::SetFixedDeltaTime: not a positive step " + std::to_string(seconds));
        return;
    }
    State().fixedDelta = seconds;
}

float Time::maximumDeltaTime() { return static_cast<float>(State().maximumDelta); }

void Time::SetMaximumDeltaTime(float seconds) {
    if (!(seconds > 0.0f)) {
        Log::Error("Time::SetMaximumDeltaTime: not a positive step " + std::to_string(seconds));
        return;
    }
    State().maximumDelta = seconds;
}

float Time::timeScale() { return static_cast<float>(State().scale); }

void Time::SetTimeScale(float scale) {
    // Zero is allowed and pauses: frame time stands still, so no new fixed steps fall due.
    if (!(scale >= 0.0f)) {
        Log::Error("Time::SetTimeScale: negative scale " + std::to_string(scale));
        return;
    }
    State().scale = scale;
}

double Time::realtimeSinceStartupAsDouble() {
    const TimeState& s = State();
    return s.clock->Now() - s.startup;
}

int Time::frameCount() { return State().frame; }

bool Time::inFixedTimeStep() { return State().inFixedStep; }

void Time::SetClock(std::shared_ptr<Clock> clock) {
    if (!clock) {
        clock = std::make_shared<SteadyClock>();
    }
    TimeState& s = State();
    s.clock = std::move(clock);
    // Clocks may count from different origins, so start-up is read again from the new one.
    s.startup = s.clock->Now();
}

const Clock& Time::clock() { return *State().clock; }

void Time::Reset() { State() = TimeState{}; }

void Time::BeginFrame(double unscaledDelta) {
    TimeState& s = State();
    s.inFixedStep = false;
    // The limit applies before the scale: 0.5 s with a limit of 0.25 and a scale of 2 gives an
    // unscaled 0.25 and a scaled 0.5. Negative input counts as 0.
    s.unscaledDelta = std::clamp(unscaledDelta, 0.0, s.maximumDelta);
    s.delta = s.unscaledDelta * s.scale;
    s.time += s.delta;
    s.unscaledTime += s.unscaledDelta;
    ++s.frame;
}

bool Time::BeginFixedStep() {
    TimeState& s = State();
    // With frame time at 0.05 and a step of 0.02, steps run at 0.02 and 0.04; 0.06 is past frame
    // time, so the remaining 0.01 carries over to the next frame.
    if (s.fixedTime + s.fixedDelta <= s.time + StepTolerance) {
        s.fixedTime += s.fixedDelta;
        s.inFixedStep = true;
        return true;
    }
    s.inFixedStep = false;
    return false;
}

void Time::EndFixedSteps() { State().inFixedStep = false; }

}  // namespace Engine
