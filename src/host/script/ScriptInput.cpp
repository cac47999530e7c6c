// Script surface of touch input: the engine's input, the gesture recognizer, the gesture listener
// and the native touch input.
#include "engine/gesture/GestureRecognizer.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "host/input/Input.h"
#include "host/input/TouchGestureListener.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using ::Engine::LuaArray;
using ::Engine::LuaState;

// Binds touch and mouse input, gestures and the native touch types to Lua. Each function takes the
// Lua state and declares one script name together with the members reachable under it. Values
// pulled through a lambda are read from C++ each time a script asks, so nothing is captured at
// registration. Two separate touch types exist side by side: Engine.Touch, which is read-only, and
// QVEngine.Android.Touch, which a script can build from an event. Gesture callbacks are exposed as
// fields of the listener.
void RegisterEngineInput(LuaState& lua) {
    using I = ::Engine::Input;
    // Indexes and button numbers pass through unchanged, with no shift for Lua's habit of counting
    // from 1: GetTouch(0) in a script calls I::GetTouch(0). The list behind touches is wrapped in
    // LuaArray so that it reaches the script as an array.
    lua.Class<I>("Engine.Input")
        .StaticProperty("touchCount", [] { return I::touchCount(); })
        .StaticProperty("touches", [] { return LuaArray<::Engine::Touch>{I::touches()}; })
        .Static("GetTouch", [](int index) { return I::GetTouch(index); })
        .StaticProperty("mousePosition", [] { return I::mousePosition(); })
        .StaticProperty("mouseScrollDelta", [] { return I::mouseScrollDelta(); })
        .Static("GetMouseButton", [](int button) { return I::GetMouseButton(button); })
        .Static("GetMouseButtonDown", [](int button) { return I::GetMouseButtonDown(button); })
        .Static("GetMouseButtonUp", [](int button) { return I::GetMouseButtonUp(button); });
}

void RegisterEngineTouch(LuaState& lua) {
    using T = ::Engine::Touch;
    // Bound read-only through member pointers: a script can inspect a touch but cannot assign to
    // these fields.
    lua.Class<T>("Engine.Touch")
        .ReadOnlyField("fingerId", &T::fingerId)
        .ReadOnlyField("position", &T::position)
        .ReadOnlyField("deltaPosition", &T::deltaPosition)
        .ReadOnlyField("deltaTime", &T::deltaTime)
        .ReadOnlyField("phase", &T::phase)
        .ReadOnlyField("pressure", &T::pressure);
}

void RegisterTouchPhase(LuaState& lua) {
    using P = ::Engine::TouchPhase;
    // Each name is tied to the enumerator itself and not to a typed number, so reordering the C++
    // enum does not break the script names.
    lua.Enum<P>("Engine.TouchPhase")
        .Value("Began", P::Began)
        .Value("Moved", P::Moved)
        .Value("Stationary", P::Stationary)
        .Value("Ended", P::Ended)
        .Value("Canceled", P::Canceled);
}

void RegisterGesture(LuaState& lua) {
    using G = ::Engine::Gesture;
    // The plain data is bound by member pointer, but pickedObject needs a getter: the member is a
    // handle, and a script should receive what Get() yields and not the handle. It has no setter,
    // so it is read-only like the rest.
    lua.Class<G>("Gesture")
        .ReadOnlyField("type", &G::type)
        .ReadOnlyField("fingerIndex", &G::fingerIndex)
        .ReadOnlyField("touchCount", &G::touchCount)
        .ReadOnlyField("position", &G::position)
        .ReadOnlyField("startPosition", &G::startPosition)
        .ReadOnlyField("deltaPosition", &G::deltaPosition)
        .ReadOnlyField("actionTime", &G::actionTime)
        .ReadOnlyField("deltaTime", &G::deltaTime)
        .ReadOnlyField("swipe", &G::swipe)
        .ReadOnlyField("swipeVector", &G::swipeVector)
        .ReadOnlyField("swipeLength", &G::swipeLength)
        .ReadOnlyField("swipeVelocity", &G::swipeVelocity)
        .Property("pickedObject", [](const G& g) { return g.pickedObject.Get(); });
}

void RegisterSwipeDirection(LuaState& lua) {
    using S = ::Engine::SwipeDirection;
    // None is a value of its own, so a script can test for the lack of a direction without a nil
    // check.
    lua.Enum<S>("SwipeDirection")
        .Value("None", S::None)
        .Value("Left", S::Left)
        .Value("Right", S::Right)
        .Value("Up", S::Up)
        .Value("Down", S::Down);
}

