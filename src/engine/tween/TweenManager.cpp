/*
 * Owns the tweens and drives them frame by frame. Acquire puts a new or pooled core into a slot
 * and a run list, the To overloads fill it in, and callers get only a slot and serial that Resolve
 * checks on use. Update steps the run list of one update type, while the bulk calls visit
 * top-level tweens through ForEachTopLevel. Killing happens in two stages: KillCore detaches a
 * core at once and parks it in the graveyard, and Flush frees or pools it once the busy count is
 * back to zero, so code still running on a killed core keeps valid memory.
 */
#include "engine/tween/TweenManager.h"

#include <cmath>
#include <memory>
#include <utility>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/scene/Player.h"
#include "engine/scene/Time.h"
#include "engine/tween/detail/TweenCore.h"
#include "engine/tween/detail/TweenerCore.h"

namespace Engine {

using detail::RotationTweenerCore;
using detail::SequenceCore;
using detail::TweenCore;
using detail::TweenerCore;

namespace {

// Rebuilds a core in place, so its memory is kept while its callbacks and settings are dropped.
// The address of each instantiation also serves as the pool key for that core type. The fresh
// object has to be given the pointer again, or Flush would free it next time instead of pooling
// it.
template <class Core>
void Renew(TweenCore* core) {
    Core* typed = static_cast<Core*>(core);
    std::destroy_at(typed);
    Core* fresh = std::construct_at(typed);
    fresh->renew = &Renew<Core>;
}

float CleanDuration(float duration) {
    return duration > 0.0f && std::isfinite(duration) ? duration : 0.0f;
}

// Codes outside 0 to 3 fall back to the Normal list: 7 gives index 0, so a bad code cannot index
// past the run lists.
std::size_t ListIndex(UpdateType type) {
    int code = static_cast<int>(type);
    return code >= 0 && code < 4 ? static_cast<std::size_t>(code) : 0;
}

}  // namespace

TweenManager& TweenManager::Instance() {
    static TweenManager instance;
    return instance;
}

// Hooks three of the four update types to the player's frame phases. Manual has no hook here, so
// its list does not move with the frame.
ScopedConnection TweenManager::Attach(Player& player) {
    return {player.AddHook(FramePhase::Tweens,
                           [] {
                               Instance().Update(Time::deltaTime(), Time::unscaledDeltaTime(), UpdateType::Normal);
                           }),
            player.AddHook(FramePhase::LateTweens,
                           [] {
                               Instance().Update(Time::deltaTime(), Time::unscaledDeltaTime(), UpdateType::Late);
                           }),
            player.AddHook(FramePhase::FixedUpdate, [] {
                // Both deltas are the fixed step, so an independent tween advances here just like
                // a dependent one.
                Instance().Update(Time::fixedDeltaTime(), Time::fixedDeltaTime(), UpdateType::Fixed);
            })};
}

TweenManager::TweenManager() = default;

// The busy count is raised and not lowered again, so a kill made by a dying capture cannot reach
// zero and start Flush while these containers are being cleared.
TweenManager::~TweenManager() {
    // Cores may hold callbacks whose captures reach back here; drop them while the lists still exist.
    ++busy;
    slots.clear();
    graveyard.clear();
    pools.clear();
}

// Scopes nest, and only the outermost one brings the count to zero and flushes. A kill inside a
// callback therefore leaves the cleanup to the call that started it all.
TweenManager::BusyScope::~BusyScope() {
    if (--manager.busy == 0) {
        manager.Flush();
    }
}

// Takes a pooled core of exactly this type if there is one, else allocates. The slot owns the
// core; the returned pointer is only borrowed and is valid until the tween is killed and flushed.
template <class Core>
Core* TweenManager::Acquire() {
    std::unique_ptr<TweenCore> owned;
    auto pool = pools.find(&Renew<Core>);
    if (pool != pools.end() && !pool->second.empty()) {
        owned = std::move(pool->second.back());
        pool->second.pop_back();
    } else {
        owned = std::make_unique<Core>();
        owned->renew = &Renew<Core>;
    }
    Core* core = static_cast<Core*>(owned.get());
    std::uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    core->slot = slot;
    // A reused slot gets a new serial, which is what tells the new tween from handles to the
    // slot's former one.
    core->serial = nextSerial++;
    slots[slot].core = std::move(owned);
    slots[slot].serial = core->serial;

    // Defaults are copied once, at creation, so changing them later leaves existing tweens alone.
    // Sequences start linear whatever the default ease is.
    core->easeType = core->kind == detail::TweenKind::Sequence ? Ease::Linear : defaultEaseType;
    core->easeOvershoot = defaultEaseOvershootOrAmplitude;
    core->easePeriod = defaultEasePeriod;
    core->autoKill = defaultAutoKill;
    core->recyclable = defaultRecyclable;
    core->loopType = defaultLoopType;
    core->updateType = defaultUpdateType;
    core->isIndependentUpdate = defaultTimeScaleIndependent;
    // Must follow the updateType assignment, since Listen picks the run list from it.
    Listen(core);
    return core;
}

namespace {

// Access is checked before a core is acquired, so a failed call uses up no slot and returns an
// empty handle. The acquire pointer lets this free function create the core through the manager.
template <class T>
Tweener MakeTweener(TweenManager& manager, detail::ValueAccess<T> access, T endValue, float duration,
                    TweenerCore<T>* (*acquire)(TweenManager&)) {
    if (!access.IsValid()) {
        Log::Error("TweenManager::To: the getter or the setter is missing");
        return {};
    }
    TweenerCore<T>* core = acquire(manager);
    core->access = std::move(access);
    core->endValue = endValue;
    core->duration = CleanDuration(duration);
    return Tweener(core->Ref());
}

}  // namespace

// Defines two To overloads for one value type, differing only in which getter and setter pair of
// ValueAccess they fill. The lambdas capture nothing, so they convert to the plain function
// pointer MakeTweener expects.
#define PLOM_TWEEN_TO(Type)                                                                         \
    Tweener TweenManager::To(TweenGetter<Type> getter, TweenSetter<Type> setter, Type endValue,     \
                             float duration) {                                                      \
        detail::ValueAccess<Type> access;                                                           \
        access.getter = std::move(getter);                                                          \
        access.setter = std::move(setter);                                                          \
        return MakeTweener<Type>(*this, std::move(access), endValue, duration,                      \
                                 [](TweenManager& m) { return m.Acquire<TweenerCore<Type>>(); });   \
    }                                                                                               \
    Tweener TweenManager::To(TweenGetterOf<Type> getter, TweenSetterOf<Type> setter, Type endValue, \
                             float duration) {                                                      \
        detail::ValueAccess<Type> access;                                                           \
        access.getterOf = std::move(getter);                                                        \
        access.setterOf = std::move(setter);                                                        \
        return MakeTweener<Type>(*this, std::move(access), endValue, duration,                      \
                                 [](TweenManager& m) { return m.Acquire<TweenerCore<Type>>(); });   \
    }

PLOM_TWEEN_TO(float)
PLOM_TWEEN_TO(Vector2)
PLOM_TWEEN_TO(Vector3)
PLOM_TWEEN_TO(Vector4)
PLOM_TWEEN_TO(Color)

#undef PLOM_TWEEN_TO

namespace {

// Two overloads with the same name let the macro below use one body for both getter and setter
// pairs.
detail::ValueAccess<Quaternion> RotationAccess(TweenGetter<Quaternion> getter, TweenSetter<Quaternion> setter) {
    detail::ValueAccess<Quaternion> access;
    access.getter = std::move(getter);
    access.setter = std::move(setter);
    return access;
}

detail::ValueAccess<Quaternion> RotationAccess(TweenGetterOf<Quaternion> getter, TweenSetterOf<Quaternion> setter) {
    detail::ValueAccess<Quaternion> access;
    access.getterOf = std::move(getter);
    access.setterOf = std::move(setter);
    return access;
}

// The end is either a rotation or Euler angles turned in the given mode.
struct RotationEnd {
    // Read only when useEuler is false; euler and mode count only when it is true. The macro below
    // fills these fields by position, so their order matters.
    Quaternion rotation;
    Vector3 euler;
    RotateMode mode = RotateMode::Fast;
    bool useEuler = false;
};

// Works like MakeTweener, but stores either the end rotation or the Euler angles with their mode,
// and sets useEuler to tell the core which one applies.
Tweener MakeRotation(TweenManager& manager, detail::ValueAccess<Quaternion> access, float duration,
                     RotationTweenerCore* (*acquire)(TweenManager&), const RotationEnd& end) {
    if (!access.IsValid()) {
        Log::Error("TweenManager::To: the getter or the setter is missing");
        return {};
    }
    RotationTweenerCore* core = acquire(manager);
    core->access = std::move(access);
    core->duration = CleanDuration(duration);
    if (end.useEuler) {
        core->useEuler = true;
        core->endEuler = end.euler;
        core->mode = end.mode;
    } else {
        core->endRotation = end.rotation;
    }
    return Tweener(core->Ref());
}

}  // namespace

// The first overload leaves mode and useEuler at their defaults, so the end is taken as a
// rotation. The second passes true for useEuler, and its identity rotation is just a filler.
#define PLOM_TWEEN_ROTATE(Getter, Setter)                                                                      \
    Tweener TweenManager::To(Getter<Quaternion> getter, Setter<Quaternion> setter, Quaternion endValue,          \
                             float duration) {                                                                 \
        return MakeRotation(*this, RotationAccess(std::move(getter), std::move(setter)), duration,             \
                            [](TweenManager& m) { return m.Acquire<RotationTweenerCore>(); }, {endValue, {}}); \
    }                                                                                                          \
    Tweener TweenManager::To(Getter<Quaternion> getter, Setter<Quaternion> setter, Vector3 endEulerAngles,      \
                             float duration, RotateMode mode) {                                                \
        return MakeRotation(*this, RotationAccess(std::move(getter), std::move(setter)), duration,             \
                            [](TweenManager& m) { return m.Acquire<RotationTweenerCore>(); },                  \
                            {Quaternion::identity(), endEulerAngles, mode, true});                             \
    }

PLOM_TWEEN_ROTATE(TweenGetter, TweenSetter)
PLOM_TWEEN_ROTATE(TweenGetterOf, TweenSetterOf)

#undef PLOM_TWEEN_ROTATE

Sequence TweenManager::NewSequence() {
    return Sequence(Acquire<SequenceCore>()->Ref());
}

// Say slot 5 held serial 12, was killed and now holds serial 40: a reference {5, 12} gives
// nullptr. Serial 0 marks a free slot and a default reference, so it is rejected first.
TweenCore* TweenManager::Resolve(TweenRef ref) const {
    if (ref.serial == 0 || ref.slot >= slots.size()) {
        return nullptr;
    }
    const Slot& slot = slots[ref.slot];
    return slot.serial == ref.serial ? slot.core.get() : nullptr;
}

// Remembers the position in the list so that Unlisten can clear the entry without searching.
void TweenManager::Listen(TweenCore* core) {
    auto& list = runLists[ListIndex(core->updateType)];
    core->runIndex = static_cast<std::int32_t>(list.size());
    list.push_back(core);
}

// Leaves a hole instead of erasing, because Update may be walking this list by index. The list is
// found through updateType, so a tween must be unlisted before that field changes, or another
// tween's entry would be cleared.
void TweenManager::Unlisten(TweenCore* core) {
    if (core->runIndex < 0) {
        return;
    }
    runLists[ListIndex(core->updateType)][static_cast<std::size_t>(core->runIndex)] = nullptr;
    core->runIndex = -1;
    listsDirty = true;
    if (busy == 0) {
        Flush();
    }
}

// Detaches a tween and, for a sequence, everything nested in it; children fire OnKill before their
// parent. A second kill of the same core returns at once, which also covers a callback that kills
// its own tween.
void TweenManager::KillCore(TweenCore* core, bool fireOnKill) {
    if (!core->active) {
        return;
    }
    BusyScope scope(*this);
    core->active = false;
    core->isPlaying = false;
    ++core->version;
    Unlisten(core);
    Slot& slot = slots[core->slot];
    // From here on handles resolve to nothing, even inside OnKill. The slot may be taken by a
    // tween made in that callback, while the old core lives on in the graveyard.
    slot.serial = 0;
    graveyard.push_back(std::move(slot.core));
    freeSlots.push_back(core->slot);
    if (core->kind == detail::TweenKind::Sequence) {
        for (const SequenceCore::Child& child : static_cast<SequenceCore*>(core)->children) {
            if (child.tween != nullptr) {
                KillCore(child.tween, fireOnKill);
            }
        }
    }
    // The local copy keeps the callback alive while it runs. Exceptions are logged here so that
    // one bad callback does not stop the remaining kills.
    if (fireOnKill && core->onKill) {
        // Fire() reports the tween as changed, which no longer matters here.
        detail::CallbackPtr callback = core->onKill;
        try {
            (*callback)();
        } catch (const std::exception& error) {
            Log::Exception(std::string("Tween::OnKill: ") + error.what());
        } catch (...) {
            Log::Exception("Tween::OnKill: unknown exception");
        }
    }
}

// Must run only when nothing is stepping or iterating, since it moves list entries and frees
// cores.
void TweenManager::Flush() {
    if (listsDirty) {
        for (auto& list : runLists) {
            // Closes the holes while keeping the run order: [A, null, C] becomes [A, C], and C's
            // runIndex goes from 2 to 1.
            std::size_t kept = 0;
            for (TweenCore* core : list) {
                if (core != nullptr) {
                    core->runIndex = static_cast<std::int32_t>(kept);
                    list[kept++] = core;
                }
            }
            list.resize(kept);
        }
        listsDirty = false;
    }
    if (graveyard.empty()) {
        return;
    }
    // Freed captures may run destructors that reach the manager again.
    std::vector<std::unique_ptr<TweenCore>> dead;
    // Works on a local list, so tweens killed by the destructors below land in the emptied
    // graveyard and do not disturb this loop. The raised busy count keeps Flush from being entered
    // again.
    dead.swap(graveyard);
    ++busy;
    for (auto& owned : dead) {
        // Recyclable cores are rebuilt before pooling, so their captures are released now and not
        // at the next use. The others are freed by the clear below.
        if (owned->recyclable && owned->renew != nullptr) {
            auto renew = owned->renew;
            renew(owned.get());
            pools[renew].push_back(std::move(owned));
        }
    }
    dead.clear();
    --busy;
    // Hands the vector's capacity back for the next kills. If destructors killed more tweens,
    // those stay in the graveyard until the next Flush.
    if (graveyard.empty()) {
        graveyard.swap(dead);
    }
}

// Advances the tweens of one update type. The manager's timeScale applies to both deltas, so
// independent tweens follow it too: a delta of 0.02 at timeScale 0.5 and a tween scale of 2 steps
// by 0.02.
void TweenManager::Update(float deltaTime, float unscaledDeltaTime, UpdateType updateType) {
    BusyScope scope(*this);
    float scaled = deltaTime > 0.0f ? deltaTime * timeScale : 0.0f;
    float unscaled = unscaledDeltaTime > 0.0f ? unscaledDeltaTime * timeScale : 0.0f;
    // Written as a negation so that it catches NaN as well as the negative result of a negative
    // timeScale.
    if (!(scaled >= 0.0f)) {
        scaled = 0.0f;
    }
    if (!(unscaled >= 0.0f)) {
        unscaled = 0.0f;
    }
    auto& list = runLists[ListIndex(updateType)];
    // The count is fixed up front, so tweens created by callbacks during this pass wait for the
    // next one. Indexing, unlike iterators, also survives the list growing.
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Tweens live apart on the heap; asking for one a few places ahead hides most of the wait.
        if (i + 4 < count && list[i + 4] != nullptr) {
            __builtin_prefetch(list[i + 4]);
            __builtin_prefetch(reinterpret_cast<const char*>(list[i + 4]) + detail::TweenerHotOffset);
        }
        // An entry is null when its tween was killed earlier in this pass. Paused tweens keep
        // their place in the list and are skipped.
        TweenCore* core = list[i];
        if (core == nullptr || !core->isPlaying) {
            continue;
        }
        core->Step((core->isIndependentUpdate ? unscaled : scaled) * core->timeScale);
    }
}

