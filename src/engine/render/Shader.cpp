/*
 * Keeps two process-wide tables: shaders by name, and property names by integer id. Building a
 * shader turns its declared property names into ids, which FindProperty then compares instead of
 * strings. Ids are handed out on first request and are never removed, so callers may cache them.
 */
#include "engine/render/Shader.h"

#include <map>
#include <unordered_map>

#include "engine/base/Log.h"

namespace Engine {

namespace {

// An id is the index of its name in the vector: the first name requested gets 0, the second 1.
// Both containers must grow together.
struct PropertyIds {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};

PropertyIds& Ids() {
    static PropertyIds ids;
    return ids;
}

ShaderDefinition Builtin(std::string name) {
    ShaderDefinition definition;
    definition.name = std::move(name);
    definition.renderQueue = Shader::queueTransparent;
    definition.properties = {{"_MainTex", ShaderPropertyType::Texture},
                             {"_Color", ShaderPropertyType::Color, 0.0f, Color::white()}};
    definition.passes = {ShaderPass{"", BlendState::Alpha(), {}}};
    return definition;
}

// Built on first use, so the built-in shaders exist before any lookup. The transparent comparator
// lets find take a string_view without building a string.
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Registry() {
    static std::map<std::string, std::shared_ptr<Shader>, std::less<>> registry = [] {
        std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
        for (const char* name : {"Unlit/Transparent Colored", "Sprites/Default"}) {
            shaders[name] = MakeObject<Shader>(Builtin(name));
        }
        return shaders;
    }();
    return registry;
}

}  // namespace

// The base is initialised first, so the name is copied before the definition is moved. The ids are
// stored in the same order as the properties, which FindProperty relies on.
Shader::Shader(ShaderDefinition source) : Object(source.name), definition(std::move(source)) {
    for (const ShaderProperty& property : definition.properties) {
        propertyIds.push_back(PropertyToID(property.name));
    }
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto found = Registry().find(name);
    if (found == Registry().end()) {
        Log::Error("Shader::Find: no shader named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<Shader> Shader::Register(ShaderDefinition definition) {
    // Copied out because the move below empties the definition.
    std::string name = definition.name;
    auto shader = MakeObject<Shader>(std::move(definition));
    Registry()[name] = shader;
    return shader;
}

bool Shader::Unregister(std::string_view name) {
    auto found = Registry().find(name);
    if (found == Registry().end()) {
        return false;
    }
    // Code still holding the shader's pointer keeps it alive; only lookups stop finding it.
    Registry().erase(found);
    return true;
}

int Shader::PropertyToID(std::string_view name) {
    PropertyIds& ids = Ids();
    auto found = ids.ids.find(std::string(name));
    if (found != ids.ids.end()) {
        return found->second;
    }
    const int id = static_cast<int>(ids.names.size());
    ids.names.emplace_back(name);
    ids.ids.emplace(std::string(name), id);
    return id;
}

std::string Shader::PropertyName(int id) {
    const PropertyIds& ids = Ids();
    // The sign is tested before the cast, which would turn a negative id into a huge index.
    return id >= 0 && static_cast<std::size_t>(id) < ids.names.size() ? ids.names[static_cast<std::size_t>(id)]
                                                                       : std::string();
}

const ShaderProperty* Shader::FindProperty(int id) const {
    for (std::size_t i = 0; i < propertyIds.size(); ++i) {
        if (propertyIds[i] == id) {
            // Points into this shader's definition, so it is valid only as long as the shader.
            return &definition.properties[i];
        }
    }
    return nullptr;
}

}  // namespace Engine
