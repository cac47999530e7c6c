#pragma once

#include <lua.hpp>

namespace Engine::detail {

// The C function behind every exported member; its one upvalue is the LuaBinding.
int LuaEntry(lua_State* L);

}  // namespace Engine::detail
