#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

namespace GameCore {

// The engine's classes by kind (scene, application and platform, math, rendering), registered first.
class BindEngine {
public:
    static std::vector<::Engine::LuaState::Registration> GetBindList();
};

}  // namespace GameCore
