/*
 * Forwards the engine's LuaApi calls to the Lua C API, so this is where the VM's own header meets
 * the engine's copies of its constants. Most wrappers add nothing to the call they name, and their
 * stack effects and errors are those of that Lua function. PCall, AbsIndex, Describe and Error do
 * more.
 */
#include "engine/lua/LuaApi.h"

#include <lua.hpp>

#include "engine/lua/LuaRuntime.h"

namespace Engine::LuaApi {

static_assert(registryIndex == LUA_REGISTRYINDEX && globalsIndex == LUA_GLOBALSINDEX);
static_assert(UpvalueIndex(1) == lua_upvalueindex(1));
// LuaApi::Type casts the result of lua_type straight to LuaType, so the two numberings must agree.
static_assert(static_cast<int>(LuaType::None) == LUA_TNONE && static_cast<int>(LuaType::Nil) == LUA_TNIL &&
              static_cast<int>(LuaType::Boolean) == LUA_TBOOLEAN &&
              static_cast<int>(LuaType::LightUserdata) == LUA_TLIGHTUSERDATA &&
              static_cast<int>(LuaType::Number) == LUA_TNUMBER && static_cast<int>(LuaType::String) == LUA_TSTRING &&
              static_cast<int>(LuaType::Table) == LUA_TTABLE && static_cast<int>(LuaType::Function) == LUA_TFUNCTION &&
              static_cast<int>(LuaType::Userdata) == LUA_TUSERDATA && static_cast<int>(LuaType::Thread) == LUA_TTHREAD);

void PushValue(lua_State* L, int index) { lua_pushvalue(L, index); }
void Remove(lua_State* L, int index) { lua_remove(L, index); }
void Insert(lua_State* L, int index) { lua_insert(L, index); }
namespace {

// Counted per native thread, since each has its own stack, and across all Lua states used on it.
thread_local int hostCallDepth = 0;

int RefuseNesting(lua_State* L) { return luaL_error(L, "C stack overflow"); }

}  // namespace

int PCall(lua_State* L, int nargs, int nresults, int handler) {
    // Depths 0 to 199 pass, so 200 calls may be nested and the next is refused.
    if (hostCallDepth >= maxHostCallDepth) {
        // Call a function that raises in its place, so the failure takes the caller's usual path.
        lua_pushcfunction(L, &RefuseNesting);
        // Overwrites the function below its arguments and pops the copy: with two arguments the
        // stack is f, a, b, RefuseNesting, and -4 is f. The arguments and the handler stay in
        // place.
        lua_replace(L, -nargs - 2);
    }
    ++hostCallDepth;
    int status = lua_pcall(L, nargs, nresults, handler);
    --hostCallDepth;
    return status;
}

int AbsIndex(lua_State* L, int index) {
    // Positive and pseudo indices do not move with the top and pass through. With five values on
    // the stack, -1 becomes 5.
    return index > 0 || index <= registryIndex ? index : lua_gettop(L) + index + 1;
}


const char* TypeName(LuaType type) {
    switch (type) {
        case LuaType::None: return "no value";
        case LuaType::Nil: return "nil";
        case LuaType::Boolean: return "boolean";
        case LuaType::LightUserdata: return "userdata";
        case LuaType::Number: return "number";
        case LuaType::String: return "string";
        case LuaType::Table: return "table";
        case LuaType::Function: return "function";
        case LuaType::Userdata: return "userdata";
        case LuaType::Thread: return "thread";
    }
    return "?";
}

std::string Describe(lua_State* L, int index) {
    if (const LuaObjectBox* box = LuaRuntime::ToBox(L, index)) {
        return box->IsAlive() ? box->cls->name : "destroyed " + box->cls->name;
    }
    return TypeName(Type(L, index));
}

void PushNil(lua_State* L) { lua_pushnil(L); }
void PushBoolean(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
void PushString(lua_State* L, const char* data, std::size_t size) { lua_pushlstring(L, data, size); }
void PushLightUserdata(lua_State* L, void* pointer) { lua_pushlightuserdata(L, pointer); }
void PushCClosure(lua_State* L, CFunction function, int upvalues) { lua_pushcclosure(L, function, upvalues); }

bool ToBoolean(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
// A number in the slot is turned into a string in place, so do not call this on a key while
// walking a table with Next.
const char* ToString(lua_State* L, int index, std::size_t* size) { return lua_tolstring(L, index, size); }
const void* ToPointer(lua_State* L, int index) { return lua_topointer(L, index); }
std::size_t ObjLen(lua_State* L, int index) { return lua_objlen(L, index); }

void CreateTable(lua_State* L, int arraySize, int recordSize) { lua_createtable(L, arraySize, recordSize); }
void RawGet(lua_State* L, int index) { lua_rawget(L, index); }
void RawSet(lua_State* L, int index) { lua_rawset(L, index); }
void RawGetI(lua_State* L, int index, int n) { lua_rawgeti(L, index, n); }
void RawSetI(lua_State* L, int index, int n) { lua_rawseti(L, index, n); }
// Unlike the raw calls above, this and SetField can run metamethods and so can raise a Lua error.
void GetField(lua_State* L, int index, const char* key) { lua_getfield(L, index, key); }
void SetField(lua_State* L, int index, const char* key) { lua_setfield(L, index, key); }
int Next(lua_State* L, int index) { return lua_next(L, index); }

// A nil value gets the shared LUA_REFNIL, which PushRef reads back as nil and Unref ignores.
int Ref(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }
void Unref(lua_State* L, int ref) { luaL_unref(L, LUA_REGISTRYINDEX, ref); }

void Error(lua_State* L) {
    lua_error(L);
    // lua_error never returns but is declared to return int; this tells the compiler so.
    __builtin_unreachable();
}

}  // namespace Engine::LuaApi
