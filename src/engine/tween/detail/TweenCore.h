#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/Object.h"
#include "engine/tween/Tween.h"

namespace Engine::detail {

enum class TweenKind : std::uint8_t { Tweener, Sequence };
// Kinds after Key can die; a step checks them.
enum class TargetKind : std::uint8_t { None, Key, Object, Liveness };

struct SequenceCore;

using CallbackPtr = std::shared_ptr<const TweenCallback>;

inline CallbackPtr MakeCallback(TweenCallback callback) {
    return callback ? std::make_shared<const TweenCallback>(std::move(callback)) : nullptr;
}

// The state behind a tween handle, owned by the manager's slots. Time inside a tween is a loop index
// and a position in [0, duration] within that loop; the delay runs before loop 0.
struct TweenCore {
    explicit TweenCore(TweenKind kind);
    virtual ~TweenCore();
    TweenCore(const TweenCore&) = delete;
    TweenCore& operator=(const TweenCore&) = delete;

    // Read on every step: kept together at the front so a step touches few cache lines.
    bool active = true;
    bool isPlaying = true;
    bool isComplete = false;
    bool startupDone = false;
    bool delayComplete = false;
    bool playedOnce = false;
    // A nested tween whose target died or whose setter failed: the sequence skips it from then on.
    bool failed = false;
    bool isIndependentUpdate = false;
    TargetKind targetKind = TargetKind::None;
    const TweenKind kind;
    LoopType loopType = LoopType::Restart;
    Ease easeType = Ease::OutQuad;
    float easeOvershoot = EaseManager::defaultOvershoot;
    float easePeriod = 0.0f;
    float timeScale = 1.0f;
    float duration = 0.0f;
    float position = 0.0f;
    int loopIndex = 0;
    // Bumped by every control call, so a step notices when one of its callbacks changed the tween.
    std::uint32_t version = 0;
    // Shared so a callback that replaces itself, or kills its tween, keeps running on a live copy.
    CallbackPtr onUpdate;
    SequenceCore* parent = nullptr;

    std::uint32_t slot = 0;
    std::uint64_t serial = 0;
    std::int32_t runIndex = -1;
    int loops = 1;
    float delay = 0.0f;
    float elapsedDelay = 0.0f;
    bool autoKill = true;
    bool recyclable = false;
    bool isRelative = false;
    bool isFrom = false;
    bool isSpeedBased = false;
    // The speed was turned into a duration when the tween started.
    bool speedApplied = false;
    UpdateType updateType = UpdateType::Normal;
    EaseFunction customEase;
    TweenId id;
    Handle<Object> targetObject;
    std::weak_ptr<const void> targetLiveness;
    const void* targetKey = nullptr;
    const void* owner = nullptr;
    CallbackPtr onStart;
    CallbackPtr onPlay;
    CallbackPtr onPause;
    CallbackPtr onStepComplete;
    CallbackPtr onComplete;
    CallbackPtr onKill;
    // Rebuilds the core in place for reuse; also names its pool.
    void (*renew)(TweenCore*) = nullptr;

    // Captures start values (and a speed-based duration); false when the value cannot be read.
    virtual bool Startup() = 0;
    // Applies the state at (loopIndex, position), coming from (previousLoop, previousPosition).
    virtual void ApplyValue(int previousLoop, float previousPosition, bool fire) = 0;
    // Brings a started nested tween back to its start without callbacks.
    virtual void RewindNested();
    virtual void MakeFrom(bool) {}
    virtual void SetSnapping(bool) {}

