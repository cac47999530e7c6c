/*
 * Owns the root objects and calls behaviours in passes over flat lists. A behaviour stores its own
 * slot in each list, so removal just empties the slot and counts a hole, and indices stay valid
 * during a pass. passDepth tells whether a pass is running; Compact closes the holes only when it
 * is zero. Destroyed objects go to buried and are freed by ReleaseDestroyed, apart from the passes
 * that may still be executing their code.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/base/Safely.h"

namespace Engine {

Scene& Scene::Active() {
    static Scene scene;
    return scene;
}

void Scene::Reset() { Active().Clear(); }

Scene::~Scene() { Clear(); }

void Scene::Clear() {
    // Tear-down may create or destroy more objects; repeat until nothing is left.
    while (!roots.empty()) {
        // Copied because destroying a root can change roots, and to keep each object alive through
        // its own tear-down.
        std::vector<std::shared_ptr<GameObject>> batch = roots;
        for (const auto& root : batch) {
            Object::DestroyImmediate(root.get());
        }
        std::erase_if(roots, [](const auto& root) { return root->IsDestroyed(); });
    }
    scheduler.Clear();
    for (Behaviour*& behaviour : live) {
        if (behaviour != nullptr) {
            // Resetting the index makes a later RemoveLive return early instead of writing to a
            // slot that is gone.
            behaviour->updateIndex = -1;
            behaviour = nullptr;
            ++liveHoles;
        }
    }
    for (Behaviour*& behaviour : pendingStart) {
        if (behaviour != nullptr) {
            behaviour->startIndex = -1;
            behaviour = nullptr;
            ++startHoles;
        }
    }
    // Called from inside a pass (a game restarting itself): the pass is still walking these lists
    // and the code of destroyed objects is still running, so both wait for the pass to end.
    if (passDepth > 0 || scheduler.ticking()) {
        return;
    }
    Compact();
    pendingStart.clear();
    startHoles = 0;
    ReleaseDestroyed();
}

GameObject* Scene::GetRoot(std::size_t index) const { return index < roots.size() ? roots[index].get() : nullptr; }

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots.size());
    for (const auto& root : roots) {
        out.push_back(root.get());
    }
    return out;
}

std::size_t Scene::liveBehaviourCount() const { return live.size() - liveHoles; }

void Scene::AddRoot(std::shared_ptr<GameObject> object) { roots.push_back(std::move(object)); }

void Scene::Bury(std::shared_ptr<Object> object) {
    if (object) {
        buried.push_back(std::move(object));
    }
}

void Scene::ReleaseDestroyed() {
    // Freeing may run destructors that bury more; loop until empty.
    while (!buried.empty()) {
        // The batch is freed at the end of each turn, so anything its destructors bury lands in
        // the emptied list and not in the one being destroyed.
        std::vector<std::shared_ptr<Object>> batch;
        batch.swap(buried);
    }
}

// Hands ownership to the caller, or returns null if the object is not a root. The other roots keep
// their order.
std::shared_ptr<GameObject> Scene::RemoveRoot(const GameObject* object) {
    std::size_t index = RootIndex(object);
    if (index == roots.size()) {
        return nullptr;
    }
    std::shared_ptr<GameObject> removed = std::move(roots[index]);
    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

std::size_t Scene::RootIndex(const GameObject* object) const {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (roots[i].get() == object) {
            return i;
        }
    }
    // The size stands for not found.
    return roots.size();
}

void Scene::AddLive(Behaviour* behaviour) {
    // An index of 0 or more means already listed, so adding twice has no effect.
    if (behaviour->updateIndex >= 0) {
        return;
    }
    behaviour->updateIndex = static_cast<int>(live.size());
    live.push_back(behaviour);
    liveStarted.push_back(behaviour->started ? 1 : 0);
}

void Scene::MarkStarted(Behaviour* behaviour) {
    behaviour->started = true;
    // The flag is held twice; the copy beside the pointer must follow whenever the behaviour is
    // listed.
    if (behaviour->updateIndex >= 0) {
        liveStarted[static_cast<std::size_t>(behaviour->updateIndex)] = 1;
    }
}

void Scene::RemoveLive(Behaviour* behaviour) {
    if (behaviour->updateIndex < 0) {
        return;
    }
    // The started flag of the slot may stay, because passes test the pointer first.
    live[static_cast<std::size_t>(behaviour->updateIndex)] = nullptr;
    behaviour->updateIndex = -1;
    ++liveHoles;
}

void Scene::AddPendingStart(Behaviour* behaviour) {
    if (behaviour->startIndex >= 0) {
        return;
    }
    behaviour->startIndex = static_cast<int>(pendingStart.size());
    pendingStart.push_back(behaviour);
}

void Scene::RemovePendingStart(Behaviour* behaviour) {
    if (behaviour->startIndex < 0) {
        return;
    }
    pendingStart[static_cast<std::size_t>(behaviour->startIndex)] = nullptr;
    behaviour->startIndex = -1;
    ++startHoles;
}

void Scene::Compact() {
    // Holes are swept only between passes so indices stay valid while one runs.
    if (passDepth > 0 || liveHoles == 0) {
        return;
    }
    std::size_t out = 0;
    // Slides entries down in place and in order: A, hole, B becomes A, B, and B's index goes from
    // 2 to 1. The flags move with the pointers.
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (Behaviour* behaviour = live[i]) {
            behaviour->updateIndex = static_cast<int>(out);
            liveStarted[out] = liveStarted[i];
            live[out++] = behaviour;
        }
    }
    live.resize(out);
    liveStarted.resize(out);
    liveHoles = 0;
}

template <class Call>
void Scene::ForEachLive(Call call, bool startedOnly) {
    Compact();
    // From here on the list can grow but not shrink, so indices below count stay valid even if a
    // callback starts another pass.
    ++passDepth;
    // Behaviours enabled during the pass wait for the next one.
    const std::size_t count = live.size();
    constexpr std::size_t PrefetchAhead = 8;
    for (std::size_t i = 0; i < count; ++i) {
        // Behaviours are scattered on the heap; fetching ahead hides most of the miss on each one.
        if (i + PrefetchAhead < count) {
            __builtin_prefetch(live[i + PrefetchAhead]);
        }
        Behaviour* behaviour = live[i];
        // The slot is read at its turn, so a behaviour disabled earlier in the pass is skipped.
        if (behaviour != nullptr && (liveStarted[i] != 0 || !startedOnly)) {
            Safely("Scene: a behaviour callback", [&] { call(behaviour); });
        }
    }
    --passDepth;
    Compact();
}

void Scene::RunStarts() {
    // Only holes are left, so no pass is needed.
    if (pendingStart.size() == startHoles) {
        pendingStart.clear();
        startHoles = 0;
        return;
    }
    ++passDepth;
    // Behaviours enabled by a Start are started in the same pass.
    for (std::size_t i = 0; i < pendingStart.size(); ++i) {
        Behaviour* behaviour = pendingStart[i];
        if (behaviour == nullptr) {
            continue;
        }
        // The slot is emptied before the call, so a Start that disables its own behaviour finds
        // nothing to remove. No hole is counted, as the whole list is cleared below.
        pendingStart[i] = nullptr;
        behaviour->startIndex = -1;
        // Marked before the call, so a Start that throws is not repeated and the behaviour still
        // gets its updates.
        MarkStarted(behaviour);
        Safely("Behaviour::Start", [behaviour] { behaviour->Start(); });
    }
    pendingStart.clear();
    startHoles = 0;
    --passDepth;
    Compact();
}

void Scene::RunFixedUpdate() {
    ForEachLive([](Behaviour* behaviour) { behaviour->FixedUpdate(); });
}

void Scene::RunUpdate() {
    ForEachLive([](Behaviour* behaviour) { behaviour->Update(); });
}

void Scene::RunLateUpdate() {
    ForEachLive([](Behaviour* behaviour) { behaviour->LateUpdate(); });
}

void Scene::SendApplicationPause(bool paused) {
    // Passing false includes behaviours that are enabled but have not started yet.
    ForEachLive([paused](Behaviour* behaviour) { behaviour->OnApplicationPause(paused); }, false);
}

void Scene::SendApplicationFocus(bool focused) {
    ForEachLive([focused](Behaviour* behaviour) { behaviour->OnApplicationFocus(focused); }, false);
}

void Scene::SendApplicationQuit() {
    ForEachLive([](Behaviour* behaviour) { behaviour->OnApplicationQuit(); }, false);
}

}  // namespace Engine
