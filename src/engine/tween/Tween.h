#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/Object.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenId.h"

namespace Engine {

// Codes shared with scripts; they never change.
enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };
// Normal runs after the behaviours' Update, Late after LateUpdate, Fixed on each fixed step, Manual only
// through TweenManager::ManualUpdate.
enum class UpdateType : int { Normal = 0, Late = 1, Fixed = 2, Manual = 3 };
// Euler rotation tweens: Fast takes the shortest way on each axis (never more than 360 degrees),
// FastBeyond360 turns through the full difference (720 turns twice).
enum class RotateMode : int { Fast = 0, FastBeyond360 = 1 };

using TweenCallback = std::function<void()>;

class Tween;
class Tweener;
class Sequence;
class TweenManager;

namespace detail {
struct TweenCore;
}

// Names one tween in the tween manager: a slot and the serial the slot had when the tween was made.
// Serials never repeat, so a reference to a killed or recycled tween resolves to nothing.
struct TweenRef {
    std::uint32_t slot = 0;
    std::uint64_t serial = 0;
    bool operator==(const TweenRef&) const = default;
};

// What every tween handle offers: chainable settings, control and state. Settings return the handle
// itself, so `t.SetEase(...).SetLoops(...).OnComplete(...)` chains. A handle to a killed tween stays
// safe: settings and control do nothing, queries give defaults. Main thread only.
template <class Self>
class TweenApi {
public:
    TweenApi() = default;
    explicit TweenApi(TweenRef ref) : ref(ref) {}

    // The tween exists (it was neither killed nor recycled).
    bool IsActive() const;
    explicit operator bool() const { return IsActive(); }
    bool IsPlaying() const;
    bool IsComplete() const;
    bool IsSequence() const;
    // Nested tweens are driven by their sequence; control calls on them do nothing.
    bool IsNested() const;
    // The start values were captured (the tween has run past its delay at least once).
    bool IsStarted() const;
    // With includeLoops, endless loops give infinity.
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    float ElapsedPercentage(bool includeLoops = true) const;
    float GetDelay() const;
    int Loops() const;
    int CompletedLoops() const;
    LoopType GetLoopType() const;
    Ease GetEase() const;
    UpdateType GetUpdateType() const;
    bool IsIndependentUpdate() const;
    bool IsRelative() const;
    bool IsFrom() const;
    bool IsSpeedBased() const;
    bool GetAutoKill() const;
    bool IsRecyclable() const;
    float GetTimeScale() const;
    TweenId GetId() const;
    // The target as an engine object (empty when it is none, not an object or destroyed).
    Handle<Object> GetTarget() const;
    const void* GetTargetKey() const;
    const void* GetOwner() const;
    TweenRef GetRef() const { return ref; }

    // Unset takes the default ease (tweeners) or linear time (sequences).
    Self SetEase(Ease ease);
    Self SetEase(Ease ease, float overshootOrAmplitude);
    Self SetEase(Ease ease, float overshootOrAmplitude, float period);
    Self SetEase(EaseFunction ease);
    // loops: -1 endless, 0 and 1 both play once. A change to a nested tween's timing re-times the
    // sequences holding it.
    Self SetLoops(int loops);
    Self SetLoops(int loops, LoopType loopType);
    // Once the delay has passed a new one waits for the next Rewind or Restart.
    Self SetDelay(float delay);
    Self SetAutoKill(bool autoKillOnCompletion = true);
    Self SetId(TweenId id);
    // Targets are weak: once an object target is destroyed (or a liveness token expires), the tween is
    // killed at its next step without touching it. A bare key only names the tween for global calls.
    Self SetTarget(const Handle<Object>& target);
    // An engine object given by address is watched like a handle (it must be owned by MakeObject).
    Self SetTarget(const Object* target);
    Self SetTarget(const void* key);
    Self SetTarget(std::weak_ptr<const void> liveness, const void* key);
    // Who the tween belongs to (a script state, say), for TweenManager::KillOwnedBy; no other effect.
    Self SetOwner(const void* owner);
    // Killed tweens return to a pool and their memory serves the next tween of the same kind.
    Self SetRecyclable(bool recyclable = true);
    Self SetUpdate(UpdateType updateType, bool isIndependentUpdate = false);
    Self SetUpdate(bool isIndependentUpdate);
    Self SetTimeScale(float timeScale);
    Self SetRelative(bool isRelative = true);
    // Tweeners: the duration is read as a speed (units, or degrees, per second) when the tween starts.
    // Ignored inside sequences, whose timing must be known when the tween is added.
    Self SetSpeedBased(bool isSpeedBased = true);
    // Copies ease, loops, delay, time scale, auto-kill, recycling, speed-based, update type, id, target
    // and callbacks from another tween.
    Self SetAs(const Tween& other);

    // Callbacks; one of each kind, a later one replaces the earlier. A callback that throws is logged
    // and the tween goes on. OnStart: first run after the delay. OnPlay: each change from paused to
    // playing, and the first update. OnPause: each change to paused, and completion without auto-kill.
    // OnUpdate: every step that applied a value. OnStepComplete: each finished loop. OnKill: whenever
    // the tween dies, also when its target was destroyed.
    Self OnStart(TweenCallback callback);
    Self OnPlay(TweenCallback callback);
    Self OnPause(TweenCallback callback);
    Self OnUpdate(TweenCallback callback);
    Self OnStepComplete(TweenCallback callback);
    Self OnComplete(TweenCallback callback);
    Self OnKill(TweenCallback callback);

    Self Pause();
    Self Play();
    Self TogglePause();
    // Back to the start (start values kept), paused; with includeDelay the delay runs again.
    void Rewind(bool includeDelay = true);
    void Restart(bool includeDelay = true);
    // Straight to the end; endless loops end at the end of the current loop.
    void Complete(bool withCallbacks = true);
    void Kill(bool complete = false);
    // To a time after the delay (loops included); past the end completes the tween.
    void Goto(float position, bool andPlay = false);

    template <class Other>
    bool operator==(const TweenApi<Other>& other) const {
        return ref == other.GetRef();
    }

protected:
    detail::TweenCore* Core() const;
    Self& This() { return static_cast<Self&>(*this); }

    TweenRef ref;
};

// A handle to any tween.
class Tween : public TweenApi<Tween> {
public:
    Tween() = default;
    explicit Tween(TweenRef ref) : TweenApi(ref) {}
    template <class Other>
    Tween(const TweenApi<Other>& other) : TweenApi(other.GetRef()) {}

    // Empty handles when the tween is not of that kind.
    Tweener AsTweener() const;
    Sequence AsSequence() const;
};

extern template class TweenApi<Tween>;

}  // namespace Engine
