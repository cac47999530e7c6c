#pragma once

#include "engine/base/Delegate.h"

namespace Engine {

class Player;
class TweenManager;

// Plugs a tween manager into a player's frame: normal tweens after the behaviours' Update (and the
// routines), late tweens after LateUpdate, fixed tweens on each fixed step. Scaled tweens take the
// frame's deltaTime, independent ones its unscaledDeltaTime; fixed steps use fixedDeltaTime for both.
// The hooks go when this object does. Main thread only.
class TweenPlayerHooks {
public:
    explicit TweenPlayerHooks(Player& player);
    TweenPlayerHooks(Player& player, TweenManager& manager);
    TweenPlayerHooks(const TweenPlayerHooks&) = delete;
    TweenPlayerHooks& operator=(const TweenPlayerHooks&) = delete;

private:
    ScopedConnection normal;
    ScopedConnection late;
    ScopedConnection fixed;
};

}  // namespace Engine
