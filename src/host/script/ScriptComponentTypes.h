#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"

// Component types as scripts name them: GetComponent(Engine.SpriteRenderer) passes the class
// table, GetComponent("SpriteRenderer") its name. Each state keeps one registry table from class
// tables and names to the type's lookups, so resolving a type costs one table read.
namespace GameCore::Registrations {

struct ComponentType {
    std::string name;
    ::Engine::Component* (*get)(const ::Engine::GameObject&) = nullptr;
    ::Engine::Component* (*getInChildren)(const ::Engine::GameObject&, bool) = nullptr;
    ::Engine::Component* (*getInParent)(const ::Engine::GameObject&, bool) = nullptr;
    void (*getAll)(const ::Engine::GameObject&, std::vector<::Engine::Component*>&) = nullptr;
    void (*getAllInChildren)(const ::Engine::GameObject&, bool, std::vector<::Engine::Component*>&) = nullptr;
    void (*getAllInParent)(const ::Engine::GameObject&, bool, std::vector<::Engine::Component*>&) = nullptr;
    // Null for types an object cannot add (the transform, abstract bases).
    ::Engine::Component* (*add)(::Engine::GameObject&) = nullptr;
};

// A type argument: a registered component type, or only a name that no script class declared
// (AddComponent then asks the ComponentRegistry; lookups find nothing). The name points into the
// Lua string and lasts the call.
struct ComponentTypeArg {
    const ComponentType* type = nullptr;
    std::string_view name;
};

template <class T>
const ComponentType& ComponentTypeOf(const char* name) {
    static const ComponentType type = [name] {
        ComponentType t;
        t.name = name;
        t.get = [](const ::Engine::GameObject& o) -> ::Engine::Component* { return o.GetComponent<T>(); };
        t.getInChildren = [](const ::Engine::GameObject& o, bool inactive) -> ::Engine::Component* {
            return o.GetComponentInChildren<T>(inactive);
        };
        t.getInParent = [](const ::Engine::GameObject& o, bool inactive) -> ::Engine::Component* {
            return o.GetComponentInParent<T>(inactive);
        };
        t.getAll = [](const ::Engine::GameObject& o, std::vector<::Engine::Component*>& out) {
            for (T* c : o.GetComponents<T>()) {
                out.push_back(c);
            }
        };
        t.getAllInChildren = [](const ::Engine::GameObject& o, bool inactive, std::vector<::Engine::Component*>& out) {
            for (T* c : o.GetComponentsInChildren<T>(inactive)) {
                out.push_back(c);
            }
        };
        t.getAllInParent = [](const ::Engine::GameObject& o, bool inactive, std::vector<::Engine::Component*>& out) {
            for (T* c : o.GetComponentsInParent<T>(inactive)) {
                out.push_back(c);
            }
        };
        if constexpr (!std::is_abstract_v<T> && !std::is_base_of_v<::Engine::Transform, T> &&
                      std::is_default_constructible_v<T>) {
            t.add = [](::Engine::GameObject& o) -> ::Engine::Component* { return o.AddComponent<T>(); };
        }
        return t;
    }();
    return type;
}

// Makes the registered script class of T (and its short name) usable as a component type.
void DeclareComponentType(::Engine::LuaState& lua, int typeId, const ComponentType& type);
template <class T>
void DeclareComponentType(::Engine::LuaState& lua, const char* shortName) {
    DeclareComponentType(lua, ::Engine::LuaTypeIdOf<T>(), ComponentTypeOf<T>(shortName));
}

// The component lookups every component, scene object and script sees.
::Engine::Component* AddComponent(::Engine::GameObject& object, const ComponentTypeArg& type);

}  // namespace GameCore::Registrations

namespace Engine {

template <>
struct LuaStack<GameCore::Registrations::ComponentTypeArg> {
    static bool Is(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::Table || type == LuaType::String;
    }
    static GameCore::Registrations::ComponentTypeArg Get(LuaContext c, int i);
};

}  // namespace Engine
