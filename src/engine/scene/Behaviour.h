#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Routine.h"

namespace Engine {

// A component that can be switched on and off and receives the life cycle callbacks:
// Awake once when its object first becomes active; OnEnable/OnDisable each time it becomes active
// and enabled or stops being so; Start once before its first Update; Update, LateUpdate and
// FixedUpdate while active and enabled (in the order behaviours were enabled); OnDestroy once when
// destroyed after having woken. A callback that throws is logged and the frame goes on.
// Main thread only.
class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool enabled() const { return enabledSelf; }
    void SetEnabled(bool value);
    // OnEnable has run and OnDisable has not (enabled, on an object active in the hierarchy).
    bool isActiveAndEnabled() const;

    // Refused with an error line (returning an empty Coroutine) when the object is inactive.
    // Routines stop when the object is deactivated or the behaviour destroyed; disabling the
    // behaviour alone leaves them running.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& coroutine);
    void StopAllCoroutines();

    // Method-name handlers for SendMessage and host messages; a second handler for a name
    // replaces the first. Not copied by Instantiate (they usually capture this): add them in Awake.
    void AddMessageHandler(std::string method, std::function<void(const std::string&)> handler);
    bool ReceiveMessage(const std::string& method, const std::string& argument) override;

protected:
    // Copies `enabled` only; the copy has not woken, started or run any routine.
    Behaviour(const Behaviour& other);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationFocus(bool focused) { (void)focused; }
    virtual void OnApplicationQuit() {}

    void OnDestroyObject() override;

private:
    friend class GameObject;
    friend class Scene;
    friend class RoutineScheduler;

    // Brings the callbacks in line with enabled and the object's activity.
    void Refresh();

    bool enabledSelf = true;
    bool awoken = false;
    bool started = false;
    bool live = false;  // OnEnable ran and OnDisable has not
    int updateIndex = -1;
    int startIndex = -1;
    int routineCount = 0;
    std::map<std::string, std::function<void(const std::string&)>, std::less<>> messageHandlers;
};

}  // namespace Engine
