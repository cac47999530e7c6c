// Script surface of the math value types. Values cross as plain tables ({x=, y=, z=}); the class
// tables make them (Engine.Vector3(1, 2, 3)) and hold their constants and operations.
#include "engine/base/Color.h"
#include "engine/base/Mathf.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/lua/LuaState.h"
#include "host/script/Registrations.h"

namespace GameCore::Registrations {

using ::Engine::Color;
using ::Engine::LuaState;
using ::Engine::Quaternion;
using ::Engine::Rect;
using ::Engine::Vector2;
using ::Engine::Vector3;
using ::Engine::Vector4;

// Because a vector reaches Lua as a plain table without methods, member functions such as
// magnitude() are offered as statics that take the vector: Engine.Vector2.Magnitude(v), which
// gives 5 for (3, 4).
void RegisterVectors(LuaState& lua) {
    // Normalize receives a copy and returns a new vector. The caller's table does not change, so a
    // script has to use the result.
    lua.Class<Vector2>("Engine.Vector2")
        .Constructor([](float x, float y) { return Vector2{x, y}; })
        .StaticProperty("zero", [] { return Vector2::zero(); })
        .StaticProperty("one", [] { return Vector2::one(); })
        .StaticProperty("up", [] { return Vector2::up(); })
        .StaticProperty("right", [] { return Vector2::right(); })
        .Static("Dot", &Vector2::Dot)
        .Static("Distance", &Vector2::Distance)
        .Static("Lerp", &Vector2::Lerp)
        .Static("LerpUnclamped", &Vector2::LerpUnclamped)
        .Static("Scale", &Vector2::Scale)
        .Static("Magnitude", [](Vector2 v) { return v.magnitude(); })
        .Static("Normalize", [](Vector2 v) { return v.normalized(); });
    // The two-number constructor fills z with 0, so Engine.Vector3(1, 2) equals Engine.Vector3(1,
    // 2, 0).
    lua.Class<Vector3>("Engine.Vector3")
        .Constructor([](float x, float y) { return Vector3{x, y, 0}; })
        .Constructor([](float x, float y, float z) { return Vector3{x, y, z}; })
        .StaticProperty("zero", [] { return Vector3::zero(); })
        .StaticProperty("one", [] { return Vector3::one(); })
        .StaticProperty("up", [] { return Vector3::up(); })
        .StaticProperty("right", [] { return Vector3::right(); })
        .StaticProperty("forward", [] { return Vector3::forward(); })
        .Static("Dot", &Vector3::Dot)
        .Static("Cross", &Vector3::Cross)
        .Static("Distance", &Vector3::Distance)
        .Static("Lerp", &Vector3::Lerp)
        .Static("LerpUnclamped", &Vector3::LerpUnclamped)
        .Static("MoveTowards", &Vector3::MoveTowards)
        .Static("Scale", &Vector3::Scale)
        .Static("Magnitude", [](Vector3 v) { return v.magnitude(); })
        .Static("Normalize", [](Vector3 v) { return v.normalized(); });
    // Only construction is offered for this type. Scripts build one to pass on, for instance to a
    // material's SetVector or as the border of a sprite.
    lua.Class<Vector4>("Engine.Vector4").Constructor([](float x, float y, float z, float w) {
        return Vector4{x, y, z, w};
    });
}

// The constructor takes the four raw components in the order x, y, z, w and not angles. A script
// that starts from angles goes through Euler or AngleAxis instead.
void RegisterQuaternion(LuaState& lua) {
    using Q = Quaternion;
    // Euler accepts three numbers or one Vector3, so Euler(0, 90, 0) and Euler(Engine.Vector3(0,
    // 90, 0)) pass the same angles. Rotate exposes the C++ product q * v as a function, with the
    // quaternion first; swapping the two arguments would not match its signature.
    lua.Class<Q>("Engine.Quaternion")
        .Constructor([](float x, float y, float z, float w) { return Q{x, y, z, w}; })
        .StaticProperty("identity", [] { return Q::identity(); })
        .Static("Euler", [](float x, float y, float z) { return Q::Euler(x, y, z); })
        .Static("Euler", [](Vector3 angles) { return Q::Euler(angles); })
        .Static("AngleAxis", &Q::AngleAxis)
        .Static("Inverse", &Q::Inverse)
        .Static("Slerp", &Q::Slerp)
        .Static("Lerp", &Q::Lerp)
        .Static("FromToRotation", &Q::FromToRotation)
        .Static("Angle", &Q::Angle)
        .Static("Dot", &Q::Dot)
        .Static("EulerAngles", [](Q q) { return q.eulerAngles(); })
        .Static("Rotate", [](Q q, Vector3 v) { return q * v; });
}

void RegisterColor(LuaState& lua) {
    // Three numbers give an opaque colour, because alpha is filled with 1: Engine.Color(1, 0, 0)
    // becomes {1, 0, 0, 1}. A script that wants transparency must use the four-number form.
    lua.Class<Color>("Engine.Color")
        .Constructor([](float r, float g, float b) { return Color{r, g, b, 1}; })
        .Constructor([](float r, float g, float b, float a) { return Color{r, g, b, a}; })
        .StaticProperty("white", [] { return Color::white(); })
        .StaticProperty("black", [] { return Color::black(); })
        .StaticProperty("clear", [] { return Color::clear(); })
        .StaticProperty("red", [] { return Color::red(); })
        .StaticProperty("green", [] { return Color::green(); })
        .StaticProperty("blue", [] { return Color::blue(); })
        .StaticProperty("gray", [] { return Color::gray(); })
        .Static("Lerp", &Color::Lerp)
        .Static("LerpUnclamped", &Color::LerpUnclamped);
}

// The constructor takes a corner and a size, not two corners: Engine.Rect(10, 20, 30, 40) reaches
// from x 10 to 40 and from y 20 to 60.
void RegisterRect(LuaState& lua) {
    // Contains takes the rectangle as its first argument, since the table that holds it has no
    // methods of its own.
    lua.Class<Rect>("Engine.Rect")
        .Constructor([](float x, float y, float width, float height) { return Rect{x, y, width, height}; })
        .Static("MinMaxRect", &Rect::MinMaxRect)
        .Static("Contains", [](Rect r, Vector2 point) { return r.Contains(point); });
}

// The constants are served by getters without setters, so they are registered as read-only values
// on the class table.
void RegisterMathf(LuaState& lua) {
    using M = ::Engine::Mathf;
    // Clamp goes through a lambda that fixes the float version. The functions bound by address
    // depend on having a single overload: adding a second one in the engine makes an expression
    // such as &M::Lerp ambiguous here, and it then needs a lambda too.
    lua.Class<M>("Engine.Mathf")
        .StaticProperty("PI", [] { return M::PI; })
        .StaticProperty("Deg2Rad", [] { return M::Deg2Rad; })
        .StaticProperty("Rad2Deg", [] { return M::Rad2Deg; })
        .StaticProperty("Epsilon", [] { return M::Epsilon; })
        .StaticProperty("Infinity", [] { return M::Infinity; })
        .Static("Clamp", [](float v, float min, float max) { return M::Clamp(v, min, max); })
        .Static("Clamp01", &M::Clamp01)
        .Static("Lerp", &M::Lerp)
        .Static("LerpUnclamped", &M::LerpUnclamped)
        .Static("InverseLerp", &M::InverseLerp)
        .Static("MoveTowards", &M::MoveTowards)
        .Static("Repeat", &M::Repeat)
        .Static("PingPong", &M::PingPong)
        .Static("SmoothStep", &M::SmoothStep)
        .Static("DeltaAngle", &M::DeltaAngle)
        .Static("LerpAngle", &M::LerpAngle)
        .Static("Approximately", &M::Approximately)
        .Static("Sign", &M::Sign)
        .Static("RoundToInt", &M::RoundToInt)
        .Static("FloorToInt", &M::FloorToInt)
        .Static("CeilToInt", &M::CeilToInt)
        .Static("NextPowerOfTwo", &M::NextPowerOfTwo);
}

}  // namespace GameCore::Registrations
