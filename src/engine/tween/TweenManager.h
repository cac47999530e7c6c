#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Delegate.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class Player;

template <class T>
using TweenGetter = std::function<T()>;
template <class T>
using TweenSetter = std::function<void(T)>;
// Getter and setter forms that receive the tween being run (to reach its target, say).
template <class T>
using TweenGetterOf = std::function<T(Tween)>;
template <class T>
using TweenSetterOf = std::function<void(T, Tween)>;

// Owns every tween, makes them and advances them. Attach runs Update at the player's tween phases;
// tests may call it directly. One instance per process, reached through Instance(); Reset() restores a fresh state.
// Main thread only. Stepping allocates nothing: tweens live in stable slots and run lists.
class TweenManager {
public:
    static TweenManager& Instance();
    // Plugs the process-wide manager into the player's frame: normal tweens after the behaviours'
    // Update (and the routines), late tweens after LateUpdate, fixed tweens on each fixed step.
    // Scaled tweens take the frame's deltaTime, independent ones its unscaledDeltaTime; fixed steps
    // use fixedDeltaTime for both.
    static ScopedConnection Attach(Player& player);

    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Settings new tweens start with.
    Ease defaultEaseType = Ease::OutQuad;
    float defaultEaseOvershootOrAmplitude = EaseManager::defaultOvershoot;
    float defaultEasePeriod = 0.0f;
    bool defaultAutoKill = true;
    bool defaultRecyclable = false;
    LoopType defaultLoopType = LoopType::Restart;
    UpdateType defaultUpdateType = UpdateType::Normal;
    bool defaultTimeScaleIndependent = false;
    // Multiplies every tween's time, scaled or independent.
    float timeScale = 1.0f;

    Tweener To(TweenGetter<float> getter, TweenSetter<float> setter, float endValue, float duration);
    Tweener To(TweenGetter<Vector2> getter, TweenSetter<Vector2> setter, Vector2 endValue, float duration);
    Tweener To(TweenGetter<Vector3> getter, TweenSetter<Vector3> setter, Vector3 endValue, float duration);
    Tweener To(TweenGetter<Vector4> getter, TweenSetter<Vector4> setter, Vector4 endValue, float duration);
    Tweener To(TweenGetter<Color> getter, TweenSetter<Color> setter, Color endValue, float duration);
    // Shortest rotation between the two orientations.
    Tweener To(TweenGetter<Quaternion> getter, TweenSetter<Quaternion> setter, Quaternion endValue,
               float duration);
    // Rotation through Euler angles in degrees.
    Tweener To(TweenGetter<Quaternion> getter, TweenSetter<Quaternion> setter, Vector3 endEulerAngles,
               float duration, RotateMode mode);

    Tweener To(TweenGetterOf<float> getter, TweenSetterOf<float> setter, float endValue, float duration);
    Tweener To(TweenGetterOf<Vector2> getter, TweenSetterOf<Vector2> setter, Vector2 endValue,
               float duration);
    Tweener To(TweenGetterOf<Vector3> getter, TweenSetterOf<Vector3> setter, Vector3 endValue,
               float duration);
    Tweener To(TweenGetterOf<Vector4> getter, TweenSetterOf<Vector4> setter, Vector4 endValue,
               float duration);
    Tweener To(TweenGetterOf<Color> getter, TweenSetterOf<Color> setter, Color endValue, float duration);
    Tweener To(TweenGetterOf<Quaternion> getter, TweenSetterOf<Quaternion> setter, Quaternion endValue,
               float duration);
    Tweener To(TweenGetterOf<Quaternion> getter, TweenSetterOf<Quaternion> setter, Vector3 endEulerAngles,
               float duration, RotateMode mode);

    Sequence NewSequence();

    // Advances the tweens of one update type. Scaled tweens take deltaTime, independent ones
    // unscaledDeltaTime; both are multiplied by timeScale. Negative or not-a-number deltas count as 0.
    // Tweens made during the call first move on the next one.
    void Update(float deltaTime, float unscaledDeltaTime, UpdateType updateType = UpdateType::Normal);
    void ManualUpdate(float deltaTime, float unscaledDeltaTime) {
        Update(deltaTime, unscaledDeltaTime, UpdateType::Manual);
    }

    // Global calls name tweens by id or by target (an identity key matches either); nested tweens are
    // left to their sequences. Each returns how many tweens it affected.
    int Kill(const TweenId& targetOrId, bool complete = false);
    int Complete(const TweenId& targetOrId, bool withCallbacks = true);
    int Pause(const TweenId& targetOrId);
    int Play(const TweenId& targetOrId);
    int KillAll(bool complete = false);
    // Kills without callbacks every top-level tween that belongs to the owner or holds a tween that
    // does (the whole sequence goes); returns how many top-level tweens died.
    int KillOwnedBy(const void* owner);
    int CompleteAll(bool withCallbacks = true);
    int PauseAll();
    int PlayAll();
    // Tweens that are not nested, not complete and not paused.
    int TotalPlayingTweens() const;
    // Tweens alive, nested ones included.
    int TotalActiveTweens() const;
    bool IsTweening(const TweenId& targetOrId, bool alsoCheckIfIsPlaying = false) const;
    std::vector<Tween> TweensById(const TweenId& id) const;
    std::vector<Tween> TweensByTarget(const TweenId& target) const;

    // Kills every tween without callbacks, empties the pools and restores the defaults. Refused (throws)
    // while an update or a callback of this manager runs.
    void Reset();

    // For tests of recycling: killed recyclable tweens waiting in the pools.
    std::size_t PooledCount() const;

private:
    friend struct detail::TweenCore;
    template <class>
    friend class TweenApi;
    friend class Tweener;
    friend class Sequence;

    struct Slot {
        std::unique_ptr<detail::TweenCore> core;
        std::uint64_t serial = 0;
    };

    // Defers frees and list compaction until the outermost call that can run callbacks returns.
    class BusyScope {
    public:
        explicit BusyScope(TweenManager& manager) : manager(manager) { ++manager.busy; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TweenManager& manager;
    };

    template <class Core>
    Core* Acquire();
    template <class Core>
    Tweener Register(Core* core);

    detail::TweenCore* Resolve(TweenRef ref) const;
    void Listen(detail::TweenCore* core);
    void Unlisten(detail::TweenCore* core);
    void KillCore(detail::TweenCore* core, bool fireOnKill);
    void Flush();
    static bool Matches(const detail::TweenCore& core, const TweenId& targetOrId);
    template <class Action>
    int ForEachTopLevel(const TweenId* key, Action action);

    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::uint64_t nextSerial = 1;
    std::array<std::vector<detail::TweenCore*>, 4> runLists;
    bool listsDirty = false;
    int busy = 0;
    std::vector<std::unique_ptr<detail::TweenCore>> graveyard;
    // Keyed by each kind's renew function.
    std::unordered_map<void (*)(detail::TweenCore*), std::vector<std::unique_ptr<detail::TweenCore>>> pools;
};

}  // namespace Engine
