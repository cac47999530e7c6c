// Script surface of the engine's own classes: what our engine offers of each.
#include "engine/lua/LuaState.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using namespace ::Engine;

// The root of the script classes: components, game objects, prefabs and audio clips name it as
// their base and share what is bound here. Destroy and DestroyImmediate are statics that take the
// object as an argument, and their lambdas fix the one-argument form for scripts.
void RegisterObject(LuaState& lua) {
    // The name is bound as the data member itself, while the ID goes through a getter and has no
    // way to be set.
    lua.Class<::Engine::Object>("Engine.Object")
        .Field("name", &::Engine::Object::name)
        .Method("GetInstanceID", &::Engine::Object::GetInstanceID)
        .Static("Destroy", [](::Engine::Object* o) { ::Engine::Object::Destroy(o); })
        .Static("DestroyImmediate", [](::Engine::Object* o) { ::Engine::Object::DestroyImmediate(o); });
}

// Properties without setters: a script can follow a component to its object and transform but
// cannot move it to another object this way. CompareTag tests a tag in native code, without first
// handing the tag's text to Lua as reading the property does.
void RegisterComponent(LuaState& lua) {
    lua.Class<::Engine::Component>("Engine.Component")
        .Base<::Engine::Object>()
        .Property("gameObject", [](const ::Engine::Component& c) { return c.gameObject(); })
        .Property("transform", [](const ::Engine::Component& c) { return c.transform(); })
        .Property("tag", [](const ::Engine::Component& c) { return c.tag(); })
        .Method("CompareTag",
                [](const ::Engine::Component& c, const std::string& tag) { return c.CompareTag(tag); });
}

// Writing enabled goes through SetEnabled rather than to a field, so the engine gets to act on the
// change. The combined state isActiveAndEnabled can be read but not assigned.
void RegisterBehaviour(LuaState& lua) {
    lua.Class<::Engine::Behaviour>("Engine.Behaviour")
        .Base<::Engine::Component>()
        .Property(
            "enabled", [](const ::Engine::Behaviour& b) { return b.enabled(); },
            [](::Engine::Behaviour& b, bool value) { b.SetEnabled(value); })
        .Property("isActiveAndEnabled", [](const ::Engine::Behaviour& b) { return b.isActiveAndEnabled(); });
}

// Objects come from GameObject::Create, not from make_shared as the asset manager does, so
// script-made objects take the engine's own creation path. With no argument the name is left to
// Create.
void RegisterGameObject(LuaState& lua) {
    // Both active flags are read-only properties; the change goes through SetActive. They are
    // separate because an object's own flag can be on while an inactive parent keeps it inactive
    // in the hierarchy.
    lua.Class<::Engine::GameObject>("Engine.GameObject")
        .Base<::Engine::Object>()
        .Constructor([]() { return ::Engine::GameObject::Create(); })
        .Constructor([](const std::string& name) { return ::Engine::GameObject::Create(name); })
        .Static("Find", [](const std::string& path) { return ::Engine::GameObject::Find(path); })
        .Property("transform", [](const ::Engine::GameObject& o) { return o.transform(); })
        .Property("activeSelf", [](const ::Engine::GameObject& o) { return o.activeSelf(); })
        .Property("activeInHierarchy", [](const ::Engine::GameObject& o) { return o.activeInHierarchy(); })
        .Method("SetActive", &::Engine::GameObject::SetActive);
}

