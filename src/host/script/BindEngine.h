#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

namespace GameCore {

// The engine's classes (scene objects, components, time, application, screen), registered first.
class BindEngine {
public:
    static std::vector<::Engine::LuaState::Registration> GetBindList();
};

}  // namespace GameCore
