#pragma once

#include <optional>
#include <vector>

#include "engine/scene/Behaviour.h"

namespace Engine {
class GameObject;
class MeshRenderer;
class UIWidget;
}  // namespace Engine

// Keeps the mesh renderers of its object (and active descendants) just in front of or just behind
// a widget's draw call by copying its render queue, so meshes sit between UI draw calls. Main
// thread only.
class UISortBehavior : public ::Engine::Cloneable<UISortBehavior, ::Engine::Behaviour> {
public:
    enum class RenderType { FRONT = 0, BACK = 1 };

    UISortBehavior() = default;
    UISortBehavior(const UISortBehavior& other)
        : Cloneable(other), widgetInFrontOfMe(other.widgetInFrontOfMe), m_type(other.m_type) {}

    ::Engine::Handle<::Engine::UIWidget> widgetInFrontOfMe;
    std::vector<::Engine::Handle<::Engine::MeshRenderer>> renderers;
    RenderType m_type = RenderType::FRONT;

    // The widget's draw-call queue + 1 (FRONT) or - 1 (BACK); nothing before it has a draw call.
    static std::optional<int> TargetQueue(const ::Engine::UIWidget* widget, RenderType type);

    // The per-frame step; LateUpdate runs it.
    void Sort();

    // Whether `object` and every object up to `top` are active themselves (while `top` wakes,
    // the hierarchy's activity is not settled yet).
    static bool ActiveBelow(const ::Engine::GameObject* object, const ::Engine::GameObject* top);

    void RemapReferences(const ::Engine::InstantiateMap& map) override { map.Remap(widgetInFrontOfMe); }

protected:
    void Awake() override;
    void LateUpdate() override { Sort(); }
};
