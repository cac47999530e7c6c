#include "host/core/BaseManager.h"

#include "engine/scene/Behaviour.h"

namespace GameCore {
namespace {

BaseManager::BehaviourSource& Source() {
    static BaseManager::BehaviourSource source;
    return source;
}

}  // namespace

void BaseManager::SetBehaviourSource(BehaviourSource source) {
    Source() = std::move(source);
}

bool BaseManager::Init(GameEngine* gameEngine) {
    engine = gameEngine;
    return true;
}

::Engine::Coroutine BaseManager::StartCoroutine(::Engine::Routine routine) {
    if (!routine.IsValid() || !Source()) {
        return {};
    }
    ::Engine::Behaviour* behaviour = Source()(engine).Get();
    if (behaviour == nullptr) {
        return {};
    }
    return behaviour->StartCoroutine(std::move(routine));
}

}  // namespace GameCore
