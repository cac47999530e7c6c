#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/Delegate.h"
#include "host/input/AndroidTouchEvent.h"

namespace Engine {
class Player;
struct InputEvent;
}  // namespace Engine

namespace QVEngine::Android {

// Does on the desktop what the phone's Java input class does: while the Java host's switch
// ("getUseAndroidInput") is on, every touch the engine is fed (Engine::Input::Queue) is queued in
// the native library too, as it is queued, so Input::Update drains the same touches the engine
// sees. A window therefore feeds only Engine::Input. Main thread only.
class NativeTouchFeed {
public:
    [[nodiscard]] static ::Engine::Connection Attach(::Engine::Player& player);

    // The library's record for an engine event: pixels of the start-up resolution (GameEngine's
    // originResolution) with the origin at the top, the inverse of Input::Update's conversion,
    // stamped with eventTime. Nothing for mouse events.
    static std::optional<AndroidTouchEvent> ToNative(const ::Engine::InputEvent& event, std::int64_t eventTime);
};

}  // namespace QVEngine::Android