// An empty key must match nothing; otherwise it would equal the empty id of every tween without
// one. An identity key matches by id or by target, any other key by id only.
bool TweenManager::Matches(const TweenCore& core, const TweenId& targetOrId) {
    if (targetOrId.IsEmpty()) {
        return false;
    }
    if (core.id == targetOrId) {
        return true;
    }
    const void* identity = targetOrId.AsIdentity();
    return identity != nullptr && core.targetKey == identity;
}

// Runs the action on the matching top-level tweens, or on all of them for a null key, and returns
// how often it gave true. References are gathered first because actions can run callbacks that
// create tweens and reallocate the slots, or kill tweens still waiting, which Resolve then skips.
template <class Action>
int TweenManager::ForEachTopLevel(const TweenId* key, Action action) {
    BusyScope scope(*this);
    std::vector<TweenRef> chosen;
    for (const Slot& slot : slots) {
        const TweenCore* core = slot.core.get();
        if (core != nullptr && core->active && core->IsTopLevel() &&
            (key == nullptr || Matches(*core, *key))) {
            chosen.push_back(core->Ref());
        }
    }
    int count = 0;
    for (TweenRef ref : chosen) {
        if (TweenCore* core = Resolve(ref)) {
            count += action(*core) ? 1 : 0;
        }
    }
    return count;
}

