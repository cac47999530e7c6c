#pragma once

#include "engine/base/Delegate.h"

namespace Engine {

class Player;

// The toolkit's place in the frame: UI cameras turn the engine's touches (and queued ones) into
// events in the input step, panels refill their draw calls after every LateUpdate, before the
// cameras draw them, and the gesture recognizer picks objects under fingers through the UI camera.
class UIToolkit {
public:
    [[nodiscard]] static ScopedConnection Attach(Player& player);
    // Queued input, touches, hover and selection forgotten, the shared glyph atlas emptied (the
    // process reset calls it).
    static void Reset();
    // The toolkit's component types and their authored fields, for prefabs and AddComponent by name.
    static void RegisterComponentTypes();
};

}  // namespace Engine
