#pragma once

#include <vector>

#include "engine/scene/Behaviour.h"
#include "host/render/UISortBehavior.h"

namespace Engine {
class ParticleSystemRenderer;
class UIWidget;
}  // namespace Engine

// Places the particle renderers of an object with a particle system (and of its active
// descendants) just in front of or behind a widget's draw call. The per-frame step sets the
// shared materials' queue; updateByRenderQueue the renderers' own copies. Main thread only.
class UIParticleSort : public ::Engine::Cloneable<UIParticleSort, ::Engine::Behaviour> {
public:
    using RenderType = UISortBehavior::RenderType;

    UIParticleSort() = default;
    UIParticleSort(const UIParticleSort& other)
        : Cloneable(other), widgetInFrontOfMe(other.widgetInFrontOfMe), m_type(other.m_type) {}

    ::Engine::Handle<::Engine::UIWidget> widgetInFrontOfMe;
    std::vector<::Engine::Handle<::Engine::ParticleSystemRenderer>> renderers;
    RenderType m_type = RenderType::FRONT;

    void updateByRenderQueue();
    // The per-frame step; LateUpdate runs it.
    void Sort();

    void RemapReferences(const ::Engine::InstantiateMap& map) override { map.Remap(widgetInFrontOfMe); }

protected:
    void Awake() override;
    void LateUpdate() override { Sort(); }
};
