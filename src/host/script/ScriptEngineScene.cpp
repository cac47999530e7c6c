// Script surface of the engine's scene classes, with the host's one-call extensions that scripts
// see as members of every component, scene object and transform.
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "host/scene/ComponentExtensions.h"
#include "host/scene/GameObjectExtension.h"
#include "host/scene/TransformExtension.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"

namespace {

// A 2D or 3D vector table: without z, the 2D forms of the extensions keep the current z.
struct VectorArg {
    ::Engine::Vector3 value;
    // Says whether the table carried a z at all. The setters that take this argument test it first
    // and use value.z only when it is true, so a z of 0 the script wrote is not mistaken for one
    // it left out.
    bool hasZ = false;
};

}  // namespace

namespace Engine {

// The specialization sits in Engine because the LuaStack template belongs to that namespace, and
// it must come before the registrations below, whose lambdas take a VectorArg. It only reads from
// Lua: there is no push here, so a VectorArg can be a parameter of a script method but not its
// result.
template <>
struct LuaStack<VectorArg> {
    // Only the Lua type is tested, so a table with none of the vector fields passes too. The check
    // is enough to tell SetLocalScale(table) from SetLocalScale(x, y), whose arguments are
    // numbers.
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::Table; }
    // Reads the table twice: once as a Vector3 for the numbers, then once more for z alone,
    // because a Vector3 cannot show whether its z came from the script. For {x=1, y=2} hasZ ends
    // up false, for {x=1, y=2, z=0} it ends up true.
    static VectorArg Get(LuaContext c, int i) {
        VectorArg arg;
        arg.value = LuaStack<Vector3>::Get(c, i);
        // Taken before anything is pushed. A relative index such as -1 would mean another value
        // once the stack has grown, while the absolute one keeps naming the table.
        const int index = LuaApi::AbsIndex(c.L, i);
        LuaApi::GetField(c.L, index, "z");
        // Only nil counts as missing, so a z of 0 is a given z.
        arg.hasZ = LuaApi::Type(c.L, -1) != LuaType::Nil;
        // Setting the top to -2 drops exactly one value, the z just read. It has to follow the
        // type test, and it leaves the stack as high as the caller had it, so the indices of the
        // other arguments still hold.
        LuaApi::SetTop(c.L, -2);
        return arg;
    }
};

}  // namespace Engine

