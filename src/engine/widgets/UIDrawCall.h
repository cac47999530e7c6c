#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/render/Renderer.h"

namespace Engine {

class Material;
class Shader;
class Texture;
class UIPanel;

// How a panel limits what its draw calls show. Rectangle clipping cuts at the region's edge;
// soft clipping fades alpha to zero over the softness inside the edge; ConstrainButDontClip only
// gives scroll views their bounds.
enum class UIClipping { None = 0, HardClip = 1, SoftClip = 3, ConstrainButDontClip = 4 };

// One batch of a panel: consecutive widgets (in draw order) that share material, texture and
// shader, as vertex, UV, colour and index buffers in the panel's space. A renderer on a scene
// object of its own at the scene's root (so prefabs and Instantiate never copy it), drawn by any
// camera that sees the panel's layer, sorted by its render queue. Made and destroyed by its panel.
class UIDrawCall : public Cloneable<UIDrawCall, Renderer> {
public:
    UIDrawCall() = default;
    UIDrawCall(const UIDrawCall& other) : Cloneable(other) {}

    std::shared_ptr<Material> baseMaterial;
    std::shared_ptr<Texture> mainTexture;
    std::shared_ptr<Shader> shader;
    int depthStart = 0;
    int depthEnd = 0;
    // Assigned by the panel; the draw call's material, when it sets a queue of its own, wins.
    int renderQueue = 3000;
    int finalRenderQueue() const;

    std::vector<Vector3> verts;
    std::vector<Vector2> uvs;
    std::vector<Color> cols;
    // Empty unless a widget of the batch has second colours (the others get black).
    std::vector<Color> secondaryCols;
    std::vector<std::uint32_t> indices;
    int triangles() const { return static_cast<int>(indices.size() / 3); }

    UIPanel* panel() const { return panelValue.Get(); }
    // The material drawn with: a copy of the base material carrying this draw call's queue (and,
    // when soft clipping, the clip shader).
    Material* dynamicMaterial() const { return dynamic.get(); }

    Bounds bounds() const override;
    const Material* SortingMaterial() const override;
    void Render(RenderContext& context) override;

    // The frames' draw calls drawn so far, for tests and benchmarks.
    static std::uint64_t drawCount();

private:
    friend class UIPanel;

    // After the buffers changed: bounds, material and queue.
    void Commit(UIClipping clipping);

    Handle<UIPanel> panelValue;
    // Where the panel keeps it in its list: finding it there by search costs a walk per widget.
    std::size_t listIndex = 0;
    std::shared_ptr<Material> dynamic;
    const Material* dynamicFrom = nullptr;  // compared only
    bool dynamicSoft = false;
    // Soft clipping draws the inside of the region with the base material's own program.
    std::shared_ptr<Material> plain;
    const Material* plainFrom = nullptr;  // compared only
    Vector3 localMin, localMax;
};

}  // namespace Engine
