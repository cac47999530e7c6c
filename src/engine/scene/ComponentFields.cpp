/*
 * Keeps one process-wide table of exported fields, with a list for each component type name. Add
 * creates a type's list on first use, and lookups scan that list by field name.
 */
#include "engine/scene/ComponentFields.h"

#include <map>

namespace Engine {
namespace {

using FieldList = std::vector<ComponentField>;

// Built on first use, so registration can run during static initialisation. std::less<> lets find
// take a string_view without building a string.
std::map<std::string, FieldList, std::less<>>& Tables() {
    static std::map<std::string, FieldList, std::less<>> tables;
    return tables;
}

}  // namespace

void ComponentFields::Add(std::string_view typeName, ComponentField field) {
    auto it = Tables().find(typeName);
    if (it == Tables().end()) {
        it = Tables().emplace(std::string(typeName), FieldList{}).first;
    }
    // Replaces in place to keep the order: adding a, b and then a again leaves a, b.
    for (ComponentField& existing : it->second) {
        if (existing.name == field.name) {
            existing = std::move(field);
            return;
        }
    }
    it->second.push_back(std::move(field));
}

// The result points into the type's list, so a later Add, Remove or Reset can invalidate it.
const ComponentField* ComponentFields::Find(std::string_view typeName, std::string_view fieldName) {
    auto it = Tables().find(typeName);
    if (it == Tables().end()) {
        return nullptr;
    }
    for (const ComponentField& field : it->second) {
        if (field.name == fieldName) {
            return &field;
        }
    }
    return nullptr;
}

std::vector<std::string> ComponentFields::Names(std::string_view typeName) {
    std::vector<std::string> names;
    if (auto it = Tables().find(typeName); it != Tables().end()) {
        for (const ComponentField& field : it->second) {
            names.push_back(field.name);
        }
    }
    return names;
}

bool ComponentFields::Remove(std::string_view typeName) {
    auto it = Tables().find(typeName);
    if (it == Tables().end()) {
        return false;
    }
    Tables().erase(it);
    return true;
}

void ComponentFields::Reset() {
    Tables().clear();
}

}  // namespace Engine
