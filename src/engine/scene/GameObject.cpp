/*
 * Builds, searches, copies and takes apart the tree of scene objects. An object owns its
 * components and, through its transform's child list, its child objects; links back to parent and
 * owner are raw pointers, and objects without a parent belong to the scene. Each object caches its
 * activity, which UpdateActiveInHierarchy works out from the parent's cached value and passes
 * down, refreshing behaviours on the way. Instantiate copies the whole tree, remaps its
 * references, places it and only then activates it.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"

namespace Engine {
namespace {

std::shared_ptr<Transform> MakeTransform(GameObject::TransformKind kind) {
    if (kind == GameObject::TransformKind::Rect) {
        return MakeObject<RectTransform>();
    }
    return MakeObject<Transform>();
}

// Searches depth first, testing an object before its children. An inactive object ends its branch,
// because nothing below it can be active in the hierarchy.
GameObject* FindActiveByName(GameObject* object, std::string_view name) {
    if (!object->activeInHierarchy()) {
        return nullptr;
    }
    if (object->name == name) {
        return object;
    }
    Transform* transform = object->transform();
    for (std::size_t i = 0; i < transform->childCount(); ++i) {
        if (GameObject* found = FindActiveByName(transform->GetChild(i)->gameObject(), name)) {
            return found;
        }
    }
    return nullptr;
}

void CollectTagged(GameObject* object, std::string_view tag, std::vector<GameObject*>& out) {
    if (!object->activeInHierarchy()) {
        return;
    }
    if (object->tag == tag) {
        out.push_back(object);
    }
    Transform* transform = object->transform();
    for (std::size_t i = 0; i < transform->childCount(); ++i) {
        CollectTagged(transform->GetChild(i)->gameObject(), tag, out);
    }
}

}  // namespace

GameObject::GameObject(Key key, std::string name, TransformKind kind)
    : GameObject(key, std::move(name), MakeTransform(kind)) {}

// The transform becomes the first entry in the component list. That entry owns it, and
// transformComponent is a raw shortcut to it.
GameObject::GameObject(Key, std::string name, std::shared_ptr<Transform> transform) : Object(std::move(name)) {
    transform->owner = this;
    // Reads the member because the parameter of the same name has already been moved into the
    // base.
    transform->name = this->name;
    transformComponent = transform.get();
    components.push_back(std::move(transform));
}

GameObject::~GameObject() {
    // Children freed with us (never destroyed) must not point back at a freed parent.
    for (const auto& child : transformComponent->children) {
        child->transformComponent->parentTransform = nullptr;
    }
}

GameObject* GameObject::Create(std::string name) {
    auto object = MakeObject<GameObject>(Key{}, std::move(name), TransformKind::Plain);
    // Taken before the move, which leaves `object` empty and gives ownership to the scene.
    GameObject* raw = object.get();
    Scene::Active().AddRoot(std::move(object));
    return raw;
}

GameObject* GameObject::CreateWithRectTransform(std::string name) {
    auto object = MakeObject<GameObject>(Key{}, std::move(name), TransformKind::Rect);
    GameObject* raw = object.get();
    Scene::Active().AddRoot(std::move(object));
    return raw;
}

// A plain name is looked for at every depth, while anything with a slash is a path that starts at
// a root. So "A" can find a nested object, but "/A" matches only a root.
GameObject* GameObject::Find(std::string_view nameOrPath) {
    if (nameOrPath.empty()) {
        return nullptr;
    }
    Scene& scene = Scene::Active();
    if (nameOrPath.find('/') == std::string_view::npos) {
        for (std::size_t i = 0; i < scene.rootCount(); ++i) {
            if (GameObject* found = FindActiveByName(scene.GetRoot(i), nameOrPath)) {
                return found;
            }
        }
        return nullptr;
    }
    if (nameOrPath.front() == '/') {
        nameOrPath.remove_prefix(1);
    }
    // For "/A/B/C" the leading slash is already gone, so slash is 1, rootName is "A" and rest is
    // "B/C". For "/A" no slash remains, rootName is "A" and rest is empty.
    std::size_t slash = nameOrPath.find('/');
    std::string_view rootName = nameOrPath.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
    // Several roots may share a name. When the rest of the path is not found or is inactive under
    // one, the search goes on with the next.
    for (std::size_t i = 0; i < scene.rootCount(); ++i) {
        GameObject* root = scene.GetRoot(i);
        if (root->name != rootName || !root->activeInHierarchy()) {
            continue;
        }
        if (rest.empty()) {
            return root;
        }
        Transform* found = root->transform()->Find(rest);
        if (found != nullptr && found->gameObject()->activeInHierarchy()) {
            return found->gameObject();
        }
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    Scene& scene = Scene::Active();
    for (std::size_t i = 0; i < scene.rootCount(); ++i) {
        CollectTagged(scene.GetRoot(i), tag, out);
    }
    return out;
}

Component* GameObject::GetComponentAtIndex(std::size_t index) const {
    return index < components.size() ? components[index].get() : nullptr;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    std::shared_ptr<Component> component = ComponentRegistry::Create(typeName);
    if (!component) {
        Log::Error("GameObject::AddComponent: unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    if (dynamic_cast<Transform*>(component.get()) != nullptr) {
        Log::Error("GameObject::AddComponent: \"" + name + "\" already has a transform");
        return nullptr;
    }
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

// Takes ownership of the component. Owner, name and list entry are in place before OnAttached, and
// OnAttached runs before Refresh, which on an active object can call Awake and OnEnable before
// this returns. On an inactive object the behaviour wakes when the object is activated.
void GameObject::Attach(std::shared_ptr<Component> component) {
    if (IsDestroyed() || IsBeingDestroyed()) {
        throw Exception("GameObject::AddComponent: \"" + name + "\" was destroyed");
    }
    Component* raw = component.get();
    raw->owner = this;
    raw->name = name;
    components.push_back(std::move(component));
    raw->OnAttached();
    if (auto* behaviour = dynamic_cast<Behaviour*>(raw)) {
        behaviour->Refresh();
    }
}

void GameObject::Detach(const Component* component) {
    auto it = std::find_if(components.begin(), components.end(),
                           [component](const auto& entry) { return entry.get() == component; });
    if (it != components.end()) {
        // Hands the shared pointer over instead of letting erase drop it, because
        // Component::OnDestroyObject calls this while the component's own code is still running.
        Scene::Active().Bury(std::move(*it));
        components.erase(it);
    }
}

GameObject* GameObject::Parent() const {
    Transform* parent = transformComponent->parentTransform;
    return parent != nullptr ? parent->gameObject() : nullptr;
}

void GameObject::SetActive(bool value) {
    if (activeSelfValue == value) {
        return;
    }
    activeSelfValue = value;
    UpdateActiveInHierarchy();
}

// Recomputes the cached activity and stops if it has not changed. With an inactive parent,
// SetActive(true) on a child sets its own flag, but `now` is still false, so no callback runs
// until the parent is activated.
void GameObject::UpdateActiveInHierarchy() {
    const GameObject* parent = Parent();
    const bool now = activeSelfValue && !IsBeingDestroyed() && !IsDestroyed() &&
                     (parent == nullptr || parent->activeHierarchyValue);
    if (now == activeHierarchyValue) {
        return;
    }
    // Stored before the walk below, since each child works out its own value from this one.
    activeHierarchyValue = now;
    // Copies: callbacks may add or remove components and children.
    std::vector<std::shared_ptr<Component>> current = components;
    for (const auto& component : current) {
        if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour != nullptr && !behaviour->IsDestroyed()) {
            behaviour->Refresh();
            // Disabling a behaviour leaves its routines running, so deactivation has to stop them
            // here, after OnDisable.
            if (!now) {
                behaviour->StopAllCoroutines();
            }
        }
    }
    std::vector<std::shared_ptr<GameObject>> children = transformComponent->children;
    for (const auto& child : children) {
        // A callback may have destroyed a child in the copied list or moved it elsewhere; such a
        // child no longer takes its activity from this object.
        if (!child->IsDestroyed() && child->Parent() == this) {
            child->UpdateActiveInHierarchy();
        }
    }
}

// Offers the message to each component and does not stop at the first taker. The copied list keeps
// components alive if a handler removes one, and those already destroyed are skipped.
bool GameObject::SendMessage(const std::string& method, const std::string& argument) {
    bool handled = false;
    std::vector<std::shared_ptr<Component>> current = components;
    for (const auto& component : current) {
        if (!component->IsDestroyed() && component->ReceiveMessage(method, argument)) {
            handled = true;
        }
    }
    if (!handled) {
        Log::Error("GameObject::SendMessage: no receiver for \"" + method + "\" on \"" + name + "\"");
    }
    return handled;
}

// Relies on the object already being marked as being destroyed: that makes the first step compute
// inactive and keeps components from detaching themselves one by one.
void GameObject::OnDestroyObject() {
    // Every OnDisable below runs before any OnDestroy.
    UpdateActiveInHierarchy();
    // A copy is needed because each destroyed child erases itself from the original list.
    std::vector<std::shared_ptr<GameObject>> children = transformComponent->children;
    for (const auto& child : children) {
        Object::DestroyImmediate(child.get());
    }
    std::vector<std::shared_ptr<Component>> current = components;
    for (const auto& component : current) {
        if (component.get() != transformComponent) {
            Object::DestroyImmediate(component.get());
        }
    }
    // The transform goes after the other components, so their OnDestroy can still use it.
    Object::DestroyImmediate(transformComponent);
    // Unlinks the object from its parent, or from the scene's roots if it has none. The owning
    // pointer is moved out to Bury before the erase, since it may be the last one while this
    // method is still running.
    if (Transform* parent = transformComponent->parentTransform) {
        transformComponent->parentTransform = nullptr;
        auto& siblings = parent->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& sibling) { return sibling.get() == this; });
        if (it != siblings.end()) {
            Scene::Active().Bury(std::move(*it));
            siblings.erase(it);
        }
    } else {
        Scene::Active().Bury(Scene::Active().RemoveRoot(this));
    }
}

// Copies an object, then its components, then its children by recursion, recording each pair in
// the map. Destroyed components and children are left out. A failed copy throws, and Instantiate
// turns that into an error line.
std::shared_ptr<GameObject> GameObject::CopyTree(const GameObject& original, InstantiateMap& map) {
    std::shared_ptr<Component> transformCopy = original.transformComponent->Clone();
    auto transform = std::dynamic_pointer_cast<Transform>(transformCopy);
    if (!transform) {
        throw Exception("GameObject::Instantiate: the transform of \"" + original.name + "\" did not copy");
    }
    auto copy = MakeObject<GameObject>(Key{}, original.name, std::move(transform));
    map.Add(&original, copy.get());
    map.Add(original.transformComponent, copy->transformComponent);
    copy->layer = original.layer;
    copy->tag = original.tag;
    copy->activeSelfValue = original.activeSelfValue;
    // Stays inactive until the whole tree is in place, so no Awake sees half a copy.
    copy->activeHierarchyValue = false;
    for (const auto& component : original.components) {
        if (component.get() == original.transformComponent || component->IsDestroyed()) {
            continue;
        }
        std::shared_ptr<Component> clone = component->Clone();
        if (!clone) {
            throw Exception("GameObject::Instantiate: a component of \"" + original.name + "\" did not copy");
        }
        clone->owner = copy.get();
        clone->name = copy->name;
        map.Add(component.get(), clone.get());
        copy->components.push_back(clone);
        // Runs before this object's children are copied and before any remapping, so references in
        // the clone may still point at the original tree.
        clone->OnAttached();
    }
    for (const auto& child : original.transformComponent->children) {
        if (child->IsDestroyed()) {
            continue;
        }
        std::shared_ptr<GameObject> childCopy = CopyTree(*child, map);
        childCopy->transformComponent->parentTransform = copy->transformComponent;
        copy->transformComponent->children.push_back(std::move(childCopy));
    }
    return copy;
}

// Needs the complete map, hence a second pass: a component on the root may refer to a grandchild
// that had no copy yet when the root was copied.
void GameObject::RemapTree(const InstantiateMap& map) {
    for (const auto& component : components) {
        component->RemapReferences(map);
    }
    for (const auto& child : transformComponent->children) {
        child->RemapTree(map);
    }
}

GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    if (original.IsDestroyed() || original.IsBeingDestroyed()) {
        Log::Error("GameObject::Instantiate: \"" + original.name + "\" was destroyed");
        return nullptr;
    }
    if (parent != nullptr && (parent->IsDestroyed() || parent->gameObject() == nullptr)) {
        Log::Error("GameObject::Instantiate: the parent for \"" + original.name + "\" was destroyed");
        return nullptr;
    }
    std::shared_ptr<GameObject> copy;
    // Nothing has been added to the scene or the parent yet, so a failure here just drops the
    // partial copy.
    try {
        InstantiateMap map;
        copy = CopyTree(original, map);
        copy->RemapTree(map);
    } catch (const std::exception& error) {
        Log::Error("GameObject::Instantiate: cannot copy \"" + original.name + "\": " + error.what());
        return nullptr;
    }
    // Only the top object gets the suffix. Its components took the plain name during the copy, and
    // its children keep theirs.
    copy->name = original.name + "(Clone)";
    GameObject* raw = copy.get();
    Transform* transform = raw->transformComponent;
    const Transform* source = original.transformComponent;
    // Without a parent, local and world pose are the same, so the source's world values are stored
    // as local ones. With no rotation or scaling, a source at local x = 1 under a parent at x = 5
    // gives a copy at x = 6.
    if (parent == nullptr) {
        transform->local.position = source->position();
        transform->local.rotation = source->rotation();
        Scene::Active().AddRoot(std::move(copy));
    } else {
        transform->parentTransform = parent;
        parent->children.push_back(std::move(copy));
        // The parent link is set first because a world pose becomes a local one only relative to a
        // parent. Without worldPositionStays the copy keeps its cloned local values and so moves
        // along with the new parent.
        if (worldPositionStays) {
            transform->SetPosition(source->position());
            transform->SetRotation(source->rotation());
        }
    }
    transform->MarkDirty();
    // The copy was held inactive until now, so Awake and OnEnable run here, with name, parent and
    // pose settled. If the original's own flag is off or the parent is inactive, nothing is
    // called.
    raw->UpdateActiveInHierarchy();
    return raw;
}

}  // namespace Engine