int TweenManager::Kill(const TweenId& targetOrId, bool complete) {
    return ForEachTopLevel(&targetOrId, [&](TweenCore& core) {
        // Completing may already kill the tween. The scope held by ForEachTopLevel keeps the
        // core's memory, and KillCore then returns without effect.
        if (complete) {
            core.Complete(true);
        }
        KillCore(&core, true);
        return true;
    });
}

int TweenManager::Complete(const TweenId& targetOrId, bool withCallbacks) {
    return ForEachTopLevel(&targetOrId, [&](TweenCore& core) {
        // Read before the call, so tweens that were already complete are not counted.
        bool was = core.isComplete;
        core.Complete(withCallbacks);
        return !was;
    });
}

int TweenManager::Pause(const TweenId& targetOrId) {
    return ForEachTopLevel(&targetOrId, [](TweenCore& core) {
        bool was = core.isPlaying;
        core.Pause();
        return was;
    });
}

int TweenManager::Play(const TweenId& targetOrId) {
    return ForEachTopLevel(&targetOrId, [](TweenCore& core) {
        bool was = core.isPlaying;
        core.Play();
        // Counts only real changes from paused to playing; a tween that Play leaves paused adds
        // nothing.
        return !was && core.isPlaying;
    });
}

int TweenManager::KillAll(bool complete) {
    return ForEachTopLevel(nullptr, [&](TweenCore& core) {
        if (complete) {
            core.Complete(true);
        }
        KillCore(&core, true);
        return true;
    });
}

