#pragma once

#include <functional>

#include "engine/base/Object.h"
#include "engine/scene/Routine.h"

namespace Engine {
class Behaviour;
}

namespace GameCore {

class GameEngine;

// Base of the host's managers (file, asset, Lua). Init hands a manager its engine; StartCoroutine
// runs a frame routine on the engine's entry component. The engine owns its managers, so the
// engine pointer stays valid for a manager's whole life. Main thread only.
class BaseManager {
public:
    BaseManager() = default;
    virtual ~BaseManager() = default;
    BaseManager(const BaseManager&) = delete;
    BaseManager& operator=(const BaseManager&) = delete;

    // Stores the engine and returns true.
    virtual bool Init(GameEngine* engine);
    GameEngine* Engine() const { return engine; }

protected:
    // The started routine, or an empty handle (nothing started) when the routine is empty or the
    // engine's services give no entry behaviour.
    ::Engine::Coroutine StartCoroutine(::Engine::Routine routine);

    GameEngine* engine = nullptr;
};

}  // namespace GameCore
