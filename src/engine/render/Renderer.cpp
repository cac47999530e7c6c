/*
 * Holds the material list and sorting layer shared by everything drawable. Each material slot has
 * a flag saying whether this renderer already owns its copy; the setters clear the flag and
 * materials() copies the slots still unflagged.
 */
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/SortingLayer.h"
#include "engine/scene/Transform.h"

namespace Engine {

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

// The clone starts with the same material pointers but every flag cleared, so its first
// materials() call copies them again and cannot alter the source's. A slot named "Wood (Instance)"
// becomes "Wood (Instance) (Instance)" in the clone.
Renderer::Renderer(const Renderer& other)
    : Component(other),
      sortingOrder(other.sortingOrder),
      enabledValue(other.enabledValue),
      shared(other.shared),
      instanced(other.shared.size(), false),
      layerId(other.layerId),
      properties(other.properties) {}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    shared = std::move(materials);
    // Both vectors must keep the same length, since materials() indexes them together.
    instanced.assign(shared.size(), false);
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> value) {
    if (shared.empty()) {
        shared.push_back(std::move(value));
        instanced.push_back(false);
    } else {
        shared.front() = std::move(value);
        instanced.front() = false;
    }
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (std::size_t i = 0; i < shared.size(); ++i) {
        // Null slots stay unflagged, so a material assigned there later is still copied.
        if (!instanced[i] && shared[i] != nullptr) {
            auto copy = MakeObject<Material>(*shared[i]);
            copy->name = shared[i]->name + " (Instance)";
            shared[i] = std::move(copy);
            instanced[i] = true;
        }
    }
    return shared;
}

std::shared_ptr<Material> Renderer::material() {
    const auto& list = materials();
    return list.empty() ? nullptr : list.front();
}

void Renderer::SetSortingLayerID(int id) {
    if (!SortingLayer::IsValid(id)) {
        Log::Error("Renderer::SetSortingLayerID: no sorting layer with id " + std::to_string(id));
        return;
    }
    layerId = id;
}

std::string Renderer::sortingLayerName() const { return SortingLayer::IDToName(layerId); }

void Renderer::SetSortingLayerName(std::string_view name) {
    const int id = SortingLayer::NameToID(name);
    // Id 0 is a real layer, so only negative means unknown; the current layer is then kept.
    if (id < 0) {
        Log::Error("Renderer::SetSortingLayerName: no sorting layer named \"" + std::string(name) + "\"");
        return;
    }
    layerId = id;
}

// A box of zero size at the object's position, or at the origin without a transform.
Bounds Renderer::bounds() const {
    const Transform* t = transform();
    return Bounds(t != nullptr ? t->position() : Vector3::zero(), Vector3::zero());
}

}  // namespace Engine
