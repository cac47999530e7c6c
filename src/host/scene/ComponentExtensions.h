#pragma once

#include <string_view>

#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"

namespace Engine {
class Component;
class GameObject;
class RectTransform;
}  // namespace Engine

// One-call placement, activation and lookup on any component (the transform meant is the
// component's own), so scripts cross the binding once instead of several times. Main thread only.
class ComponentExtensions {
public:
    static ::Engine::RectTransform* rectTransform(const ::Engine::Component& component);
    // Null detaches to the scene root; world position, rotation and scale stay.
    static void SetParent(::Engine::Component& component, ::Engine::Component* parent);
    static void SetParent(::Engine::Component& component, ::Engine::GameObject* parent);
    // The 2D forms keep z.
    static void SetLocalScale(::Engine::Component& component, ::Engine::Vector2 scale);
    static void SetLocalScale(::Engine::Component& component, ::Engine::Vector3 scale);
    static void SetLocalPosition(::Engine::Component& component, ::Engine::Vector2 position);
    static void SetLocalPosition(::Engine::Component& component, ::Engine::Vector3 position);
    static void SetLocalPositionX(::Engine::Component& component, float x);
    static void SetLocalPositionY(::Engine::Component& component, float y);
    static void SetPositionX(::Engine::Component& component, float x);
    static void SetPositionY(::Engine::Component& component, float y);
    static void SetPositionZ(::Engine::Component& component, float z);
    // One world Euler angle; the other two stay as currently reported.
    static void SetEulerAngleX(::Engine::Component& component, float degrees);
    static void SetEulerAngleY(::Engine::Component& component, float degrees);
    static void SetEulerAngleZ(::Engine::Component& component, float degrees);
    static void SetLocalEulerAngleX(::Engine::Component& component, float degrees);
    static ::Engine::Vector3 GetLocalPosition(const ::Engine::Component& component);
    static ::Engine::Vector3 GetPosition(const ::Engine::Component& component);
    static float GetLocalPositionX(const ::Engine::Component& component);
    static float GetLocalScaleY(const ::Engine::Component& component);
    static float GetPositionZ(const ::Engine::Component& component);
    static bool HasChild(const ::Engine::Component& component);
    // Nothing for a null component or one without an object.
    static void SetActive(::Engine::Component* component, bool value);
    static void SafeActive(::Engine::Component* component);
    static void SafeDeactive(::Engine::Component* component);
    // Depth first, the component's own object first, children in sibling order; inactive objects
    // only with includeInactive. Null when no object has exactly this name.
    static ::Engine::GameObject* FindDeep(const ::Engine::Component& component, std::string_view name,
                                          bool includeInactive);
    static ::Engine::GameObject* FindDeepWithLog(const ::Engine::Component& component, std::string_view name,
                                                 bool includeInactive);
    static float Remap(float value, float from1, float to1, float from2, float to2);
};
