#pragma once

#include "engine/render/Renderer.h"

namespace Engine {

// Draws the object's MeshFilter mesh: sub-mesh i with material i; extra materials draw the last
// sub-mesh again, extra sub-meshes without a material are skipped.
class MeshRenderer : public Cloneable<MeshRenderer, Renderer> {
public:
    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& other) = default;

    Bounds bounds() const override;
    void Render(RenderContext& context) override;
};

}  // namespace Engine