    TweenRef Ref() const { return {slot, serial}; }
    bool IsTopLevel() const { return parent == nullptr; }
    bool TargetAlive() const;
    // Loop count used for timing: endless inside a sequence plays once.
    int EffectiveLoops() const;
    // Delay plus every loop; endless top-level tweens give infinity.
    float FullDuration() const;
    float EasedProgress(float time) const {
        // The default ease and linear time are most tweens; they skip the call.
        if (easeType == Ease::OutQuad && duration > 0.0f) {
            float t = time / duration;
            return t * (2.0f - t);
        }
        if (easeType == Ease::Linear && duration > 0.0f) {
            return time / duration;
        }
        if (easeType == Ease::InternalCustom) {
            return CustomProgress(time);
        }
        return EaseManager::Evaluate(easeType, time, duration, easeOvershoot, easePeriod);
    }
    float CustomProgress(float time) const;
    // Eased progress at (loopIndex, position): yoyo loops run backwards.
    float Progress() const {
        bool backwards = loopType == LoopType::Yoyo && (loopIndex & 1) != 0;
        if (duration <= 0.0f) {
            // Done at once; only a rewind shows it unfinished, back at its start.
            return isComplete && !backwards ? 1.0f : 0.0f;
        }
        return EasedProgress(backwards ? duration - position : position);
    }
    bool HasStarted() const { return startupDone || elapsedDelay > 0.0f || position > 0.0f || loopIndex > 0; }
    void TimingChanged();

    // Runs a callback; a throw is logged under `place`. False when the callback killed or moved the
    // tween.
    bool Fire(const CallbackPtr& callback, const char* place);
    // A step of a top-level tween by an already scaled delta. The common case, a running tweener
    // inside its current loop, stays inline; everything else goes to Update.
    void Step(float deltaTime) {
        float next = position + deltaTime;
        if (next < duration && playedOnce && startupDone && !isComplete && kind == TweenKind::Tweener) {
            if (targetKind > TargetKind::Key && !TargetAlive()) {
                Die();
                return;
            }
            int previousLoop = loopIndex;
            float previousPosition = position;
            position = next;
            try {
                ApplyValue(previousLoop, previousPosition, true);
            } catch (...) {
                ApplyFailed();
                return;
            }
            if (onUpdate) {
                Fire(onUpdate, "Tween::OnUpdate");
            }
            return;
        }
        Update(deltaTime);
    }
    void Update(float deltaTime);
    // Handles the exception in flight from a setter.
    void ApplyFailed();
    bool DoStartup();
    // To a time after the delay, loops included, applying values; negative means the start.
    void GotoTotal(double time, bool fire);
    void MoveTo(int newLoop, float newPosition, bool complete, bool fire, int stepCompletes);
    // Nested: to a time since the tween's start in its sequence, delay included.
    void GotoNested(float time, bool fire);
    void ApplyAt(int previousLoop, float previousPosition, bool fire);
    void Die();
    void Completed(bool fire);

    void Pause();
    void Play();
    void Rewind(bool includeDelay);
    void Complete(bool withCallbacks);
    void Goto(float time, bool andPlay);
};

struct SequenceCore final : TweenCore {
    SequenceCore();
    ~SequenceCore() override;

    struct Child {
        TweenCore* tween = nullptr;  // owned by the manager; null for callbacks
        CallbackPtr callback;
        float start = 0.0f;
    };

    // Sorted by start time; equal starts keep the order they were added in.
    std::vector<Child> children;
    float lastInsert = 0.0f;
    // End of the appended intervals; the duration is never shorter.
    float minDuration = 0.0f;
    // Set while the children are being stepped; additions then are refused.
    bool applying = false;
    // Eased local time last applied; below zero before the first step of a loop.
    float lastTime = -1.0f;

    bool Startup() override { return true; }
    void ApplyValue(int previousLoop, float previousPosition, bool fire) override;
    void RewindNested() override;

    bool Add(float start, TweenCore* tween, CallbackPtr callback, const char* method);
    void Shift(float amount);
    void RecomputeDuration();
    void Segment(int loop, float to, bool fire);
    void RewindChildren();
    bool Changed(std::uint32_t startVersion) const { return !active || version != startVersion; }
};

}  // namespace Engine::detail