namespace {

// Searches nested sequences to any depth, so one owned child is enough for the whole sequence to
// count as held.
bool HoldsOwned(const TweenCore& core, const void* owner) {
    if (core.owner == owner) {
        return true;
    }
    if (core.kind == detail::TweenKind::Sequence) {
        for (const SequenceCore::Child& child : static_cast<const SequenceCore&>(core).children) {
            if (child.tween != nullptr && HoldsOwned(*child.tween, owner)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Kills the whole top-level tween even when only a nested one belongs to the owner, and fires no
// OnKill callbacks. A null owner is refused because it would match tweens that have no owner.
int TweenManager::KillOwnedBy(const void* owner) {
    if (owner == nullptr) {
        return 0;
    }
    return ForEachTopLevel(nullptr, [&](TweenCore& core) {
        if (!HoldsOwned(core, owner)) {
            return false;
        }
        KillCore(&core, false);
        return true;
    });
}

int TweenManager::CompleteAll(bool withCallbacks) {
    return ForEachTopLevel(nullptr, [&](TweenCore& core) {
        bool was = core.isComplete;
        core.Complete(withCallbacks);
        return !was;
    });
}

int TweenManager::PauseAll() {
    return ForEachTopLevel(nullptr, [](TweenCore& core) {
        bool was = core.isPlaying;
        core.Pause();
        return was;
    });
}

int TweenManager::PlayAll() {
    return ForEachTopLevel(nullptr, [](TweenCore& core) {
        bool was = core.isPlaying;
        core.Play();
        return !was && core.isPlaying;
    });
}

// A sequence counts as one here, whereas TotalActiveTweens also counts what it holds: a playing
// sequence with three tweens gives 1 here and 4 there.
int TweenManager::TotalPlayingTweens() const {
    int count = 0;
    for (const Slot& slot : slots) {
        const TweenCore* core = slot.core.get();
        if (core != nullptr && core->active && core->IsTopLevel() && core->isPlaying && !core->isComplete) {
            ++count;
        }
    }
    return count;
}

int TweenManager::TotalActiveTweens() const {
    int count = 0;
    for (const Slot& slot : slots) {
        count += slot.core != nullptr && slot.core->active ? 1 : 0;
    }
    return count;
}

// Looks at top-level tweens only, so a key carried just by a nested tween gives false. Completed
// tweens that are still alive do not count either.
bool TweenManager::IsTweening(const TweenId& targetOrId, bool alsoCheckIfIsPlaying) const {
    for (const Slot& slot : slots) {
        const TweenCore* core = slot.core.get();
        if (core != nullptr && core->active && core->IsTopLevel() && !core->isComplete &&
            Matches(*core, targetOrId) && (!alsoCheckIfIsPlaying || core->isPlaying)) {
            return true;
        }
    }
    return false;
}

// Unlike IsTweening, this includes nested and completed tweens. Results come in slot order, which
// need not be creation order because slots are reused.
std::vector<Tween> TweenManager::TweensById(const TweenId& id) const {
    std::vector<Tween> found;
    for (const Slot& slot : slots) {
        const TweenCore* core = slot.core.get();
        if (core != nullptr && core->active && !id.IsEmpty() && core->id == id) {
            found.emplace_back(core->Ref());
        }
    }
    return found;
}

// Matches the target key alone, not the id. A key that is not an identity, or a null one, finds
// nothing.
std::vector<Tween> TweenManager::TweensByTarget(const TweenId& target) const {
    std::vector<Tween> found;
    const void* identity = target.AsIdentity();
    for (const Slot& slot : slots) {
        const TweenCore* core = slot.core.get();
        if (core != nullptr && core->active && identity != nullptr && core->targetKey == identity) {
            found.emplace_back(core->Ref());
        }
    }
    return found;
}

// Drops every tween without firing OnKill. It refuses to run from inside a callback or an update,
// where cores are still in use.
void TweenManager::Reset() {
    if (busy > 0) {
        throw Exception("TweenManager::Reset: called while tweens are running");
    }
    ++busy;
    std::vector<Slot> oldSlots;
    // With the slots moved out first, destructors of captures that use old handles resolve them to
    // nothing. The run lists are emptied before the cores die because they hold plain pointers to
    // them. The serial counter is not reset, so handles from before cannot match tweens made
    // later.
    oldSlots.swap(slots);
    for (auto& list : runLists) {
        list.clear();
    }
    freeSlots.clear();
    listsDirty = false;
    oldSlots.clear();
    graveyard.clear();
    pools.clear();
    --busy;
    defaultEaseType = Ease::OutQuad;
    defaultEaseOvershootOrAmplitude = EaseManager::defaultOvershoot;
    defaultEasePeriod = 0.0f;
    defaultAutoKill = true;
    defaultRecyclable = false;
    defaultLoopType = LoopType::Restart;
    defaultUpdateType = UpdateType::Normal;
    defaultTimeScaleIndependent = false;
    timeScale = 1.0f;
}

// Adds up the pools of all core types. Killed cores still in the graveyard are not included.
std::size_t TweenManager::PooledCount() const {
    std::size_t count = 0;
    for (const auto& [key, pool] : pools) {
        count += pool.size();
    }
    return count;
}

}  // namespace Engine
