#pragma once

namespace Engine {
class LuaState;
}

namespace GameCore {

// The script surface of the engine ("GameCore.GameEngine"), handed to the custom list by the engine.
void RegisterGameEngine(::Engine::LuaState& lua);

}  // namespace GameCore
