/*
 * Maps type names to factory functions in one process-wide table. Create looks a name up and runs
 * its factory, which is how GameObject::AddComponent turns a name into a component.
 */
#include "engine/scene/ComponentRegistry.h"

#include <map>

#include "engine/scene/Component.h"

namespace Engine {
namespace {

std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
    return factories;
}

}  // namespace

void ComponentRegistry::Register(std::string name, Factory factory) { Factories()[std::move(name)] = std::move(factory); }

bool ComponentRegistry::Unregister(std::string_view name) {
    auto it = Factories().find(name);
    if (it == Factories().end()) {
        return false;
    }
    Factories().erase(it);
    return true;
}

bool ComponentRegistry::Contains(std::string_view name) { return Factories().find(name) != Factories().end(); }

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    auto it = Factories().find(name);
    // A name registered with an empty factory passes Contains but creates nothing; calling the
    // empty function would throw.
    if (it == Factories().end() || !it->second) {
        return nullptr;
    }
    return it->second();
}

// Names come out sorted, since the map iterates by key and not by order of registration.
std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& entry : Factories()) {
        names.push_back(entry.first);
    }
    return names;
}

void ComponentRegistry::Reset() { Factories().clear(); }

}  // namespace Engine
