/*
 * Turns changes to the enabled flag and to the object's activity into life cycle callbacks.
 * Refresh compares the wanted state with `live` and, where they differ, updates the scene's live
 * and pending-start lists before it calls out. SetEnabled runs it after changing the flag,
 * GameObject after attaching a component or changing activity. Destruction closes the cycle in
 * OnDestroyObject, and the destructor only clears what is still registered with the scene.
 */
#include "engine/scene/Behaviour.h"

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/base/Safely.h"

namespace Engine {

Behaviour::Behaviour() = default;

Behaviour::Behaviour(const Behaviour& other) : Component(other), enabledSelf(other.enabledSelf) {}

Behaviour::~Behaviour() {
    // Freed without DestroyImmediate (a dropped orphan object): leave no dangling entries.
    Scene& scene = Scene::Active();
    scene.RemoveLive(this);
    scene.RemovePendingStart(this);
    if (routineCount > 0) {
        scene.routines().StopAll(this);
    }
}

void Behaviour::SetEnabled(bool value) {
    if (enabledSelf == value) {
        return;
    }
    enabledSelf = value;
    Refresh();
}

bool Behaviour::isActiveAndEnabled() const { return live; }

void Behaviour::Refresh() {
    if (IsDestroyed() || gameObject() == nullptr) {
        return;
    }
    Scene& scene = Scene::Active();
    const bool objectActive = gameObject()->activeInHierarchy() && !IsBeingDestroyed();
    // Awake depends on the object alone, so a disabled behaviour on an active object wakes but
    // gets no OnEnable. The flag is set first so that an Awake which calls SetEnabled, and so
    // re-enters Refresh, does not wake twice.
    if (objectActive && !awoken) {
        awoken = true;
        Safely("Behaviour::Awake", [this] { Awake(); });
    }
    // Awake may have changed anything; read the state again.
    const bool want = enabledSelf && !IsDestroyed() && !IsBeingDestroyed() && gameObject() != nullptr &&
                      gameObject()->activeInHierarchy();
    // State and lists change before the callback. If OnEnable calls SetEnabled(false), the nested
    // Refresh finds `live` true and runs OnDisable.
    if (want && !live) {
        live = true;
        scene.AddLive(this);
        // A behaviour disabled before its Start left the pending list with `started` still false,
        // so enabling it again queues it again.
        if (!started) {
            scene.AddPendingStart(this);
        }
        Safely("Behaviour::OnEnable", [this] { OnEnable(); });
    } else if (!want && live) {
        live = false;
        scene.RemoveLive(this);
        scene.RemovePendingStart(this);
        Safely("Behaviour::OnDisable", [this] { OnDisable(); });
    }
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
    if (IsDestroyed() || IsBeingDestroyed() || gameObject() == nullptr || !gameObject()->activeInHierarchy()) {
        Log::Error("Behaviour::StartCoroutine: cannot start a routine on inactive object \"" +
                   (gameObject() != nullptr ? gameObject()->name : name) + "\"");
        return {};
    }
    if (!routine.IsValid()) {
        Log::Error("Behaviour::StartCoroutine: empty routine on \"" + gameObject()->name + "\"");
        return {};
    }
    return Scene::Active().routines().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(const Coroutine& coroutine) { Scene::Active().routines().Stop(coroutine); }

void Behaviour::StopAllCoroutines() {
    if (routineCount > 0) {
        Scene::Active().routines().StopAll(this);
    }
}

void Behaviour::AddMessageHandler(std::string method, std::function<void(const std::string&)> handler) {
    messageHandlers[std::move(method)] = std::move(handler);
}

bool Behaviour::ReceiveMessage(const std::string& method, const std::string& argument) {
    auto it = messageHandlers.find(method);
    // A name registered with an empty function counts as having no handler.
    if (it == messageHandlers.end() || !it->second) {
        return false;
    }
    auto handler = it->second;  // the handler may replace itself
    Safely("Behaviour::ReceiveMessage", [&] { handler(argument); });
    return true;
}

void Behaviour::OnDestroyObject() {
    Scene& scene = Scene::Active();
    if (live) {
        live = false;
        scene.RemoveLive(this);
        Safely("Behaviour::OnDisable", [this] { OnDisable(); });
    }
    scene.RemovePendingStart(this);
    StopAllCoroutines();
    if (awoken) {
        Safely("Behaviour::OnDestroy", [this] { OnDestroy(); });
    }
    StopAllCoroutines();
    // Comes last because it may take the component out of its object's list, where the callbacks
    // above still find it.
    Component::OnDestroyObject();
}

}  // namespace Engine