namespace GameCore::Registrations {

using ::Engine::Component;
using ::Engine::GameObject;
using ::Engine::LuaClass;
using ::Engine::LuaState;
using ::Engine::Transform;
using ::Engine::Vector2;
using ::Engine::Vector3;
using Components = ::Engine::LuaArray<Component*>;
using CE = ComponentExtensions;
using GE = GameObjectExtension;
using TE = TransformExtension;

namespace {

// The lookup itself is done by the type descriptor: type.type holds one function for each kind of
// search, and these helpers only choose which to call. An argument that names no known type has a
// null descriptor and gives null, the same answer as a search that finds nothing, so a caller
// cannot tell the two apart.
Component* GetComponentOf(const GameObject& o, const ComponentTypeArg& type) {
    return type.type != nullptr ? type.type->get(o) : nullptr;
}
// The flag goes to the descriptor unchanged; the script form without it is given false in
// AddLookups.
Component* GetComponentInChildrenOf(const GameObject& o, const ComponentTypeArg& type, bool inactive) {
    return type.type != nullptr ? type.type->getInChildren(o, inactive) : nullptr;
}
// Same contract as the search in children, with the descriptor's parent search in its place: null
// for an unknown type, and the flag passed on as it came.
Component* GetComponentInParentOf(const GameObject& o, const ComponentTypeArg& type, bool inactive) {
    return type.type != nullptr ? type.type->getInParent(o, inactive) : nullptr;
}
// Unlike the single lookups this one has no null result. An unknown type gives an empty list, so a
// script can loop over the answer without testing it first.
Components GetComponentsOf(const GameObject& o, const ComponentTypeArg& type) {
    Components out;
    if (type.type != nullptr) {
        // The descriptor fills the list in place. The items are plain pointers, so the list does
        // not own the components and says nothing about how long they live.
        type.type->getAll(o, out.items);
    }
    return out;
}
// Follows GetComponentsOf in returning an empty list for an unknown type. Note the argument order
// of the descriptor call: the flag comes before the output list.
Components GetComponentsInChildrenOf(const GameObject& o, const ComponentTypeArg& type, bool inactive) {
    Components out;
    if (type.type != nullptr) {
        type.type->getAllInChildren(o, inactive, out.items);
    }
    return out;
}
// The list form of the parent search; an unknown type leaves the list empty here as well.
Components GetComponentsInParentOf(const GameObject& o, const ComponentTypeArg& type, bool inactive) {
    Components out;
    if (type.type != nullptr) {
        type.type->getAllInParent(o, inactive, out.items);
    }
    return out;
}

// Turns a component into the object it sits on for the lookups below. The null test must come
// before the dereference, and the exception lets the callers take a reference without testing
// again. SendMessage on a component does not go through here: it answers false when there is no
// object.
const GameObject& ObjectOf(const Component& c) {
    if (c.gameObject() == nullptr) {
        throw ::Engine::DestroyedObjectException("Engine.Component: the component has no scene object");
    }
    return *c.gameObject();
}

// The lookups, on a scene object (S = GameObject) or on a component (S = Component).
template <class S>
const GameObject& Owner(const S& self) {
    // The choice is made while compiling, and the branch not taken is dropped for that S. With a
    // plain if, both branches would have to compile for both types, and ObjectOf takes a
    // Component, not a GameObject. The test is for exactly GameObject; any other S must convert to
    // Component.
    if constexpr (std::is_same_v<S, GameObject>) {
        return self;
    } else {
        return ObjectOf(self);
    }
}

// Joins the two steps that the lambdas in AddLookups also follow: find the owning object, then
// search on it. For a component without an object, Owner throws before the type is looked at, so
// an unknown type gives null only when the object is there.
template <class S>
Component* GetComponentOn(const S& s, const ComponentTypeArg& type) {
    return GetComponentOf(Owner(s), type);
}

// Gives a class the six lookups. It is called for Component and for GameObject, so both offer the
// same names and the same rules. The children and parent searches are registered in two forms
// each, and the short form means inactive = false. A new lookup added here reaches both classes at
// once.
template <class S>
void AddLookups(LuaClass<S>& cls) {
    // The address of a template instance serves as the method, with S fixed by the class being
    // registered. The other lookups are lambdas, because they add the fixed false or choose
    // between forms.
    cls.Method("GetComponent", &GetComponentOn<S>)
        .Method("GetComponents", [](const S& s, const ComponentTypeArg& t) { return GetComponentsOf(Owner(s), t); })
        .Method("GetComponentInChildren",
                [](const S& s, const ComponentTypeArg& t) { return GetComponentInChildrenOf(Owner(s), t, false); })
        .Method("GetComponentInChildren", [](const S& s, const ComponentTypeArg& t,
                                             bool inactive) { return GetComponentInChildrenOf(Owner(s), t, inactive); })
        .Method("GetComponentsInChildren",
                [](const S& s, const ComponentTypeArg& t) { return GetComponentsInChildrenOf(Owner(s), t, false); })
        .Method("GetComponentsInChildren",
                [](const S& s, const ComponentTypeArg& t, bool inactive) {
                    return GetComponentsInChildrenOf(Owner(s), t, inactive);
                })
        .Method("GetComponentInParent",
                [](const S& s, const ComponentTypeArg& t) { return GetComponentInParentOf(Owner(s), t, false); })
        .Method("GetComponentInParent", [](const S& s, const ComponentTypeArg& t,
                                           bool inactive) { return GetComponentInParentOf(Owner(s), t, inactive); })
        .Method("GetComponentsInParent",
                [](const S& s, const ComponentTypeArg& t) { return GetComponentsInParentOf(Owner(s), t, false); })
        .Method("GetComponentsInParent", [](const S& s, const ComponentTypeArg& t, bool inactive) {
            return GetComponentsInParentOf(Owner(s), t, inactive);
        });
}

// SetParent is both the transform's own and an extension of every component; a transform answers
// to both forms.
template <class C>
void AddSetParentExtension(LuaClass<C>& cls) {
    // Two forms, so a script can hand over either a component or a scene object as the new parent.
    // The pointer is passed on without a null test, so what a null parent means is up to the
    // extension.
    cls.Method("SetParent", [](C& c, Component* parent) { CE::SetParent(c, parent); })
        .Method("SetParent", [](C& c, GameObject* parent) { CE::SetParent(c, parent); });
}

}  // namespace

// Registers the base that Component and GameObject name in their own Base call. Instantiate has
// five forms: three start from a scene object and two from a component, and only the scene object
// has one with worldPositionStays.
void RegisterObject(LuaState& lua) {
    using O = ::Engine::Object;
    lua.Class<O>("Engine.Object")
        .Field("name", &O::name)
        .Field("hideFlags", &O::hideFlags)
        .Method("GetInstanceID", &O::GetInstanceID)
        .Static("Destroy", [](O* o) { O::Destroy(o); })
        .Static("DestroyImmediate", [](O* o) { O::DestroyImmediate(o); })
        .Static("Instantiate", [](const GameObject& original) { return GameObject::Instantiate(original); })
        .Static("Instantiate",
                [](const GameObject& original, Transform* parent) { return GameObject::Instantiate(original, parent); })
        .Static("Instantiate",
                [](const GameObject& original, Transform* parent, bool worldPositionStays) {
                    // The only form that hands the flag over. The shorter ones leave it out of the
                    // native call, so they follow whatever the native function does without it.
                    return GameObject::Instantiate(original, parent, worldPositionStays);
                })
        .Static("Instantiate", [](const Component& original) { return GameObject::Instantiate(original); })
        .Static("Instantiate", [](const Component& original, Transform* parent) {
            return GameObject::Instantiate(original, parent);
        });
    // Makes the flags available by name for the hideFlags field above and for
    // SetHideFlagsRecursively on scene objects. The values come from the native enum, so a
    // renumbering there needs no change here, but a new flag has to be added by hand.
    lua.Enum<::Engine::HideFlags>("Engine.HideFlags")
        .Value("None", ::Engine::HideFlags::None)
        .Value("HideInHierarchy", ::Engine::HideFlags::HideInHierarchy)
        .Value("HideInInspector", ::Engine::HideFlags::HideInInspector)
        .Value("DontSaveInEditor", ::Engine::HideFlags::DontSaveInEditor)
        .Value("NotEditable", ::Engine::HideFlags::NotEditable)
        .Value("DontSaveInBuild", ::Engine::HideFlags::DontSaveInBuild)
        .Value("DontUnloadUnusedAsset", ::Engine::HideFlags::DontUnloadUnusedAsset)
        .Value("DontSave", ::Engine::HideFlags::DontSave)
        .Value("HideAndDontSave", ::Engine::HideFlags::HideAndDontSave);
}

// What is registered here is meant for every component class, since Behaviour and Transform name
// Component as their base and RectTransform names Transform. A change to a name or to an argument
// list therefore touches the scripts of all of them.
void RegisterComponent(LuaState& lua) {
    // The class object is kept in a variable because registration goes on after the chain:
    // AddSetParentExtension and AddLookups add to the same class.
    auto cls = lua.Class<Component>("Engine.Component");
    cls.Base<::Engine::Object>()
        .Property("gameObject", [](const Component& c) { return c.gameObject(); })
        .Property("transform", [](const Component& c) { return c.transform(); })
        .Property("tag", [](const Component& c) { return c.tag(); })
        .Method("CompareTag", [](const Component& c, const std::string& tag) { return c.CompareTag(tag); })
        .Method("SendMessage",
                [](const Component& c, const std::string& method) {
                    // The null test comes first and short-circuits, so a component without an
                    // object answers false instead of throwing as the lookups do. False can thus
                    // mean either that there was no object or that the object's own SendMessage
                    // returned false.
                    return c.gameObject() != nullptr && c.gameObject()->SendMessage(method);
                })
        .Method("SendMessage",
                [](const Component& c, const std::string& method, const std::string& argument) {
                    return c.gameObject() != nullptr && c.gameObject()->SendMessage(method, argument);
                })
        // The extensions every component answers to.
        .Property("rectTransform", [](const Component& c) { return CE::rectTransform(c); })
        .Method("SetLocalScale",
                [](Component& c, const VectorArg& v) {
                    // Picks the native overload by the table's shape: {x=2, y=3} goes out as
                    // Vector2{2, 3}, and {x=2, y=3, z=1} as the full Vector3. Passing v.value in
                    // both cases would overwrite z for scripts that gave only two numbers.
                    v.hasZ ? CE::SetLocalScale(c, v.value) : CE::SetLocalScale(c, Vector2{v.value.x, v.value.y});
                })
        .Method("SetLocalScale", [](Component& c, float x, float y) { CE::SetLocalScale(c, Vector2{x, y}); })
        .Method("SetLocalScale", [](Component& c, float x, float y, float z) { CE::SetLocalScale(c, Vector3{x, y, z}); })
        .Method("SetLocalPosition",
                [](Component& c, const VectorArg& v) {
                    // The same choice as for the scale. A script that moves something in the plane
                    // with {x=5, y=0} keeps its depth, while {x=5, y=0, z=0} sets it to 0.
                    v.hasZ ? CE::SetLocalPosition(c, v.value) : CE::SetLocalPosition(c, Vector2{v.value.x, v.value.y});
                })
        .Method("SetLocalPosition", [](Component& c, float x, float y) { CE::SetLocalPosition(c, Vector2{x, y}); })
        .Method("SetLocalPosition",
                [](Component& c, float x, float y, float z) { CE::SetLocalPosition(c, Vector3{x, y, z}); })
        .Method("SetLocalPositionX", &CE::SetLocalPositionX)
        .Method("SetLocalPositionY", &CE::SetLocalPositionY)
        .Method("SetPositionX", &CE::SetPositionX)
        .Method("SetPositionY", &CE::SetPositionY)
        .Method("SetPositionZ", &CE::SetPositionZ)
        .Method("SetEulerAngleX", &CE::SetEulerAngleX)
        .Method("SetEulerAngleY", &CE::SetEulerAngleY)
        .Method("SetEulerAngleZ", &CE::SetEulerAngleZ)
        .Method("SetLocalEulerAngleX", &CE::SetLocalEulerAngleX)
        .Method("GetLocalPosition", &CE::GetLocalPosition)
        .Method("GetPosition", &CE::GetPosition)
        .Method("GetLocalPositionX", &CE::GetLocalPositionX)
        .Method("GetLocalScaleY", &CE::GetLocalScaleY)
        .Method("GetPositionZ", &CE::GetPositionZ)
        .Method("HasChild", &CE::HasChild)
        .Method("SetActive", [](Component& c, bool value) { CE::SetActive(&c, value); })
        .Method("SafeActive", [](Component& c) { CE::SafeActive(&c); })
        .Method("SafeDeactive", [](Component& c) { CE::SafeDeactive(&c); })
        .Method("FindDeep", [](const Component& c, const std::string& name) { return CE::FindDeep(c, name, false); })
        .Method("FindDeep", [](const Component& c, const std::string& name,
                               bool includeInactive) { return CE::FindDeep(c, name, includeInactive); })
        .Method("FindDeepWithLog",
                [](const Component& c, const std::string& name) { return CE::FindDeepWithLog(c, name, false); })
        .Method("FindDeepWithLog", [](const Component& c, const std::string& name,
                                      bool includeInactive) { return CE::FindDeepWithLog(c, name, includeInactive); })
        .Static("Remap", &CE::Remap);
    AddSetParentExtension(cls);
    AddLookups(cls);
    // The component type is declared under its short name, while the class itself is registered as
    // "Engine.Component". The two names are separate strings and have to be kept in step by hand.
    DeclareComponentType<Component>(lua, "Component");
}

// RegisterFrameWaits opens the same class under the same name to add the coroutine methods, so a
// change to "Engine.Behaviour" must be made in both places. Writing enabled goes through
// SetEnabled and not straight to a field; isActiveAndEnabled has no setter.
void RegisterBehaviour(LuaState& lua) {
    using B = ::Engine::Behaviour;
    lua.Class<B>("Engine.Behaviour")
        .Base<Component>()
        .Property(
            "enabled", [](const B& b) { return b.enabled(); }, [](B& b, bool value) { b.SetEnabled(value); })
        .Property("isActiveAndEnabled", [](const B& b) { return b.isActiveAndEnabled(); });
    DeclareComponentType<B>(lua, "Behaviour");
}

// Scene objects take Object as their base and not Component, so the component extensions do not
// come to them by inheritance. That is why SendMessage, CompareTag, SetActive and the lookups are
// registered here a second time.
void RegisterGameObject(LuaState& lua) {
    auto cls = lua.Class<GameObject>("Engine.GameObject");
    cls.Base<::Engine::Object>()
        .Constructor([]() { return GameObject::Create(); })
        .Constructor([](const std::string& name) { return GameObject::Create(name); })
        .Static("Find", [](const std::string& path) { return GameObject::Find(path); })
        .Static("FindWithTag",
                [](const std::string& tag) {
                    // Collects all matches and keeps the first, so it costs as much as
                    // FindGameObjectsWithTag. The empty test is needed because front() on an empty
                    // vector is undefined. The list is local, but the pointer is copied out of it
                    // before it goes.
                    auto found = GameObject::FindGameObjectsWithTag(tag);
                    return found.empty() ? nullptr : found.front();
                })
        .Static("FindGameObjectsWithTag",
                [](const std::string& tag) { return ::Engine::LuaArray<GameObject*>{GameObject::FindGameObjectsWithTag(tag)}; })
        .Property("transform", [](const GameObject& o) { return o.transform(); })
        .Property("activeSelf", [](const GameObject& o) { return o.activeSelf(); })
        .Property("activeInHierarchy", [](const GameObject& o) { return o.activeInHierarchy(); })
        .Field("layer", &GameObject::layer)
        .Field("tag", &GameObject::tag)
        .Property("gameObject", [](GameObject& o) { return &o; })
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", [](const GameObject& o, const std::string& tag) { return o.CompareTag(tag); })
        .Method("SendMessage", [](GameObject& o, const std::string& method) { return o.SendMessage(method); })
        .Method("SendMessage", [](GameObject& o, const std::string& method,
                                  const std::string& argument) { return o.SendMessage(method, argument); })
        .Method("AddComponent", [](GameObject& o, const ComponentTypeArg& type) { return AddComponent(o, type); })
        // The extensions.
        .Method("FindGameObject", [](const GameObject& o, const std::string& path) { return GE::FindGameObject(o, path); })
        .Method("FindComponentInChildren",
                [](const GameObject& o, const std::string& path, const ComponentTypeArg& type) {
                    // The path picks one object, and the component is then looked for on that
                    // object alone, not below it. Either step may fail: a path that leads nowhere
                    // and an object without the component both give null.
                    GameObject* found = GE::FindGameObject(o, path);
                    return found != nullptr ? GetComponentOf(*found, type) : nullptr;
                })
        .Method("Move", [](GameObject& o, float x, float y) { return GE::Move(o, x, y); })
        .Method("Move", [](GameObject& o, Vector2 p) { return GE::Move(o, p); })
        .Method("LocalMove", [](GameObject& o, float x, float y) { return GE::LocalMove(o, x, y); })
        .Method("LocalMove", [](GameObject& o, Vector2 p) { return GE::LocalMove(o, p); })
        .Method("ReplaceSprite", [](GameObject& o, const std::string& path) { return GE::ReplaceSprite(o, path); })
        .Method("ReplaceSprite",
                [](GameObject& o, std::shared_ptr<::Engine::Sprite> sprite) { return GE::ReplaceSprite(o, std::move(sprite)); })
        .Method("ReplaceTexture2D", [](GameObject& o, std::shared_ptr<::Engine::Texture2D> texture) {
            // The texture's shared pointer is taken by value and moved on, so its ownership passes
            // to the extension without another change of the reference count.
            return GE::ReplaceTexture2D(o, std::move(texture));
        })
        .Method("SetHideFlagsRecursively",
                [](GameObject& o, ::Engine::HideFlags flags) { GE::SetHideFlagsRecursively(&o, flags); });
    // Here S is GameObject, so Owner returns the object itself and these lookups do not go through
    // the check that throws for a detached component.
    AddLookups(cls);
}

// Registers Transform first and then RectTransform, which names it as its base. Where the engine
// function has optional arguments or takes a vector, a lambda gives each script form its own fixed
// argument list; the three-number forms build the vector themselves.
void RegisterTransform(LuaState& lua) {
    using ::Engine::Quaternion;
    // Space is the optional last argument of Translate and Rotate. The forms without it call the
    // engine with the vector alone.
    lua.Enum<::Engine::Space>("Engine.Space").Value("World", ::Engine::Space::World).Value("Self", ::Engine::Space::Self);
    auto cls = lua.Class<Transform>("Engine.Transform");
    cls.Base<Component>()
        .Property(
            "parent", [](const Transform& t) { return t.parent(); },
            [](Transform& t, Transform* parent) { t.SetParent(parent); })
        .Property("root", [](const Transform& t) { return t.root(); })
        .Property("childCount", [](const Transform& t) { return static_cast<int>(t.childCount()); })
        .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
        .Property("lossyScale", &Transform::lossyScale)
        .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
        .Property("rotation", &Transform::rotation, &Transform::SetRotation)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Property("forward", &Transform::forward)
        .Field("hasChanged", &Transform::hasChanged)
        .Method("SetParent", [](Transform& t, Transform* parent) { return t.SetParent(parent); })
        .Method("SetParent", [](Transform& t, Transform* parent,
                                bool worldPositionStays) { return t.SetParent(parent, worldPositionStays); })
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
        .Method("GetChild",
                [](const Transform& t, int index) {
                    // The sign is tested before the cast, because a negative int turns into a huge
                    // size_t: -1 becomes 18446744073709551615 where size_t has 64 bits. Only the
                    // lower bound is handled here; an index past the last child goes to GetChild
                    // as it is.
                    return index < 0 ? nullptr : t.GetChild(static_cast<std::size_t>(index));
                })
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("IsChildOf", [](const Transform& t, const Transform* ancestor) { return t.IsChildOf(ancestor); })
        .Method("Find", [](const Transform& t, const std::string& path) { return t.Find(path); })
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("TransformPoint", [](const Transform& t, float x, float y, float z) { return t.TransformPoint({x, y, z}); })
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("InverseTransformPoint",
                [](const Transform& t, float x, float y, float z) { return t.InverseTransformPoint({x, y, z}); })
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("TransformVector", &Transform::TransformVector)
        .Method("InverseTransformVector", &Transform::InverseTransformVector)
        .Method("Translate", [](Transform& t, Vector3 v) { t.Translate(v); })
        .Method("Translate", [](Transform& t, Vector3 v, ::Engine::Space space) { t.Translate(v, space); })
        .Method("Translate", [](Transform& t, float x, float y, float z) { t.Translate({x, y, z}); })
        .Method("Rotate", [](Transform& t, Vector3 v) { t.Rotate(v); })
        .Method("Rotate", [](Transform& t, Vector3 v, ::Engine::Space space) { t.Rotate(v, space); })
        .Method("Rotate", [](Transform& t, float x, float y, float z) { t.Rotate({x, y, z}); })
        // The extensions.
        .Method("FindChild", [](const Transform& t, const std::string& path) { return TE::FindChild(t, path); })
        .Method("FindGameObject", [](const Transform& t, const std::string& path) { return TE::FindGameObject(t, path); })
        .Method("FindComponentInChildren",
                [](const Transform& t, const std::string& path, const ComponentTypeArg& type) {
                    // Works like the method of the same name on scene objects, but starts from the
                    // transform's own path search. The null test has to stand before the
                    // dereference in the next line.
                    GameObject* found = TE::FindGameObject(t, path);
                    return found != nullptr ? GetComponentOf(*found, type) : nullptr;
                })
        .Method("FindRecursively", [](const Transform& t, const std::string& path) { return TE::FindRecursively(t, path); });
    // Together with the two forms in the chain above, SetParent now has four on a transform: a
    // Transform with and without worldPositionStays, a Component, and a GameObject.
    AddSetParentExtension(cls);
    DeclareComponentType<Transform>(lua, "Transform");

    using R = ::Engine::RectTransform;
    // Each property but rect pairs a getter with its setter, so a script's assignment runs through
    // the engine's own method. rect has a getter only.
    lua.Class<R>("Engine.RectTransform")
        .Base<Transform>()
        .Property("anchorMin", &R::anchorMin, &R::SetAnchorMin)
        .Property("anchorMax", &R::anchorMax, &R::SetAnchorMax)
        .Property("pivot", &R::pivot, &R::SetPivot)
        .Property("sizeDelta", &R::sizeDelta, &R::SetSizeDelta)
        .Property("anchoredPosition", &R::anchoredPosition, &R::SetAnchoredPosition)
        .Property("rect", &R::rect);
    DeclareComponentType<R>(lua, "RectTransform");
}

}  // namespace GameCore::Registrations