// The parent is a read-only property and is changed with SetParent. Its form without
// worldPositionStays leaves that choice to the engine's default instead of repeating the value
// here. The local and world values, by contrast, are assignable through their setters.
void RegisterTransform(LuaState& lua) {
    // The child count is cast to int, matching the signed index that GetChild takes.
    lua.Class<::Engine::Transform>("Engine.Transform")
        .Base<::Engine::Component>()
        .Property("parent", [](const ::Engine::Transform& t) { return t.parent(); })
        .Property("childCount", [](const ::Engine::Transform& t) { return static_cast<int>(t.childCount()); })
        .Property("localPosition", &::Engine::Transform::localPosition,
                  &::Engine::Transform::SetLocalPosition)
        .Property("position", &::Engine::Transform::position, &::Engine::Transform::SetPosition)
        .Property("localScale", &::Engine::Transform::localScale, &::Engine::Transform::SetLocalScale)
        .Property("localRotation", &::Engine::Transform::localRotation,
                  &::Engine::Transform::SetLocalRotation)
        .Property("rotation", &::Engine::Transform::rotation, &::Engine::Transform::SetRotation)
        .Method("SetParent",
                [](::Engine::Transform& t, ::Engine::Transform* parent) { return t.SetParent(parent); })
        .Method("SetParent", [](::Engine::Transform& t, ::Engine::Transform* parent,
                                bool worldPositionStays) { return t.SetParent(parent, worldPositionStays); })
        .Method("GetChild",
                [](const ::Engine::Transform& t, int index) {
                    // A negative index must be caught before the cast: as a 64-bit size_t, -1
                    // would become 18446744073709551615. It yields null instead. Other indices
                    // pass unchanged, so 0 from a script stays 0, unlike the Lua arrays elsewhere,
                    // which start at 1.
                    return index < 0 ? nullptr : t.GetChild(static_cast<std::size_t>(index));
                })
        .Method("Find", [](const ::Engine::Transform& t, const std::string& path) { return t.Find(path); });
}

// The platform crosses as a plain int, so scripts compare it with numbers and depend on the enum's
// values staying as they are. Of these properties, targetFrameRate alone can be assigned. Quit is
// bound with and without an exit code, the latter leaving the code to the engine.
void RegisterApplication(LuaState& lua) {
    lua.Class<::Engine::Application>("Engine.Application")
        .StaticProperty("platform", [] { return static_cast<int>(::Engine::Application::platform()); })
        .StaticProperty("isMobilePlatform", [] { return ::Engine::Application::isMobilePlatform(); })
        .StaticProperty("persistentDataPath", [] { return ::Engine::Application::persistentDataPath(); })
        .StaticProperty("temporaryCachePath", [] { return ::Engine::Application::temporaryCachePath(); })
        .StaticProperty("version", [] { return ::Engine::Application::version(); })
        .StaticProperty(
            "targetFrameRate", [] { return ::Engine::Application::targetFrameRate(); },
            [](int rate) { ::Engine::Application::SetTargetFrameRate(rate); })
        .Static("Quit", [] { ::Engine::Application::Quit(); })
        .Static("Quit", [](int exitCode) { ::Engine::Application::Quit(exitCode); });
}

// Each value is given as a function, not as a number taken at registration, so a later change of
// the screen can reach scripts.
void RegisterScreen(LuaState& lua) {
    lua.Class<::Engine::Screen>("Engine.Screen")
        .StaticProperty("width", [] { return ::Engine::Screen::width(); })
        .StaticProperty("height", [] { return ::Engine::Screen::height(); })
        .StaticProperty("dpi", [] { return ::Engine::Screen::dpi(); });
}

// Scripts can set fixedDeltaTime and timeScale; the other clocks and the frame count are
// read-only. The getters ask the engine for the current value, so a script that needs one figure
// throughout a calculation should keep it in a local.
void RegisterTime(LuaState& lua) {
    lua.Class<::Engine::Time>("Engine.Time")
        .StaticProperty("deltaTime", [] { return ::Engine::Time::deltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return ::Engine::Time::unscaledDeltaTime(); })
        .StaticProperty("time", [] { return ::Engine::Time::time(); })
        .StaticProperty("unscaledTime", [] { return ::Engine::Time::unscaledTime(); })
        .StaticProperty("realtimeSinceStartup", [] { return ::Engine::Time::realtimeSinceStartup(); })
        .StaticProperty("frameCount", [] { return ::Engine::Time::frameCount(); })
        .StaticProperty(
            "fixedDeltaTime", [] { return ::Engine::Time::fixedDeltaTime(); },
            [](float seconds) { ::Engine::Time::SetFixedDeltaTime(seconds); })
        .StaticProperty(
            "timeScale", [] { return ::Engine::Time::timeScale(); },
            [](float scale) { ::Engine::Time::SetTimeScale(scale); });
}

}  // namespace GameCore::Registrations
