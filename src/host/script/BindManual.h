#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

namespace GameCore {

// Hand-written registrations, run last: BatchUtil.
class BindManual {
public:
    static std::vector<::Engine::LuaState::Registration> GetBindList();
};

}  // namespace GameCore
