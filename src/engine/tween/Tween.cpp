/*
 * Implements the handle through which callers query, configure and control a tween. A handle holds
 * a ref, and methods resolve it through the manager to the TweenCore that carries the state, so
 * copies of a handle act on the same tween. If the tween is gone, queries return a neutral value,
 * and setters and commands do nothing. Setters return the handle for chaining. Playback commands
 * also need a top-level tween and hold a BusyScope on the manager while the core works.
 */
#include "engine/tween/Tween.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/base/Log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/Tweener.h"
#include "engine/tween/detail/TweenCore.h"

namespace Engine {

using detail::TweenCore;

namespace {

// Turns negative, NaN and infinite input into 0, so a delay, time scale or position that passes
// through here is finite and at least 0.
float NonNegative(float value) {
    return value > 0.0f && std::isfinite(value) ? value : 0.0f;
}

}  // namespace

// Looks the ref up anew on each call and gives null once the tween is gone, so callers must test
// the result. Keep the pointer within one method rather than storing it, since a later call may
// find the tween dead.
template <class Self>
TweenCore* TweenApi<Self>::Core() const {
    return TweenManager::Instance().Resolve(ref);
}

template <class Self>
bool TweenApi<Self>::IsActive() const {
    return Core() != nullptr;
}

// A complete tween counts as not playing, whatever its isPlaying flag says.
template <class Self>
bool TweenApi<Self>::IsPlaying() const {
    TweenCore* core = Core();
    return core != nullptr && core->isPlaying && !core->isComplete;
}

template <class Self>
bool TweenApi<Self>::IsComplete() const {
    TweenCore* core = Core();
    return core != nullptr && core->isComplete;
}

template <class Self>
bool TweenApi<Self>::IsSequence() const {
    TweenCore* core = Core();
    return core != nullptr && core->kind == detail::TweenKind::Sequence;
}

template <class Self>
bool TweenApi<Self>::IsNested() const {
    TweenCore* core = Core();
    return core != nullptr && !core->IsTopLevel();
}

// Reads startupDone, the flag that also closes SetRelative() and SetSpeedBased() to further
// changes.
template <class Self>
bool TweenApi<Self>::IsStarted() const {
    TweenCore* core = Core();
    return core != nullptr && core->startupDone;
}

// Leaves the delay out. A duration of 2 with 3 loops gives 6 when loops are included, and endless
// loops give infinity, which callers must be ready for.
template <class Self>
float TweenApi<Self>::Duration(bool includeLoops) const {
    TweenCore* core = Core();
    if (core == nullptr) {
        return 0.0f;
    }
    if (!includeLoops) {
        return core->duration;
    }
    int loops = core->EffectiveLoops();
    return loops < 0 ? std::numeric_limits<float>::infinity() : core->duration * static_cast<float>(loops);
}

template <class Self>
float TweenApi<Self>::Elapsed(bool includeLoops) const {
    TweenCore* core = Core();
    if (core == nullptr) {
        return 0.0f;
    }
    return includeLoops ? static_cast<float>(core->loopIndex) * core->duration + core->position
                        : core->position;
}

template <class Self>
float TweenApi<Self>::ElapsedPercentage(bool includeLoops) const {
    TweenCore* core = Core();
    if (core == nullptr) {
        return 0.0f;
    }
    float total = Duration(includeLoops);
    // A zero or endless length allows no useful division, so the answer is 1 once complete and 0
    // before. The negated comparison also catches NaN. Otherwise the result is a fraction, not a
    // percentage: 4.5 of 6 gives 0.75.
    if (!(total > 0.0f) || std::isinf(total)) {
        return core->isComplete ? 1.0f : 0.0f;
    }
    return Elapsed(includeLoops) / total;
}

template <class Self>
float TweenApi<Self>::GetDelay() const {
    TweenCore* core = Core();
    return core != nullptr ? core->delay : 0.0f;
}

template <class Self>
int TweenApi<Self>::Loops() const {
    TweenCore* core = Core();
    return core != nullptr ? core->loops : 0;
}

template <class Self>
int TweenApi<Self>::CompletedLoops() const {
    TweenCore* core = Core();
    if (core == nullptr) {
        return 0;
    }
    // loopIndex counts from 0, so completion adds one for the last loop: index 2 on a complete
    // tween gives 3.
    return core->loopIndex + (core->isComplete ? 1 : 0);
}

template <class Self>
LoopType TweenApi<Self>::GetLoopType() const {
    TweenCore* core = Core();
    return core != nullptr ? core->loopType : LoopType::Restart;
}

template <class Self>
Ease TweenApi<Self>::GetEase() const {
    TweenCore* core = Core();
    return core != nullptr ? core->easeType : Ease::Unset;
}

template <class Self>
UpdateType TweenApi<Self>::GetUpdateType() const {
    TweenCore* core = Core();
    return core != nullptr ? core->updateType : UpdateType::Normal;
}

template <class Self>
bool TweenApi<Self>::IsIndependentUpdate() const {
    TweenCore* core = Core();
    return core != nullptr && core->isIndependentUpdate;
}

template <class Self>
bool TweenApi<Self>::IsRelative() const {
    TweenCore* core = Core();
    return core != nullptr && core->isRelative;
}

template <class Self>
bool TweenApi<Self>::IsFrom() const {
    TweenCore* core = Core();
    return core != nullptr && core->isFrom;
}

template <class Self>
bool TweenApi<Self>::IsSpeedBased() const {
    TweenCore* core = Core();
    return core != nullptr && core->isSpeedBased;
}

template <class Self>
bool TweenApi<Self>::GetAutoKill() const {
    TweenCore* core = Core();
    return core != nullptr && core->autoKill;
}

template <class Self>
bool TweenApi<Self>::IsRecyclable() const {
    TweenCore* core = Core();
    return core != nullptr && core->recyclable;
}

template <class Self>
float TweenApi<Self>::GetTimeScale() const {
    TweenCore* core = Core();
    return core != nullptr ? core->timeScale : 0.0f;
}

template <class Self>
TweenId TweenApi<Self>::GetId() const {
    TweenCore* core = Core();
    return core != nullptr ? core->id : TweenId();
}

// Gives a handle for object targets alone. Bare keys and liveness targets yield an empty one and
// can be read through GetTargetKey().
template <class Self>
Handle<Object> TweenApi<Self>::GetTarget() const {
    TweenCore* core = Core();
    return core != nullptr && core->targetKind == detail::TargetKind::Object ? core->targetObject
                                                                             : Handle<Object>();
}

template <class Self>
const void* TweenApi<Self>::GetTargetKey() const {
    TweenCore* core = Core();
    return core != nullptr ? core->targetKey : nullptr;
}

template <class Self>
const void* TweenApi<Self>::GetOwner() const {
    TweenCore* core = Core();
    return core != nullptr ? core->owner : nullptr;
}

template <class Self>
Self TweenApi<Self>::SetOwner(const void* owner) {
    if (TweenCore* core = Core()) {
        core->owner = owner;
    }
    return This();
}

// Takes the manager's overshoot and period as they are now; changing those defaults later does not
// alter the values stored in this tween.
template <class Self>
Self TweenApi<Self>::SetEase(Ease ease) {
    TweenManager& manager = TweenManager::Instance();
    return SetEase(ease, manager.defaultEaseOvershootOrAmplitude, manager.defaultEasePeriod);
}

template <class Self>
Self TweenApi<Self>::SetEase(Ease ease, float overshootOrAmplitude) {
    return SetEase(ease, overshootOrAmplitude, TweenManager::Instance().defaultEasePeriod);
}

template <class Self>
Self TweenApi<Self>::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (TweenCore* core = Core()) {
        int code = static_cast<int>(ease);
        // Tested before any field is written, so an unknown ease leaves the old curve, overshoot
        // and period in place.
        if (!EaseManager::IsValid(code)) {
            Log::Error("Tween::SetEase: unknown ease " + std::to_string(code));
            return This();
        }
        // Unset is replaced before it is stored. A sequence falls back to Linear, so the manager's
        // default ease does not bend its whole timeline on top of the easing of the tweens inside.
        if (ease == Ease::Unset) {
            ease = core->kind == detail::TweenKind::Sequence ? Ease::Linear
                                                             : TweenManager::Instance().defaultEaseType;
        }
        core->easeType = ease;
        core->easeOvershoot = overshootOrAmplitude;
        core->easePeriod = period;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetEase(EaseFunction ease) {
    // An empty function would leave the custom ease with nothing to call, so it selects the
    // default ease instead.
    if (!ease) {
        return SetEase(Ease::Unset);
    }
    if (TweenCore* core = Core()) {
        core->easeType = Ease::InternalCustom;
        core->customEase = std::move(ease);
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetLoops(int loops) {
    if (TweenCore* core = Core()) {
        // Counts below -1 are folded into -1, the endless value, so -5 is stored as -1. Zero is
        // stored as given.
        core->loops = loops < -1 ? -1 : loops;
        // Loop count and delay shape the time a tween takes, so the core is told after either
        // changes, as in SetDelay() and SetAs().
        core->TimingChanged();
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetLoops(int loops, LoopType loopType) {
    if (TweenCore* core = Core()) {
        int code = static_cast<int>(loopType);
        // An enum can carry a number cast from elsewhere; anything outside 0 to 2 becomes Restart.
        core->loopType = code >= 0 && code <= 2 ? loopType : LoopType::Restart;
    }
    return SetLoops(loops);
}

template <class Self>
Self TweenApi<Self>::SetDelay(float delay) {
    if (TweenCore* core = Core()) {
        core->delay = NonNegative(delay);
        core->TimingChanged();
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetAutoKill(bool autoKillOnCompletion) {
    if (TweenCore* core = Core()) {
        core->autoKill = autoKillOnCompletion;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetId(TweenId id) {
    if (TweenCore* core = Core()) {
        core->id = std::move(id);
    }
    return This();
}

// The overloads that store a target write kind, object, liveness and key together, so nothing of
// an earlier target lingers. Here a null or dead handle gives kind None and a null key.
template <class Self>
Self TweenApi<Self>::SetTarget(const Handle<Object>& target) {
    if (TweenCore* core = Core()) {
        Object* object = target.Get();
        core->targetKind = object != nullptr ? detail::TargetKind::Object : detail::TargetKind::None;
        core->targetObject = target;
        core->targetLiveness.reset();
        core->targetKey = object;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetTarget(const Object* target) {
    // Handles give no more access than the address did; they only watch the object's life.
    return SetTarget(Handle<Object>(const_cast<Object*>(target)));
}

// A bare key identifies a target by address but offers no way to watch its life. Pointers to
// Object types belong in the overloads above, which do.
template <class Self>
Self TweenApi<Self>::SetTarget(const void* key) {
    if (TweenCore* core = Core()) {
        core->targetKind = key != nullptr ? detail::TargetKind::Key : detail::TargetKind::None;
        core->targetObject.Reset();
        core->targetLiveness.reset();
        core->targetKey = key;
    }
    return This();
}

// For targets outside the Object system: the weak pointer lets their life be watched without
// prolonging it, and the key identifies them. The kind is Liveness even if the pointer has already
// expired.
template <class Self>
Self TweenApi<Self>::SetTarget(std::weak_ptr<const void> liveness, const void* key) {
    if (TweenCore* core = Core()) {
        core->targetKind = detail::TargetKind::Liveness;
        core->targetObject.Reset();
        core->targetLiveness = std::move(liveness);
        core->targetKey = key;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetRecyclable(bool recyclable) {
    if (TweenCore* core = Core()) {
        core->recyclable = recyclable;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetUpdate(UpdateType updateType, bool isIndependentUpdate) {
    if (TweenCore* core = Core()) {
        int code = static_cast<int>(updateType);
        if (code < 0 || code > 3) {
            Log::Error("Tween::SetUpdate: unknown update type " + std::to_string(code));
            return This();
        }
        core->isIndependentUpdate = isIndependentUpdate;
        if (core->updateType != updateType) {
            TweenManager& manager = TweenManager::Instance();
            // A listed core leaves the manager under its old type and rejoins under the new one,
            // so updateType must change between the two calls. A core with a negative runIndex is
            // not listed and just takes the new type.
            bool listed = core->runIndex >= 0;
            if (listed) {
                manager.Unlisten(core);
            }
            core->updateType = updateType;
            if (listed) {
                manager.Listen(core);
            }
        }
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetUpdate(bool isIndependentUpdate) {
    if (TweenCore* core = Core()) {
        core->isIndependentUpdate = isIndependentUpdate;
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetTimeScale(float timeScale) {
    if (TweenCore* core = Core()) {
        core->timeScale = NonNegative(timeScale);
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetRelative(bool isRelative) {
    if (TweenCore* core = Core()) {
        // Ignored without an error line for sequences, for from tweens and once startup is done.
        if (core->kind == detail::TweenKind::Tweener && !core->startupDone && !core->isFrom) {
            core->isRelative = isRelative;
        }
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::SetSpeedBased(bool isSpeedBased) {
    if (TweenCore* core = Core()) {
        // Has the limits of SetRelative(), except that from tweens are accepted.
        if (core->kind == detail::TweenKind::Tweener && !core->startupDone) {
            core->isSpeedBased = isSpeedBased;
        }
    }
    return This();
}

// Copies settings, target and callbacks from another tween, replacing those set before. Owner,
// duration, progress and the relative and from flags stay as they were. Nothing happens if either
// tween is gone or both are the same.
template <class Self>
Self TweenApi<Self>::SetAs(const Tween& other) {
    TweenCore* core = Core();
    TweenCore* source = TweenManager::Instance().Resolve(other.GetRef());
    if (core == nullptr || source == nullptr || core == source) {
        return This();
    }
    core->easeType = source->easeType;
    // Applies the fallback of SetEase(), because this path assigns the ease directly.
    if (core->kind == detail::TweenKind::Sequence && core->easeType == Ease::Unset) {
        core->easeType = Ease::Linear;
    }
    core->easeOvershoot = source->easeOvershoot;
    core->easePeriod = source->easePeriod;
    core->customEase = source->customEase;
    core->loops = source->loops;
    core->loopType = source->loopType;
    core->delay = source->delay;
    core->timeScale = source->timeScale;
    core->autoKill = source->autoKill;
    core->recyclable = source->recyclable;
    if (core->kind == detail::TweenKind::Tweener && !core->startupDone) {
        core->isSpeedBased = source->isSpeedBased;
    }
    core->id = source->id;
    // These four fields are copied as a set, since the kind tells how the other three are to be
    // read.
    core->targetKind = source->targetKind;
    core->targetObject = source->targetObject;
    core->targetLiveness = source->targetLiveness;
    core->targetKey = source->targetKey;
    core->onStart = source->onStart;
    core->onPlay = source->onPlay;
    core->onPause = source->onPause;
    core->onUpdate = source->onUpdate;
    core->onStepComplete = source->onStepComplete;
    core->onComplete = source->onComplete;
    core->onKill = source->onKill;
    core->TimingChanged();
    // Goes through the setter because a listed core has to change lists along with its update
    // type; a plain assignment would skip that.
    SetUpdate(source->updateType, source->isIndependentUpdate);
    return This();
}

// Generates setters that differ in name and field alone. There is one slot per event, so a later
// call replaces the earlier callback instead of adding a second.
#define PLOM_TWEEN_CALLBACK(Name, field)                             \
    template <class Self>                                            \
    Self TweenApi<Self>::Name(TweenCallback callback) {              \
        if (TweenCore* core = Core()) {                              \
            core->field = detail::MakeCallback(std::move(callback)); \
        }                                                            \
        return This();                                               \
    }

PLOM_TWEEN_CALLBACK(OnStart, onStart)
PLOM_TWEEN_CALLBACK(OnPlay, onPlay)
PLOM_TWEEN_CALLBACK(OnPause, onPause)
PLOM_TWEEN_CALLBACK(OnUpdate, onUpdate)
PLOM_TWEEN_CALLBACK(OnStepComplete, onStepComplete)
PLOM_TWEEN_CALLBACK(OnComplete, onComplete)
PLOM_TWEEN_CALLBACK(OnKill, onKill)

#undef PLOM_TWEEN_CALLBACK

template <class Self>
Self TweenApi<Self>::Pause() {
    TweenCore* core = Core();
    // A nested tween is driven by its sequence, so commands sent to it directly are ignored. The
    // other playback methods repeat this test.
    if (core != nullptr && core->IsTopLevel()) {
        // Declared ahead of the core call, so the scope covers everything that call runs and also
        // ends correctly if an exception leaves the block.
        TweenManager::BusyScope scope(TweenManager::Instance());
        core->Pause();
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::Play() {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        core->Play();
    }
    return This();
}

template <class Self>
Self TweenApi<Self>::TogglePause() {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        // Chooses by the raw flag, not by IsPlaying(), which would also report false for a
        // complete tween.
        if (core->isPlaying) {
            core->Pause();
        } else {
            core->Play();
        }
    }
    return This();
}

template <class Self>
void TweenApi<Self>::Rewind(bool includeDelay) {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        core->Rewind(includeDelay);
    }
}

template <class Self>
void TweenApi<Self>::Restart(bool includeDelay) {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        core->Rewind(includeDelay);
        // Sets the flag directly after the rewind, so a paused tween runs again without going
        // through the core's Play().
        core->isPlaying = true;
    }
}

template <class Self>
void TweenApi<Self>::Complete(bool withCallbacks) {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        core->Complete(withCallbacks);
    }
}

template <class Self>
void TweenApi<Self>::Kill(bool complete) {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager& manager = TweenManager::Instance();
        TweenManager::BusyScope scope(manager);
        // Completion has to come before the kill, and it runs with callbacks. One scope spans both
        // steps.
        if (complete) {
            core->Complete(true);
        }
        manager.KillCore(core, true);
    }
}

template <class Self>
void TweenApi<Self>::Goto(float position, bool andPlay) {
    TweenCore* core = Core();
    if (core != nullptr && core->IsTopLevel()) {
        TweenManager::BusyScope scope(TweenManager::Instance());
        // A negative or non-finite position goes to 0, the start.
        core->Goto(NonNegative(position), andPlay);
    }
}

// The member templates are defined in this source file alone, so other sources link against these
// instantiations. A new handle type built on TweenApi needs its own line here, below the
// definitions and the callback macro.
template class TweenApi<Tween>;
template class TweenApi<Tweener>;
template class TweenApi<Sequence>;

// Checks the kind before converting, so a dead tween or a sequence gives an empty handle instead
// of a Tweener that refers to the wrong kind of core.
Tweener Tween::AsTweener() const {
    TweenCore* core = Core();
    return core != nullptr && core->kind == detail::TweenKind::Tweener ? Tweener(ref) : Tweener();
}

Sequence Tween::AsSequence() const {
    TweenCore* core = Core();
    return core != nullptr && core->kind == detail::TweenKind::Sequence ? Sequence(ref) : Sequence();
}

}  // namespace Engine
