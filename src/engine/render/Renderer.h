#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Bounds.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"

namespace Engine {

class Camera;
class Material;
class RenderContext;

// Components on a renderer's object that want a call before each camera draws it.
class WillRenderObjectListener {
public:
    virtual ~WillRenderObjectListener() = default;
    virtual void OnWillRenderObject() = 0;
};

// Base of everything a camera draws: enabled, shared materials (held strongly, as assets are) and
// per-renderer instances made on first access, sorting layer and order, a property block.
// Owned by its scene object. Main thread only.
class Renderer : public Component {
public:
    Renderer();
    ~Renderer() override;

    bool enabled() const { return enabledValue; }
    void SetEnabled(bool value) { enabledValue = value; }

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return shared; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const { return shared.empty() ? nullptr : shared.front(); }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own copies ("<name> (Instance)"), made on first access; the shared
    // materials are replaced by them.
    const std::vector<std::shared_ptr<Material>>& materials();
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }

    int sortingLayerID() const { return layerId; }
    // Unknown ids and names are refused with an error line.
    void SetSortingLayerID(int id);
    std::string sortingLayerName() const;
    void SetSortingLayerName(std::string_view name);
    int sortingOrder = 0;

    void SetPropertyBlock(const MaterialPropertyBlock& block) { properties = block; }
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = properties; }
    bool HasPropertyBlock() const { return !properties.isEmpty(); }
    const MaterialPropertyBlock* propertyBlock() const { return properties.isEmpty() ? nullptr : &properties; }

    // World-space box of what it draws.
    virtual Bounds bounds() const;
    // The material that decides the render queue; nullptr draws nothing.
    virtual const Material* SortingMaterial() const { return sharedMaterial().get(); }
    virtual void OnWillRenderObject() {}
    // Draws into the camera's target.
    virtual void Render(RenderContext& context) = 0;

protected:
    Renderer(const Renderer& other);

private:
    bool enabledValue = true;
    std::vector<std::shared_ptr<Material>> shared;
    std::vector<bool> instanced;
    int layerId = 0;
    MaterialPropertyBlock properties;
};

}  // namespace Engine
