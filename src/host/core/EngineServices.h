#pragma once

#include <functional>

#include "engine/base/Vector2.h"

namespace Engine {
class Behaviour;
class LuaState;
}  // namespace Engine

namespace GameCore {

class GameEngine;
class IFileManager;
class TaskPool;

// What the managers need of the engine, which sits above their libraries: one record the engine
// installs at start-up. Each member takes the manager's engine and may be empty (nothing
// installed, as in tests of a manager alone) or answer null. Main thread only.
struct EngineServices {
    // The scene entry component, on which managers start their routines.
    std::function<::Engine::Behaviour*(GameEngine*)> entryBehaviour;
    std::function<IFileManager*(GameEngine*)> fileManager;
    std::function<TaskPool*(GameEngine*)> mainTaskPool;
    // Whether the build is a development build (the configuration's flag unless overridden).
    std::function<bool(GameEngine*)> development;
    // A full collection of unreferenced host objects (the engine's GarbageCollect).
    std::function<void(GameEngine*)> garbageCollect;
    // Registers the engine's own class with a new Lua state, in its place in the custom list.
    std::function<void(::Engine::LuaState&)> registerGameEngine;
    // The one engine's originResolution: the screen size at start-up, which scripts may change.
    std::function<::Engine::Vector2()> originResolution;

    static void Install(EngineServices services);
    static const EngineServices& Installed();
};

}  // namespace GameCore
