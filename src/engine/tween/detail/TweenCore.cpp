/*
 * Moves tweens and sequences through time. Update spends the delay, starts the tween and steps
 * inside the loop, or hands a total time to GotoTotal, which splits it into loop and position for
 * MoveTo. MoveTo stores the new state, applies it and then fires callbacks. A sequence applies its
 * state by sending its children through GotoNested, which leads back to GotoTotal, so nesting
 * simply recurses. User code may run at many of these points, so callers compare version and
 * active afterwards and stop if either changed.
 */
#include "engine/tween/detail/TweenCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Safely.h"
#include "engine/tween/TweenManager.h"

namespace Engine::detail {
namespace {

void LogFailure(const char* place, const char* what) {
    Log::Exception(std::string(place) + ": " + what);
}

}  // namespace

TweenCore::TweenCore(TweenKind kind) : kind(kind) {}

TweenCore::~TweenCore() = default;

bool TweenCore::TargetAlive() const {
    switch (targetKind) {
        case TargetKind::Object:
            return targetObject.Get() != nullptr;
        case TargetKind::Liveness:
            return !targetLiveness.expired();
        case TargetKind::None:
        case TargetKind::Key:
            break;
    }
    return true;
}

int TweenCore::EffectiveLoops() const {
    if (loops < 0) {
        return parent != nullptr ? 1 : -1;
    }
    return loops == 0 ? 1 : loops;
}

// A delay of 0.5 with three loops of 2 gives 6.5. The tween's own timeScale plays no part.
float TweenCore::FullDuration() const {
    int count = EffectiveLoops();
    if (count < 0) {
        return std::numeric_limits<float>::infinity();
    }
    return delay + duration * static_cast<float>(count);
}

// The custom function is not called for a zero duration; such a tween counts as finished. Without
// a function the progress is linear.
float TweenCore::CustomProgress(float time) const {
    if (!customEase) {
        return EaseManager::Evaluate(Ease::Linear, time, duration);
    }
    return duration > 0.0f ? customEase(time, duration, easeOvershoot, easePeriod) : 1.0f;
}

// Goes from the innermost holder outwards, because each sequence sums the lengths of its direct
// children.
void TweenCore::TimingChanged() {
    for (SequenceCore* holder = parent; holder != nullptr; holder = holder->parent) {
        holder->RecomputeDuration();
    }
}

bool TweenCore::Fire(const CallbackPtr& callback, const char* place) {
    if (!callback) {
        return active;
    }
    // Taken just before the call, so false reports only what this callback did, not earlier
    // changes.
    std::uint32_t startVersion = version;
    CallbackPtr keep = callback;
    Safely(place, [&keep] { (*keep)(); }, true);
    return active && version == startVersion;
}

// A nested tween is only marked, because its sequence still points to it and may be looping over
// its children right now.
void TweenCore::Die() {
    if (IsTopLevel()) {
        TweenManager::Instance().KillCore(this, true);
    } else {
        failed = true;
    }
}

bool TweenCore::DoStartup() {
    // Set before any user code runs, so a getter or onStart that re-enters this tween cannot start
    // it twice.
    startupDone = true;
    if (targetKind != TargetKind::None && !TargetAlive()) {
        Die();
        return false;
    }
    try {
        if (!Startup()) {
            Die();
            return false;
        }
    } catch (const DestroyedObjectException&) {
        Die();
        return false;
    } catch (const std::exception& error) {
        LogFailure("Tween::Startup: the getter failed", error.what());
        Die();
        return false;
    }
    // Startup can change the duration, for instance when a speed is turned into one, so the
    // enclosing sequences must be measured again before stepping goes on.
    TimingChanged();
    return Fire(onStart, "Tween::OnStart");
}

void TweenCore::ApplyAt(int previousLoop, float previousPosition, bool fire) {
    if (failed) {
        return;
    }
    if (targetKind != TargetKind::None && !TargetAlive()) {
        Die();
        return;
    }
    try {
        ApplyValue(previousLoop, previousPosition, fire);
    } catch (...) {
        ApplyFailed();
    }
}

void TweenCore::ApplyFailed() {
    try {
        // Rethrows the current exception to sort it by type, so this may only be called from
        // inside a catch block.
        throw;
    } catch (const DestroyedObjectException&) {
        Die();
    } catch (const std::exception& error) {
        LogFailure("Tween::Update: the setter failed", error.what());
        Die();
    } catch (...) {
        LogFailure("Tween::Update: the setter failed", "unknown exception");
        Die();
    }
}

void TweenCore::Update(float deltaTime) {
    if (!playedOnce) {
        playedOnce = true;
        if (!Fire(onPlay, "Tween::OnPlay")) {
            return;
        }
    }
    if (!delayComplete) {
        elapsedDelay += deltaTime;
        if (elapsedDelay < delay) {
            return;
        }
        // Time beyond the delay is carried into the first loop: with a delay of 1, 0.9 elapsed and
        // a step of 0.3, the tween starts 0.2 in.
        deltaTime = elapsedDelay - delay;
        elapsedDelay = delay;
        delayComplete = true;
    }
    if (!startupDone && !DoStartup()) {
        return;
    }
    if (isComplete) {
        return;
    }
    // The common step: still inside the current loop.
    float next = position + deltaTime;
    if (next < duration) {
        int previousLoop = loopIndex;
        float previousPosition = position;
        position = next;
        // The setter can kill or move the tween too, and onUpdate is then skipped.
        std::uint32_t startVersion = version;
        ApplyAt(previousLoop, previousPosition, true);
        if (active && version == startVersion) {
            Fire(onUpdate, "Tween::OnUpdate");
        }
        return;
    }
    // With duration 2, loop 3 and next at 2.5, the total is 8.5, which GotoTotal splits into loop
    // 4 at 0.5.
    GotoTotal(static_cast<double>(loopIndex) * duration + next, true);
}

void TweenCore::GotoTotal(double time, bool fire) {
    int count = EffectiveLoops();
    // Written as a negation so that not-a-number also becomes 0.
    if (!(time > 0.0)) {
        time = 0.0;
    }
    int newLoop;
    float newPosition;
    bool complete;
    if (duration <= 0.0f) {
        // All loops run in no time; one step completion stands for them.
        newLoop = count < 0 ? loopIndex : count - 1;
        newPosition = 0.0f;
        complete = true;
        MoveTo(newLoop, newPosition, complete, fire, isComplete ? 0 : 1);
        return;
    }
    // The end belongs to the last loop, not to a new one: three loops of 2 at time 6 give loop 2
    // at position 2.
    if (count >= 0 && time >= static_cast<double>(duration) * count) {
        newLoop = count - 1;
        newPosition = duration;
        complete = true;
    } else {
        double loop = std::floor(time / duration);
        // Keeps the cast in range and leaves room for the increment below.
        loop = std::min(loop, static_cast<double>(INT_MAX - 1));
        newLoop = static_cast<int>(loop);
        newPosition = static_cast<float>(time - loop * duration);
        // Narrowing to float can round the remainder up to the full duration, which then counts as
        // the start of the next loop.
        if (newPosition >= duration) {
            newPosition = 0.0f;
            ++newLoop;
        }
        complete = false;
    }
    // Going from loop 0 into loop 2 passes two loop ends, and completing adds one more. Moving
    // backwards gives none.
    int steps = std::max(0, newLoop - loopIndex) + (complete && !isComplete ? 1 : 0);
    MoveTo(newLoop, newPosition, complete, fire, steps);
}

void TweenCore::MoveTo(int newLoop, float newPosition, bool complete, bool fire, int stepCompletes) {
    int previousLoop = loopIndex;
    float previousPosition = position;
    bool wasComplete = isComplete;
    // The state must be stored before ApplyAt, since ApplyValue reads loopIndex and position and
    // gets only the old values as arguments.
    loopIndex = newLoop;
    position = newPosition;
    isComplete = complete;
    std::uint32_t startVersion = version;
    ApplyAt(previousLoop, previousPosition, fire);
    if (!active || version != startVersion) {
        return;
    }
    if (fire) {
        if (!Fire(onUpdate, "Tween::OnUpdate")) {
            return;
        }
        for (int i = 0; i < stepCompletes; ++i) {
            if (!Fire(onStepComplete, "Tween::OnStepComplete")) {
                return;
            }
        }
    }
    // Only the change into completion counts, so moving to the end again does not fire onComplete
    // twice.
    if (complete && !wasComplete) {
        Completed(fire);
    }
}

void TweenCore::Completed(bool fire) {
    if (fire && !Fire(onComplete, "Tween::OnComplete")) {
        return;
    }
    // A nested tween stays alive and complete, because its sequence may rewind and replay it.
    if (!IsTopLevel()) {
        return;
    }
    if (autoKill) {
        TweenManager::Instance().KillCore(this, true);
    } else if (isPlaying) {
        isPlaying = false;
        if (fire) {
            Fire(onPause, "Tween::OnPause");
        }
    }
}

void TweenCore::GotoNested(float time, bool fire) {
    float inner = time - delay;
    if (inner < 0.0f) {
        // Inside the delay a started tween goes back to its start, but one that never started is
        // left alone, so its start values are not read early.
        if (startupDone && (loopIndex != 0 || position != 0.0f || isComplete)) {
            MoveTo(0, 0.0f, false, fire, 0);
        }
        return;
    }
    if (!startupDone && !DoStartup()) {
        return;
    }
    if (time >= FullDuration()) {
        // The end exactly: delay plus loops do not subtract back to the loops' length in floats.
        GotoTotal(static_cast<double>(duration) * EffectiveLoops(), fire);
        return;
    }
    GotoTotal(inner, fire);
}

void TweenCore::RewindNested() {
    MoveTo(0, 0.0f, false, false, 0);
}

void TweenCore::Pause() {
    if (!isPlaying) {
        return;
    }
    isPlaying = false;
    Fire(onPause, "Tween::OnPause");
}

void TweenCore::Play() {
    if (isPlaying || isComplete) {
        return;
    }
    isPlaying = true;
    // Keeps the first Update from firing onPlay a second time.
    playedOnce = true;
    Fire(onPlay, "Tween::OnPlay");
}

void TweenCore::Rewind(bool includeDelay) {
    // Tells a step that is running one of this tween's callbacks to stop instead of finishing with
    // outdated values.
    ++version;
    if (startupDone) {
        RewindNested();
    }
    loopIndex = 0;
    position = 0.0f;
    isComplete = false;
    if (includeDelay) {
        elapsedDelay = 0.0f;
        delayComplete = false;
    }
    isPlaying = false;
}

void TweenCore::Complete(bool withCallbacks) {
    if (!active || isComplete) {
        return;
    }
    std::uint32_t startVersion = ++version;
    if (!delayComplete) {
        delayComplete = true;
        elapsedDelay = delay;
    }
    if (!startupDone && !DoStartup()) {
        return;
    }
    if (!active || version != startVersion) {
        return;
    }
    int count = EffectiveLoops();
    // An endless tween completes at the end of its current loop. Skipped loops are not counted:
    // onStepComplete fires once at most.
    MoveTo(count < 0 ? loopIndex : count - 1, duration, true, withCallbacks, withCallbacks ? 1 : 0);
}

void TweenCore::Goto(float time, bool andPlay) {
    std::uint32_t startVersion = ++version;
    if (!delayComplete) {
        delayComplete = true;
        elapsedDelay = delay;
    }
    if (!startupDone && !DoStartup()) {
        return;
    }
    if (!active || version != startVersion) {
        return;
    }
    GotoTotal(time, true);
    // A callback that controlled the tween during the move has the last word, and a completed
    // tween keeps the state Completed gave it.
    if (active && version == startVersion && !isComplete) {
        isPlaying = andPlay;
    }
}

// ---- sequences

SequenceCore::SequenceCore() : TweenCore(TweenKind::Sequence) {
    // The base default would bend the timeline of the whole sequence.
    easeType = Ease::Linear;
}

SequenceCore::~SequenceCore() = default;

bool SequenceCore::Add(float start, TweenCore* tween, CallbackPtr callback, const char* method) {
    // Inserting could reallocate or shift the children while Segment holds a reference to one.
    if (applying) {
        Log::Error(std::string(method) + ": cannot add while the sequence is stepping");
        return false;
    }
    if (isComplete) {
        Log::Error(std::string(method) + ": the sequence has completed");
        return false;
    }
    if (tween != nullptr) {
        // Must come before RecomputeDuration: with a parent, an endless tween counts as one loop,
        // otherwise the sequence would become infinitely long.
        tween->parent = this;
    }
    // Finds the place after equal starts: adding 1 to starts 0, 1, 1, 2 inserts at index 3.
    auto at = std::upper_bound(children.begin(), children.end(), start,
                               [](float value, const Child& child) { return value < child.start; });
    children.insert(at, Child{tween, std::move(callback), start});
    lastInsert = start;
    RecomputeDuration();
    return true;
}

// Every start moves by the same amount, so the children stay sorted.
void SequenceCore::Shift(float amount) {
    for (Child& child : children) {
        child.start += amount;
    }
    minDuration += amount;
    RecomputeDuration();
}

// A child starting at 1 and lasting 2 beats a minDuration of 2.5 and gives 3. Callbacks have no
// length but still extend the end to their start.
void SequenceCore::RecomputeDuration() {
    float end = minDuration;
    for (const Child& child : children) {
        float childEnd = child.start + (child.tween != nullptr ? child.tween->FullDuration() : 0.0f);
        end = std::max(end, childEnd);
    }
    duration = end;
    TimingChanged();
}

void SequenceCore::RewindChildren() {
    // Last to first, so where several tweens drive the same value, the earliest one writes its
    // start value last.
    for (std::size_t i = children.size(); i-- > 0;) {
        TweenCore* tween = children[i].tween;
        if (tween != nullptr && tween->startupDone && !tween->failed) {
            tween->RewindNested();
        }
    }
    // Below zero, so that callbacks placed at time 0 count as not yet passed.
    lastTime = -1.0f;
}

void SequenceCore::RewindNested() {
    RewindChildren();
    loopIndex = 0;
    position = 0.0f;
    isComplete = false;
}

void SequenceCore::ApplyValue(int previousLoop, float, bool fire) {
    struct Applying {
        SequenceCore& sequence;
        bool was;
        explicit Applying(SequenceCore& s) : sequence(s), was(s.applying) { s.applying = true; }
        ~Applying() { sequence.applying = was; }
    } guard(*this);
    std::uint32_t startVersion = version;
    int targetLoop = loopIndex;
    float targetPosition = position;
    if (targetLoop == previousLoop) {
        Segment(targetLoop, targetPosition, fire);
        return;
    }
    if (targetLoop < previousLoop) {
        // Back across loops: rewind, then replay to the target without callbacks.
        for (int loop = 0; loop <= targetLoop; ++loop) {
            if (loop == 0 || loopType != LoopType::Yoyo) {
                RewindChildren();
            }
            Segment(loop, loop == targetLoop ? targetPosition : duration, false);
        }
        return;
    }
    // Finishes the old loop, runs those between in full and then enters the target loop, so no
    // child or callback is skipped on a long step.
    Segment(previousLoop, duration, fire);
    for (int loop = previousLoop + 1; loop <= targetLoop; ++loop) {
        if (Changed(startVersion)) {
            return;
        }
        // A yoyo loop begins where the previous one ended, so its children must keep their state.
        if (loopType != LoopType::Yoyo) {
            RewindChildren();
        }
        Segment(loop, loop == targetLoop ? targetPosition : duration, fire);
    }
}

// Converts loop time to local time and moves the children from lastTime to it. In an odd yoyo loop
// of duration 4, a position of 1 means local time 3.
void SequenceCore::Segment(int loop, float to, bool fire) {
    bool backwards = loopType == LoopType::Yoyo && (loop & 1) != 0;
    float local = backwards ? duration - to : to;
    float b = local;
    // The end is left uneased so it is reached exactly, and the clamp holds back eases that
    // overshoot.
    if (duration > 0.0f && easeType != Ease::Linear && local < duration) {
        b = std::clamp(duration * EasedProgress(local), 0.0f, duration);
    }
    float a = lastTime;
    // Stored before children run, so a callback that rewinds the sequence does not have its reset
    // overwritten.
    lastTime = b;
    std::uint32_t startVersion = version;
    if (b >= a) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child& child = children[i];
            if (child.start > b) {
                break;
            }
            if (child.tween == nullptr) {
                // Forwards, a callback fires when its start is after a and up to b: one at 2 fires
                // on the step 1.5 to 2, but not on 2 to 2.5.
                if (fire && child.start > a) {
                    CallbackPtr callback = child.callback;
                    Fire(callback, "Callback");
                    if (Changed(startVersion)) {
                        return;
                    }
                }
                continue;
            }
            TweenCore* tween = child.tween;
            if (tween->failed) {
                continue;
            }
            // Compared as the sequence's length was summed, so reaching it reaches the child's end.
            float end = child.start + tween->FullDuration();
            // A child already past its end is skipped only if it really completed; otherwise it is
            // still driven there.
            if (a >= end && tween->isComplete) {
                continue;
            }
            tween->GotoNested(b >= end ? tween->FullDuration() : b - child.start, fire);
            if (Changed(startVersion)) {
                return;
            }
        }
        return;
    }
    // Backwards, later children are undone first, leaving the earliest one's value in place where
    // they overlap.
    for (std::size_t i = children.size(); i-- > 0;) {
        Child& child = children[i];
        if (child.start > a) {
            continue;
        }
        if (child.tween == nullptr) {
            // Mirrors the forward rule by including b and leaving out a, so a callback at 2 fires
            // on 2.5 to 2 and not again on 2 to 1.5.
            if (fire && child.start >= b && child.start < a) {
                CallbackPtr callback = child.callback;
                Fire(callback, "Callback");
                if (Changed(startVersion)) {
                    return;
                }
            }
            continue;
        }
        TweenCore* tween = child.tween;
        if (tween->failed || !tween->startupDone) {
            continue;
        }
        // Time is still at or beyond this child's end: for a child from 1 to 3, going 5 to 4
        // changes nothing, while 4 to 2 sends it to its time 1.
        if (b >= child.start + tween->FullDuration()) {
            continue;
        }
        tween->GotoNested(b - child.start, fire);
        if (Changed(startVersion)) {
            return;
        }
    }
}

}  // namespace Engine::detail
