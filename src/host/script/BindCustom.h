#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

namespace GameCore {

// The program's own classes (and the platform classes around them), in their fixed order. The
// engine's class lives above this library, so its entry comes from the engine's services; without
// one it registers nothing and the list goes on.
class BindCustom {
public:
    static std::vector<::Engine::LuaState::Registration> GetBindList();
};

}  // namespace GameCore
