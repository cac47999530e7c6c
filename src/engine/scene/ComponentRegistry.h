#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

class Component;

// Component types by name, for AddComponent("TypeName"), prefabs and the scripting layer.
// Modules register their types once at start-up; registering a name again replaces it.
// Main thread only.
class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;

    template <class T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return MakeObject<T>(); });
    }
    static void Register(std::string name, Factory factory);
    static bool Unregister(std::string_view name);
    static bool Contains(std::string_view name);
    // nullptr when the name is unknown (no log line: callers name their own context).
    static std::shared_ptr<Component> Create(std::string_view name);
    static std::vector<std::string> Names();
    // Back to the built-in types only.
    static void Reset();
};

}  // namespace Engine