void RegisterGestureRecognizer(LuaState& lua) {
    using R = ::Engine::GestureRecognizer;
    // These are bound by the address of static members, not copied. There is one set of thresholds
    // for the whole program, so a change to one is not limited to a single listener.
    lua.Class<R>("GestureRecognizer")
        .StaticField("doubleTapTime", &R::doubleTapTime)
        .StaticField("longTapTime", &R::longTapTime)
        .StaticField("movementThreshold", &R::movementThreshold)
        .StaticField("swipeSpeed", &R::swipeSpeed);
}

void RegisterTouchGestureListener(LuaState& lua) {
    using L = TouchGestureListener;
    // The callbacks are bound as fields, one per event, so a script works with each of them by
    // name on the listener it got from Get. Renaming a string here breaks the scripts that use it,
    // even though the C++ still compiles.
    lua.Class<L>("TouchGestureListener")
        .Base<::Engine::Behaviour>()
        .Static("Get", [](::Engine::GameObject* object) { return L::Get(object); })
        .Method("Clear", &L::Clear)
        .Field("onSimpleTap", &L::onSimpleTap)
        .Field("onDoubleTap", &L::onDoubleTap)
        .Field("onLongTapStart", &L::onLongTapStart)
        .Field("onLongTap", &L::onLongTap)
        .Field("onLongTapEnd", &L::onLongTapEnd)
        .Field("onTouchStart", &L::onTouchStart)
        .Field("onTouchDown", &L::onTouchDown)
        .Field("onTouchUp", &L::onTouchUp)
        .Field("onDragStart", &L::onDragStart)
        .Field("onDrag", &L::onDrag)
        .Field("onDragEnd", &L::onDragEnd)
        .Field("onSwipeStart", &L::onSwipeStart)
        .Field("onSwipe", &L::onSwipe)
        .Field("onSwipeEnd", &L::onSwipeEnd);
    // Being declared as a class is not enough for a component: this second step also makes the
    // type known under its component name.
    DeclareComponentType<L>(lua, "TouchGestureListener");
}

void RegisterAndroidTouchEvent(LuaState& lua) {
    using E = QVEngine::Android::AndroidTouchEvent;
    // The empty constructor and the writable fields belong together: a script creates a blank
    // event, fills in its values, then passes it to the constructor of QVEngine.Android.Touch.
    lua.Class<E>("QVEngine.Android.AndroidTouchEvent")
        .Constructor<>()
        .Field("FingerId", &E::FingerId)
        .Field("ActionType", &E::ActionType)
        .Field("X", &E::X)
        .Field("Y", &E::Y)
        .Field("Pressure", &E::Pressure)
        .Field("EventTime", &E::EventTime);
}

void RegisterAndroidTouch(LuaState& lua) {
    using T = QVEngine::Android::Touch;
    lua.Class<T>("QVEngine.Android.Touch")
        .Constructor([](const QVEngine::Android::AndroidTouchEvent& touchEvent) {
            // The touch is created from the event and held by a shared pointer, so its lifetime
            // does not depend on this call.
            return std::make_shared<T>(touchEvent);
        })
        .Property("fingerId", &T::fingerId)
        .Property("phase", &T::phase)
        .Property("position", &T::position)
        .Property("eventTime", &T::eventTime)
        .Property("pressure", &T::pressure)
        .Property("delay", &T::delay);
}

void RegisterAndroidInput(LuaState& lua) {
    using I = QVEngine::Android::Input;
    using Touches = LuaArray<QVEngine::Android::Touch>;
    // Every bound member apart from the constructor is static, so scripts can call them on the
    // class without an instance. Only enabled has a setter; touchCount and touches can just be
    // read.
    lua.Class<I>("QVEngine.Android.Input")
        .Constructor([] { return std::make_shared<I>(); })
        .Static("GetTouch", [](int index) { return I::GetTouch(index); })
        .Static("uptimeMillis", [] { return I::uptimeMillis(); })
        .Static("Update", [] { I::Update(); })
        .StaticProperty(
            "enabled", [] { return I::enabled(); }, [](bool value) { I::SetEnabled(value); })
        .StaticProperty("touchCount", [] { return I::touchCount(); })
        .StaticProperty("touches", [] { return Touches{I::touches()}; });
}

}  // namespace GameCore::Registrations
