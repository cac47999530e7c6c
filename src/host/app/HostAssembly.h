#pragma once

#include "engine/base/Delegate.h"

namespace Engine {
class Player;
}

namespace GameCore {

// The product's whole frame: every module that joins the player's frame, attached in one place.
// plomhost and every test fixture that runs frames call this, so tests run the frame the product
// runs. The hooks go when the returned connection does. Main thread only.
[[nodiscard]] ::Engine::ScopedConnection AttachHostFrame(::Engine::Player& player);

}  // namespace GameCore
