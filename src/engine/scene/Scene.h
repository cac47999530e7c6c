#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/RoutineScheduler.h"

namespace Engine {

class Behaviour;
class GameObject;
class Object;

// The one scene: owns the root objects, keeps the behaviours to call each frame in the order they
// were enabled, and the frame routines. The player drives it; tests reset it. Main thread only.
class Scene {
public:
    static Scene& Active();
    // Destroys every object at once (OnDisable, OnDestroy) and drops queued routines.
    static void Reset();

    std::size_t rootCount() const { return roots.size(); }
    GameObject* GetRoot(std::size_t index) const;
    std::vector<GameObject*> GetRootGameObjects() const;
    RoutineScheduler& routines() { return scheduler; }
    std::size_t liveBehaviourCount() const;

    // Frame steps, called by the player in its order.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunRoutines() { scheduler.Tick(); }
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    void SendApplicationQuit();
    // Frees what was destroyed since the last call. Destroyed objects stay allocated until then,
    // so a callback that destroys its own object returns into valid memory. The player calls it
    // at the very end of each frame.
    void ReleaseDestroyed();
    std::size_t destroyedAwaitingRelease() const { return buried.size(); }

    Scene() = default;
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;

    void AddRoot(std::shared_ptr<GameObject> object);
    void Bury(std::shared_ptr<Object> object);
    std::shared_ptr<GameObject> RemoveRoot(const GameObject* object);
    std::size_t RootIndex(const GameObject* object) const;
    void Clear();

    void AddLive(Behaviour* behaviour);
    void RemoveLive(Behaviour* behaviour);
    void AddPendingStart(Behaviour* behaviour);
    void RemovePendingStart(Behaviour* behaviour);
    void MarkStarted(Behaviour* behaviour);
    template <class Call>
    void ForEachLive(Call call, bool startedOnly = true);
    void Compact();

    std::vector<std::shared_ptr<GameObject>> roots;
    // Slots of disabled behaviours are emptied and removed once no pass is running.
    std::vector<Behaviour*> live;
    // Whether each live behaviour has started, beside the pointers: reading the flag from the
    // behaviour itself costs a second cache miss per call.
    std::vector<unsigned char> liveStarted;
    std::vector<Behaviour*> pendingStart;
    std::vector<std::shared_ptr<Object>> buried;
    std::size_t liveHoles = 0;
    std::size_t startHoles = 0;
    int passDepth = 0;
    RoutineScheduler scheduler;
};

}  // namespace Engine
