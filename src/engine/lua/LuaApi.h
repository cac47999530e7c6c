#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Exception.h"

struct lua_State;

// The few entry points on every call path, declared as the VM declares them so glue templates call
// them directly; LuaApi.cpp includes the VM's own header too, so any mismatch fails to compile.
extern "C" {
int lua_gettop(lua_State* L);
int lua_type(lua_State* L, int index);
double lua_tonumber(lua_State* L, int index);
int lua_isnumber(lua_State* L, int index);
void lua_pushnumber(lua_State* L, double value);
void* lua_touserdata(lua_State* L, int index);
void lua_settop(lua_State* L, int index);
void lua_rawgeti(lua_State* L, int index, int n);
int lua_pcall(lua_State* L, int nargs, int nresults, int handler);
}

namespace Engine {

// Lua value types, numbered as the Lua 5.1 C API numbers them.
enum class LuaType : int { None = -1, Nil, Boolean, LightUserdata, Number, String, Table, Function, Userdata, Thread };

// A chunk that does not compile; the message is the compiler's, naming the chunk and the line.
class LuaCompileError : public Exception {
public:
    using Exception::Exception;
};

// A script value that does not convert to what a host member expects. Glue turns it into a Lua error
// that names the member and the argument.
class LuaArgumentError : public Exception {
public:
    LuaArgumentError(int index, const std::string& message) : Exception(message), index(index) {}
    int index;
};

// Thin wrappers over the Lua C API, so public templates can speak to the VM without its headers.
namespace LuaApi {

using CFunction = int (*)(lua_State*);

inline constexpr int registryIndex = -10000;
inline constexpr int globalsIndex = -10002;
constexpr int UpvalueIndex(int i) { return globalsIndex - i; }

inline int GetTop(lua_State* L) { return ::lua_gettop(L); }
inline void SetTop(lua_State* L, int index) { ::lua_settop(L, index); }
void PushValue(lua_State* L, int index);
void Remove(lua_State* L, int index);
void Insert(lua_State* L, int index);
int AbsIndex(lua_State* L, int index);

inline LuaType Type(lua_State* L, int index) { return static_cast<LuaType>(::lua_type(L, index)); }
const char* TypeName(LuaType type);
// "string", "number", "Foo" for our objects, "destroyed Foo" for dead engine objects.
std::string Describe(lua_State* L, int index);

void PushNil(lua_State* L);
inline void PushNumber(lua_State* L, double value) { ::lua_pushnumber(L, value); }
void PushBoolean(lua_State* L, bool value);
void PushString(lua_State* L, const char* data, std::size_t size);
void PushLightUserdata(lua_State* L, void* pointer);
void PushCClosure(lua_State* L, CFunction function, int upvalues);

inline double ToNumber(lua_State* L, int index) { return ::lua_tonumber(L, index); }
// One call for the common case: false when the value is neither a number nor a numeric string.
inline bool CheckNumber(lua_State* L, int index, double* value) {
    *value = ::lua_tonumber(L, index);
    return *value != 0 || ::lua_isnumber(L, index) != 0;  // 0 is also what a non-number gives
}
bool ToBoolean(lua_State* L, int index);
const char* ToString(lua_State* L, int index, std::size_t* size);
inline void* ToUserdata(lua_State* L, int index) { return ::lua_touserdata(L, index); }
const void* ToPointer(lua_State* L, int index);
std::size_t ObjLen(lua_State* L, int index);

void CreateTable(lua_State* L, int arraySize, int recordSize);
void RawGet(lua_State* L, int index);
void RawSet(lua_State* L, int index);
void RawGetI(lua_State* L, int index, int n);
void RawSetI(lua_State* L, int index, int n);
void GetField(lua_State* L, int index, const char* key);
void SetField(lua_State* L, int index, const char* key);
int Next(lua_State* L, int index);

int Ref(lua_State* L);  // pops the value into the registry
void Unref(lua_State* L, int ref);
inline void PushRef(lua_State* L, int ref) { ::lua_rawgeti(L, registryIndex, ref); }
// lua_pcall for every call the host makes into Lua. A host function a script calls may call into
// Lua again (a callback that makes the host call it back), and each round trip takes native stack
// that Lua does not count: past maxHostCallDepth nested calls, the call fails with
// "C stack overflow" instead of running off the end of the stack.
inline constexpr int maxHostCallDepth = 200;
int PCall(lua_State* L, int nargs, int nresults, int handler);

// Raises the value on top as a Lua error. Call only where no C++ object with a destructor is alive.
[[noreturn]] void Error(lua_State* L);

}  // namespace LuaApi
}  // namespace Engine
