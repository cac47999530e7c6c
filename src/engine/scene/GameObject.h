#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace Engine {

// A scene object: a name, a layer, a tag, an active flag and its components, the transform first.
// Root objects are owned by the Scene, the others by their parent's transform; raw pointers
// returned here last one call, keep a Handle<GameObject> across frames. Main thread only.
class GameObject final : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    enum class TransformKind { Plain, Rect };

    // Through Create only (the key keeps MakeObject out).
    GameObject(Key, std::string name, TransformKind kind);
    GameObject(Key, std::string name, std::shared_ptr<Transform> transform);
    ~GameObject() override;

    // A new active root object of the scene.
    static GameObject* Create(std::string name = "New Game Object");
    static GameObject* CreateWithRectTransform(std::string name = "New Game Object");
    // An active object by name, or by path from a root ("/Root/Child" or "Root/Child").
    static GameObject* Find(std::string_view nameOrPath);
    // Active objects with this tag, in hierarchy order.
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    // Deep copy of the object, its descendants and every component, named "<name>(Clone)". The copy
    // keeps the original's world position and rotation, or with a parent and !worldPositionStays
    // takes the original's local placement under that parent. Components then remap their
    // references into the copy (Component::RemapReferences); Awake and OnEnable run once the
    // whole copy is in place. nullptr with an error line for a destroyed original or a component
    // whose copy fails.
    static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr,
                                   bool worldPositionStays = true);
    // Copies the component's whole object and returns the matching component of the copy.
    template <class T>
    static T* Instantiate(const T& component, Transform* parent = nullptr, bool worldPositionStays = true);

    Transform* transform() const { return transformComponent; }
    int layer = 0;
    std::string tag = "Untagged";
    bool CompareTag(std::string_view value) const { return tag == value; }

    bool activeSelf() const { return activeSelfValue; }
    bool activeInHierarchy() const { return activeHierarchyValue; }
    void SetActive(bool value);

    // The component is owned by this object. Awake and OnEnable run at once when the object is
    // active (so a constructor sees no object yet; initialise in Awake).
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        static_assert(!std::is_base_of_v<Transform, T>, "an object has exactly one transform");
        auto component = MakeObject<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // By registered type name; nullptr with an error line for an unknown name.
    Component* AddComponent(std::string_view typeName);

    std::size_t componentCount() const { return components.size(); }
    Component* GetComponentAtIndex(std::size_t index) const;

    template <class T>
    T* GetComponent() const {
        for (const auto& component : components) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed != nullptr && !component->IsDestroyed()) {
                return typed;
            }
        }
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& component : components) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed != nullptr && !component->IsDestroyed()) {
                out.push_back(typed);
            }
        }
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // This object first, then descendants depth first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeHierarchyValue) {
            return nullptr;
        }
        if (T* found = GetComponent<T>()) {
            return found;
        }
        for (const auto& child : transformComponent->children) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const GameObject* object = this; object != nullptr; object = object->Parent()) {
            if (includeInactive || object->activeHierarchyValue) {
                if (T* found = object->GetComponent<T>()) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const GameObject* object = this; object != nullptr; object = object->Parent()) {
            if (includeInactive || object->activeHierarchyValue) {
                object->GetComponents(out);
            }
        }
        return out;
    }

    // Calls the method on every component of this object that takes it; false with an error line
    // when none does.
    bool SendMessage(const std::string& method, const std::string& argument = {});

protected:
    void OnDestroyObject() override;

private:
    friend class Transform;
    friend class Component;
    friend class Behaviour;
    friend class Scene;

    void Attach(std::shared_ptr<Component> component);
    void Detach(const Component* component);
    GameObject* Parent() const;
    // Recomputes activeInHierarchy here and below, running OnEnable/OnDisable where it changes.
    void UpdateActiveInHierarchy();
    static std::shared_ptr<GameObject> CopyTree(const GameObject& original, InstantiateMap& map);
    void RemapTree(const InstantiateMap& map);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeHierarchyValue) {
            return;
        }
        GetComponents(out);
        for (const auto& child : transformComponent->children) {
            child->CollectInChildren(out, includeInactive);
        }
    }

    std::vector<std::shared_ptr<Component>> components;
    Transform* transformComponent = nullptr;
    bool activeSelfValue = true;
    bool activeHierarchyValue = true;
};

template <class T>
T* GameObject::Instantiate(const T& component, Transform* parent, bool worldPositionStays) {
    const GameObject* original = component.gameObject();
    if (original == nullptr) {
        return nullptr;
    }
    GameObject* copy = Instantiate(*original, parent, worldPositionStays);
    if (copy == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < original->components.size(); ++i) {
        if (original->components[i].get() == &component) {
            return dynamic_cast<T*>(copy->GetComponentAtIndex(i));
        }
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner != nullptr ? owner->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return owner != nullptr ? owner->GetComponents<T>() : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner != nullptr ? owner->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return owner != nullptr ? owner->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return owner != nullptr ? owner->GetComponentInParent<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInParent(bool includeInactive) const {
    return owner != nullptr ? owner->GetComponentsInParent<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace Engine
