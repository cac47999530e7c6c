/*
 * Looks up descendants by path through Transform::Find and hands null on when nothing matches.
 */
#include "host/scene/TransformExtension.h"

using ::Engine::GameObject;
using ::Engine::Transform;

Transform* TransformExtension::FindChild(const Transform& transform, std::string_view path) {
    return transform.Find(path);
}

GameObject* TransformExtension::FindGameObject(const Transform& transform, std::string_view path) {
    Transform* child = FindChild(transform, path);
    return child != nullptr ? child->gameObject() : nullptr;
}

Transform* TransformExtension::FindRecursively(const Transform& transform, std::string_view path) {
    // The whole path is tried afresh at each node, so "a/b" matches at any depth where a has a
    // child b; a match here wins over deeper ones.
    if (Transform* found = FindChild(transform, path)) {
        return found;
    }
    for (std::size_t i = 0; i < transform.childCount(); ++i) {
        if (Transform* found = FindRecursively(*transform.GetChild(i), path)) {
            return found;
        }
    }
    return nullptr;
}
