#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

namespace GameCore {

// Hand-written registrations, run last. Empty until the scene helpers bring BatchUtil.
class BindManual {
public:
    static std::vector<::Engine::LuaState::Registration> GetBindList();
};

}  // namespace GameCore
