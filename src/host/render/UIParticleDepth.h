#pragma once

#include <memory>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
class ParticleSystemRenderer;
}  // namespace Engine

// A widget without area that takes its place in the panel's sorting like any other, so the panel
// gives it a draw call at its depth; the particle renderer on the same object takes that draw
// call's render queue just before it is drawn, and so draws between the widgets around it.
// Main thread only.
class UIParticleDepth : public ::Engine::Cloneable<UIParticleDepth, ::Engine::UIWidget>,
                        public ::Engine::WillRenderObjectListener {
public:
    UIParticleDepth() = default;
    UIParticleDepth(const UIParticleDepth& other) : Cloneable(other), fakeMatList(other.fakeMatList) {}

    std::vector<std::shared_ptr<::Engine::Material>> fakeMatList;
    ::Engine::Handle<::Engine::ParticleSystemRenderer> psRenderer;
    int renderQueueFromFakeTex = 0;

    int CurrentRenderQueue() const { return renderQueueFromFakeTex; }
    std::shared_ptr<::Engine::Material> material() const override;
    void SetMaterial(std::shared_ptr<::Engine::Material> value) override;
    void OnFill(::Engine::UIGeometry& geometry) override;
    void OnWillRenderObject() override;

protected:
    void OnEnable() override;
};
