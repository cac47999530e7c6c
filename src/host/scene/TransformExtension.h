#pragma once

#include <string_view>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

// Child lookups by path on a transform. Main thread only.
class TransformExtension {
public:
    // Names separated by "/", relative to this transform; null when not found.
    static ::Engine::Transform* FindChild(const ::Engine::Transform& transform, std::string_view path);
    static ::Engine::GameObject* FindGameObject(const ::Engine::Transform& transform, std::string_view path);
    template <class T>
    static T* FindComponentInChildren(const ::Engine::Transform& transform, std::string_view path) {
        ::Engine::GameObject* object = FindGameObject(transform, path);
        return object != nullptr ? object->GetComponent<T>() : nullptr;
    }
    // FindChild here, else on each child in sibling order, depth first.
    static ::Engine::Transform* FindRecursively(const ::Engine::Transform& transform, std::string_view path);
};
