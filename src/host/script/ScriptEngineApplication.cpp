// Script surface of the engine's application, platform, time and screen classes, the debug log
// and text assets.
#include <string>

#include "engine/base/Log.h"
#include "engine/bundle/TextAsset.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Application.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using ::Engine::LuaState;

// Most entries here are getter lambdas that call the engine on each read, so a script gets the
// value of that moment and not one saved at registration. Only targetFrameRate also has a setter.
void RegisterApplication(LuaState& lua) {
    using A = ::Engine::Application;
    // Quit is registered once for each argument list. Quit() leaves the exit code to the engine,
    // while Quit(3) passes 3 on.
    lua.Class<A>("Engine.Application")
        .StaticProperty("platform", [] { return A::platform(); })
        .StaticProperty("isMobilePlatform", [] { return A::isMobilePlatform(); })
        .StaticProperty("persistentDataPath", [] { return A::persistentDataPath(); })
        .StaticProperty("temporaryCachePath", [] { return A::temporaryCachePath(); })
        .StaticProperty("version", [] { return A::version(); })
        .StaticProperty(
            "targetFrameRate", [] { return A::targetFrameRate(); }, [](int rate) { A::SetTargetFrameRate(rate); })
        .Static("Quit", [] { A::Quit(); })
        .Static("Quit", [](int exitCode) { A::Quit(exitCode); });
}

// Scripts depend on the quoted names and not on the C++ enumerators, so changing a string here
// breaks scripts that compare against it.
void RegisterRuntimePlatform(LuaState& lua) {
    using P = ::Engine::RuntimePlatform;
    lua.Enum<P>("Engine.RuntimePlatform")
        .Value("LinuxPlayer", P::LinuxPlayer)
        .Value("Android", P::Android)
        .Value("IPhonePlayer", P::IPhonePlayer)
        .Value("WindowsPlayer", P::WindowsPlayer)
        .Value("OSXPlayer", P::OSXPlayer)
        .Value("LinuxEditor", P::LinuxEditor);
}

void RegisterScreen(LuaState& lua) {
    using S = ::Engine::Screen;
    // SetResolution takes a third argument for the sake of the script signature and drops it:
    // SetResolution(1280, 720, true) and SetResolution(1280, 720, false) both reach the engine as
    // 1280 by 720.
    lua.Class<S>("Engine.Screen")
        .StaticProperty("width", [] { return S::width(); })
        .StaticProperty("height", [] { return S::height(); })
        .StaticProperty("dpi", [] { return S::dpi(); })
        .StaticProperty(
            "orientation", [] { return S::orientation(); },
            [](::Engine::ScreenOrientation value) { S::SetOrientation(value); })
        .Static("SetResolution", [](int width, int height, bool) { S::SetResolution(width, height); });
    using O = ::Engine::ScreenOrientation;
    // These name the values that the orientation property above reads and writes.
    lua.Enum<O>("Engine.ScreenOrientation")
        .Value("Portrait", O::Portrait)
        .Value("PortraitUpsideDown", O::PortraitUpsideDown)
        .Value("LandscapeLeft", O::LandscapeLeft)
        .Value("LandscapeRight", O::LandscapeRight)
        .Value("AutoRotation", O::AutoRotation);
}

// Clock readings have a getter alone, so scripts cannot set them. The two properties that scripts
// may tune, fixedDeltaTime and timeScale, pass writes through the engine's setters.
void RegisterTime(LuaState& lua) {
    using T = ::Engine::Time;
    lua.Class<T>("Engine.Time")
        .StaticProperty("deltaTime", [] { return T::deltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return T::unscaledDeltaTime(); })
        .StaticProperty("time", [] { return T::time(); })
        .StaticProperty("unscaledTime", [] { return T::unscaledTime(); })
        .StaticProperty("realtimeSinceStartup", [] { return T::realtimeSinceStartup(); })
        .StaticProperty("frameCount", [] { return T::frameCount(); })
        .StaticProperty(
            "fixedDeltaTime", [] { return T::fixedDeltaTime(); }, [](float seconds) { T::SetFixedDeltaTime(seconds); })
        .StaticProperty(
            "timeScale", [] { return T::timeScale(); }, [](float scale) { T::SetTimeScale(scale); });
}

// The engine log at its three severities; arguments are shown as tostring would.
void RegisterDebug(LuaState& lua) {
    // An empty local type that only gives the class template something to key on, since the calls
    // below go to Log and no object is ever made.
    struct Debug {};
    lua.Class<Debug>("Engine.Debug")
        .Static("Log", [](const std::string& message) { ::Engine::Log::Info(message); })
        .Static("LogWarning", [](const std::string& message) { ::Engine::Log::Warning(message); })
        .Static("LogError", [](const std::string& message) { ::Engine::Log::Error(message); });
}

void RegisterTextAsset(LuaState& lua) {
    using T = ::Engine::TextAsset;
    // The bytes are copied into a new GameCore::Bytes, so changing the result leaves the asset as
    // it was. Begin and end come from two separate calls, so bytes() must keep returning a view
    // of, or reference to, the same storage.
    lua.Class<T>("Engine.TextAsset")
        .Base<::Engine::Object>()
        .Property("text", [](const T& t) { return t.text(); })
        .Property("bytes", [](const T& t) { return GameCore::Bytes(t.bytes().begin(), t.bytes().end()); });
}

}  // namespace GameCore::Registrations
