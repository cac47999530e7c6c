#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

class GameObject;
class Transform;

// During Instantiate: every original object and component of the copied tree to its copy, so a
// component can point its references into the copy instead of the original.
class InstantiateMap {
public:
    // nullptr when the object is not part of the copied tree.
    Object* Find(const Object* original) const {
        auto it = copies.find(original);
        return it != copies.end() ? it->second : nullptr;
    }
    // Leaves references outside the copied tree as they are.
    template <class T>
    void Remap(Handle<T>& handle) const {
        if (T* original = handle.Get()) {
            if (auto* copy = dynamic_cast<T*>(Find(original))) {
                handle = Handle<T>(copy);
            }
        }
    }
    void Add(const Object* original, Object* copy) { copies[original] = copy; }

private:
    std::unordered_map<const Object*, Object*> copies;
};

// Something attached to a scene object. The object owns its components (the transform first);
// a component lives as long as its object unless destroyed on its own. Main thread only.
//
// The lookup templates are defined in GameObject.h. Every component can be copied by Instantiate: derive through Cloneable<YourType, Base> (one
// line) or write Clone by hand.
class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject* gameObject() const { return owner; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // A fresh copy of the component's settings, not yet attached to any object.
    virtual std::shared_ptr<Component> Clone() const = 0;
    // After Instantiate copied the whole tree, before any callback of the copy: point references
    // to objects of the original tree at their copies (map.Remap(handle)).
    virtual void RemapReferences(const InstantiateMap& map) { (void)map; }
    // A host message or SendMessage by method name; returns whether this component took it.
    virtual bool ReceiveMessage(const std::string& method, const std::string& argument);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

protected:
    // Copies settings only: the copy has its own id and no object yet.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

    // Called once the component sits in its object's list, before any life cycle callback.
    virtual void OnAttached() {}
    void OnDestroyObject() override;

private:
    friend class GameObject;
    GameObject* owner = nullptr;
};

// Writes Clone for a component type from its copy constructor:
//   class Spinner : public Cloneable<Spinner, Behaviour> { ... };
template <class Derived, class Base>
class Cloneable : public Base {
public:
    using Base::Base;
    std::shared_ptr<Component> Clone() const override {
        return MakeObject<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace Engine

