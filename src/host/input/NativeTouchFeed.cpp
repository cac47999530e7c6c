/*
 * Copies touches queued for the engine into the native library's touch queue while the Java switch
 * is on. Attach installs a listener that filters each event by kind and switch, has ToNative turn
 * it into a native record, and pushes it. The conversion takes screen pixels back to the start-up
 * resolution and flips Y.
 */
#include "host/input/NativeTouchFeed.h"

#include <cmath>
#include <bit>

#include "engine/java/JavaClass.h"
#include "engine/java/JavaException.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Input.h"
#include "engine/scene/Screen.h"
#include "host/core/EngineServices.h"

namespace QVEngine::Android {
namespace {

constexpr const char* SystemClockClass = "android/os/SystemClock";
constexpr const char* InputClass = "com.zarvoxa.plomplom.qvengine.AndroidInput";

// The Java host's own switch and clock: this feed stands in for the Java side, so it asks the
// Java host directly whatever platform the engine reports.
bool SwitchOn() {
    // A Java error counts as switched off, so without the Java class nothing is pushed.
    try {
        return ::Engine::JavaClass(InputClass).CallStatic<bool>("getUseAndroidInput");
    } catch (const ::Engine::JavaException&) {
        return false;
    }
}

std::int64_t Uptime() {
    try {
        return ::Engine::JavaClass(SystemClockClass).CallStatic<std::int64_t>("uptimeMillis");
    } catch (const ::Engine::JavaException&) {
        return 0;
    }
}

// Touch::phase reads these same codes, so both must change together. 0 marks an event that is not
// a touch and is never pushed.
std::int32_t ActionType(::Engine::InputEvent::Kind kind) {
    switch (kind) {
        case ::Engine::InputEvent::Kind::TouchDown:
            return 1;
        case ::Engine::InputEvent::Kind::TouchMove:
            return 2;
        case ::Engine::InputEvent::Kind::TouchUp:
            return 3;
        case ::Engine::InputEvent::Kind::TouchCancel:
            return 4;
        default:
            return 0;
    }
}

std::int32_t Pixel(float value) {
    constexpr float Limit = 2147483520.0f;
    // NaN fails the comparison and ends as 0; infinities and huge values are pinned, as lround has
    // no defined result for them.
    if (!(std::fabs(value) < Limit)) {
        return value > 0 ? static_cast<std::int32_t>(Limit) : (value < 0 ? -static_cast<std::int32_t>(Limit) : 0);
    }
    return static_cast<std::int32_t>(std::lround(value));
}

}  // namespace

std::optional<AndroidTouchEvent> NativeTouchFeed::ToNative(const ::Engine::InputEvent& event, std::int64_t eventTime) {
    const std::int32_t action = ActionType(event.kind);
    if (action == 0) {
        return std::nullopt;
    }
    const auto& recorded = GameCore::EngineServices::Installed().originResolution;
    ::Engine::Vector2 origin = recorded ? recorded() : ::Engine::Vector2();
    float scale = 1.0f;
    // Without a usable start-up width the screen size stands in with scale 1, leaving only the Y
    // flip.
    if (origin.x > 0.0f) {
        scale = static_cast<float>(::Engine::Screen::width()) / origin.x;
    } else {
        origin = {static_cast<float>(::Engine::Screen::width()), static_cast<float>(::Engine::Screen::height())};
    }
    AndroidTouchEvent touchEvent;
    touchEvent.FingerId = event.id;
    touchEvent.ActionType = action;
    // With a 1920x1080 start-up size and a screen 960 wide the scale is 0.5, so (200, 40) becomes
    // X 400 and Y 1080 - 80 = 1000.
    touchEvent.X = Pixel(event.position.x / scale);
    touchEvent.Y = Pixel(origin.y - event.position.y / scale);
    touchEvent.Pressure = event.pressure;
    touchEvent.EventTime = eventTime;
    return touchEvent;
}

::Engine::Connection NativeTouchFeed::Attach(::Engine::Player&) {
    return ::Engine::Input::OnQueued([](const ::Engine::InputEvent& event) {
        // The kind is tested first, which spares mouse events the call into Java.
        if (ActionType(event.kind) == 0 || !SwitchOn()) {
            return;
        }
        if (auto touchEvent = ToNative(event, Uptime())) {
            ::Engine::NativeLibrary::PushTouchEvent(std::bit_cast<::Engine::NativeTouchEvent>(*touchEvent));
        }
    });
}

}  // namespace QVEngine::Android
