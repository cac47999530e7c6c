#pragma once

#include "engine/render/Renderer.h"

namespace Engine {

// Sorts with the other renderers (layer, order, queue) so host code can place effects; draws
// nothing while particles are not simulated.
class ParticleSystemRenderer : public Cloneable<ParticleSystemRenderer, Renderer> {
public:
    ParticleSystemRenderer() = default;
    ParticleSystemRenderer(const ParticleSystemRenderer& other) = default;

    void Render(RenderContext& context) override { (void)context; }
};

}  // namespace Engine
