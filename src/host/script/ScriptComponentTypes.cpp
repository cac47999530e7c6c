/*
 * Maps the class tables and names that scripts use for component types to native ComponentType
 * records, through one table in each Lua state's registry. DeclareComponentType fills that table
 * once a class is registered, LuaStack::Get looks arguments up in it, and AddComponent acts on the
 * result. The table holds bare pointers, so a record must outlive the state; the statics in
 * ComponentTypeOf do.
 */
#include "host/script/ScriptComponentTypes.h"

#include <lua.hpp>

#include "engine/base/Log.h"

namespace GameCore::Registrations {
namespace {

// Shared by PushTypes and LuaStack::Get, which must agree on it or declared types are not found.
constexpr const char* TypesKey = "plom.componentTypes";

// The state's type table on top of the stack, made on first use.
void PushTypes(lua_State* L) {
    ::Engine::LuaApi::GetField(L, ::Engine::LuaApi::registryIndex, TypesKey);
    if (::Engine::LuaApi::Type(L, -1) == ::Engine::LuaType::Table) {
        return;
    }
    ::Engine::LuaApi::SetTop(L, -2);
    ::Engine::LuaApi::CreateTable(L, 0, 32);
    ::Engine::LuaApi::PushValue(L, -1);
    ::Engine::LuaApi::SetField(L, ::Engine::LuaApi::registryIndex, TypesKey);
}

// Expects the key on top and the table right below it. Both key and value are popped, leaving the
// table ready for the next key.
void SetType(lua_State* L, const ComponentType& type) {
    ::Engine::LuaApi::PushLightUserdata(L, const_cast<ComponentType*>(&type));
    ::Engine::LuaApi::RawSet(L, -3);
}

}  // namespace

void DeclareComponentType(::Engine::LuaState& lua, int typeId, const ComponentType& type) {
    lua_State* L = lua.Native();
    const ::Engine::LuaClassInfo* cls = lua.Runtime().FindClass(typeId);
    // Checked before anything is pushed, so the throw leaves the stack as it was.
    if (cls == nullptr || !cls->registered) {
        throw ::Engine::Exception("DeclareComponentType: \"" + type.name + "\" has no script class yet");
    }
    PushTypes(L);
    ::Engine::LuaApi::PushRef(L, cls->classTable);
    // Three keys lead to one record, for instance the table Engine.SpriteRenderer,
    // "SpriteRenderer" and "Engine.SpriteRenderer".
    SetType(L, type);
    ::Engine::LuaApi::PushString(L, type.name.data(), type.name.size());
    SetType(L, type);
    ::Engine::LuaApi::PushString(L, cls->name.data(), cls->name.size());
    SetType(L, type);
    ::Engine::LuaApi::SetTop(L, -2);
}

::Engine::Component* AddComponent(::Engine::GameObject& object, const ComponentTypeArg& type) {
    if (type.type == nullptr) {
        return object.AddComponent(type.name);
    }
    if (type.type->add == nullptr) {
        throw ::Engine::Exception("GameObject.AddComponent: \"" + type.type->name + "\" cannot be added");
    }
    return type.type->add(object);
}

}  // namespace GameCore::Registrations

namespace Engine {

GameCore::Registrations::ComponentTypeArg LuaStack<GameCore::Registrations::ComponentTypeArg>::Get(LuaContext c,
                                                                                                int i) {
    // On every GetComponent: the C API directly, one table read.
    lua_State* L = c.L;
    const int kind = lua_type(L, i);
    if (kind != LUA_TTABLE && kind != LUA_TSTRING) {
        detail::ThrowExpected(c, i, "component type");
    }
    // Made absolute before the pushes below: with three values, -1 becomes 3 - 1 + 1 = 3.
    const int index = i > 0 ? i : lua_gettop(L) + i + 1;
    lua_getfield(L, LUA_REGISTRYINDEX, GameCore::Registrations::TypesKey);
    GameCore::Registrations::ComponentTypeArg arg;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index);
        lua_rawget(L, -2);
        // An unknown key reads as nil, for which lua_touserdata gives null.
        arg.type = static_cast<const GameCore::Registrations::ComponentType*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (arg.type != nullptr) {
        return arg;
    }
    // An undeclared table has no name to fall back on; a string does.
    if (kind == LUA_TTABLE) {
        detail::ThrowExpected(c, index, "component type");
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    arg.name = std::string_view(text, size);
    return arg;
}

}  // namespace Engine
