/*
 * Keeps the engine given to Init and passes it to the installed services to find the behaviour
 * that runs a manager's routines.
 */
#include "host/core/BaseManager.h"

#include "engine/scene/Behaviour.h"
#include "host/core/EngineServices.h"

namespace GameCore {

bool BaseManager::Init(GameEngine* gameEngine) {
    engine = gameEngine;
    return true;
}

::Engine::Coroutine BaseManager::StartCoroutine(::Engine::Routine routine) {
    // Looked up at each start, so services installed after Init still count.
    const EngineServices& services = EngineServices::Installed();
    if (!routine.IsValid() || !services.entryBehaviour) {
        return {};
    }
    ::Engine::Behaviour* behaviour = services.entryBehaviour(engine);
    if (behaviour == nullptr) {
        return {};
    }
    return behaviour->StartCoroutine(std::move(routine));
}

}  // namespace GameCore
