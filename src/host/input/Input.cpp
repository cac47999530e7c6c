/*
 * Keeps the list of touches last drained from the native queue and reaches the Android clock and
 * input switch through Java. The public calls other than Reset go through Initialised, which sets
 * up the shared InputState once and throws if the native record does not fit. Update then replaces
 * the list with freshly popped events, converted to screen pixels, and the touch getters read that
 * list until the next Update. Reset puts back a fresh state, so the next call initialises again.
 */
#include "host/input/Input.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/ProcessSlot.h"
#include "engine/java/JavaClass.h"
#include "engine/java/JavaException.h"
#include "engine/scene/Application.h"
#include "engine/scene/Screen.h"
#include "host/core/EngineServices.h"
#include "host/files/CorvelInterface.h"

namespace QVEngine::Android {
namespace {

constexpr const char* SystemClockClass = "android/os/SystemClock";
constexpr const char* InputClass = "com.zarvoxa.plomplom.qvengine.AndroidInput";

// The optional members stay empty when their Java class was not found or not looked up. hasUptime
// is true only while systemClock is set.
struct InputState {
    bool initialised = false;
    // Set when initialisation failed: every use throws it again.
    std::optional<std::string> failure;
    std::vector<Touch> touches;
    std::optional<::Engine::JavaClass> systemClock;
    bool hasUptime = false;
    std::optional<::Engine::JavaClass> proxy;
};

// Holds Java references, so static destruction must not reach it after the Java host is gone.
InputState& State() {
    static ::Engine::ProcessSlot<InputState> slot;
    if (!*slot) {
        *slot = std::make_unique<InputState>();
    }
    return **slot;
}

// Failures are logged and not thrown, so touches still work without the clock or the switch. The
// two lookups are independent: a missing clock does not stop the proxy from being found.
void LookUpJava(InputState& state) {
    try {
        state.systemClock.emplace(SystemClockClass);
    } catch (const ::Engine::JavaException& error) {
        ::Engine::Log::Info(error.what());
        ::Engine::Log::Warning("Not find android.os.SystemClock");
    }
    if (state.systemClock) {
        // The bridge finds a method by calling it; uptimeMillis has no side effect.
        try {
            state.systemClock->CallStatic<std::int64_t>("uptimeMillis");
            state.hasUptime = true;
        } catch (const ::Engine::JavaException& error) {
            ::Engine::Log::Info(error.what());
            ::Engine::Log::Warning("Not find uptimeMillis");
        }
    }
    try {
        state.proxy.emplace(InputClass);
    } catch (const std::exception& error) {
        ::Engine::Log::Exception(error);
    }
}

InputState& Initialised() {
    InputState& state = State();
    if (!state.initialised) {
        // Set before the work, so a failed set-up is not tried again; the stored failure is thrown
        // on each later call until Reset.
        state.initialised = true;
        state.touches.clear();
        state.systemClock.reset();
        state.hasUptime = false;
        state.proxy.reset();
        ::Engine::Log::Info("Init QvEngine Android Input");
        try {
            const std::uint32_t nativeSize = GameCore::CorvelInterface::QvAndroidTouchStructureMemSize();
            // The native library fills an AndroidTouchEvent directly, so a record of another size
            // would put fields in the wrong place or write outside it.
            if (nativeSize != sizeof(AndroidTouchEvent)) {
                state.failure = "QVEngine.Android.Input: the native touch record is " + std::to_string(nativeSize) +
                                " bytes, not " + std::to_string(sizeof(AndroidTouchEvent));
            }
        } catch (const std::exception& error) {
            state.failure = std::string("QVEngine.Android.Input: ") + error.what();
        }
        // On other platforms no lookup happens: enabled() is then false, SetEnabled does nothing
        // and uptimeMillis gives 0.
        if (!state.failure && ::Engine::Application::platform() == ::Engine::RuntimePlatform::Android) {
            LookUpJava(state);
        }
    }
    if (state.failure) {
        throw InvalidOperationException(*state.failure);
    }
    return state;
}

// Truncated toward zero as the phone's host computes it; out-of-range values are pinned to the
// record's range instead of overflowing the conversion.
std::int32_t Truncate(float value) {
    constexpr float Limit = 2147483520.0f;  // the largest float below 2^31
    // Written as a negated comparison so that NaN, which fails every comparison, enters this
    // branch too and becomes 0.
    if (!(value > -Limit)) {
        return value != value ? 0 : -static_cast<std::int32_t>(Limit);
    }
    return value < Limit ? static_cast<std::int32_t>(value) : static_cast<std::int32_t>(Limit);
}

::Engine::Vector2 OriginResolution() {
    // The start-up resolution comes from an optional callback; without one the current screen size
    // is used, which makes the scale in Update 1.
    const auto& origin = GameCore::EngineServices::Installed().originResolution;
    if (origin) {
        return origin();
    }
    return {static_cast<float>(::Engine::Screen::width()), static_cast<float>(::Engine::Screen::height())};
}

}  // namespace

bool Input::enabled() {
    InputState& state = Initialised();
    return state.proxy && state.proxy->CallStatic<bool>("getUseAndroidInput");
}

void Input::SetEnabled(bool value) {
    InputState& state = Initialised();
    if (state.proxy) {
        state.proxy->CallStatic("setUseAndroidInput", value);
    }
}

int Input::touchCount() { return static_cast<int>(Initialised().touches.size()); }

std::vector<Touch> Input::touches() { return Initialised().touches; }

Touch Input::GetTouch(int index) {
    const std::vector<Touch>& touches = Initialised().touches;
    // With no touches every index is refused, and the message then shows the range 0..-1.
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        throw std::out_of_range("QVEngine.Android.Input.GetTouch: index " + std::to_string(index) +
                                " is outside 0.." + std::to_string(static_cast<int>(touches.size()) - 1));
    }
    return touches[static_cast<std::size_t>(index)];
}

std::int64_t Input::uptimeMillis() {
    InputState& state = Initialised();
    if (!state.hasUptime) {
        return 0;
    }
    return state.systemClock->CallStatic<std::int64_t>("uptimeMillis");
}

void Input::Update() {
    InputState& state = Initialised();
    // Cleared before the width check, so when Update throws, the touches of the previous frame are
    // gone as well.
    state.touches.clear();
    const ::Engine::Vector2 origin = OriginResolution();
    if (!(origin.x > 0.0f)) {
        throw ::Engine::Exception("QVEngine.Android.Input.Update: originResolution width " + std::to_string(origin.x) +
                                  " is not positive");
    }
    const float scale = static_cast<float>(::Engine::Screen::width()) / origin.x;
    AndroidTouchEvent touchEvent;
    while (GameCore::CorvelInterface::QvAndroidPopTouchEvent(touchEvent) != 0) {
        // Y is flipped in start-up pixels before scaling, because origin.y is in those units. One
        // scale, taken from the widths, serves both axes. With a 1920x1080 start-up size and a
        // screen 960 wide the scale is 0.5, so the event (400, 1000) becomes (200, 40).
        touchEvent.Y = Truncate(scale * (origin.y - static_cast<float>(touchEvent.Y)));
        touchEvent.X = Truncate(scale * static_cast<float>(touchEvent.X));
        state.touches.emplace_back(touchEvent);
    }
}

void Input::Reset() { State() = InputState{}; }

}  // namespace QVEngine::Android
