/*
 * Registers three callbacks with a player, each of which passes the current Time deltas to one
 * tween manager under the matching update type.
 */
#include "engine/tween/TweenPlayerHooks.h"

#include "engine/scene/Player.h"
#include "engine/scene/Time.h"
#include "engine/tween/TweenManager.h"

namespace Engine {

TweenPlayerHooks::TweenPlayerHooks(Player& player) : TweenPlayerHooks(player, TweenManager::Instance()) {}

// The lambdas hold the manager by reference, so it must outlive this object, whose connections
// keep them registered.
TweenPlayerHooks::TweenPlayerHooks(Player& player, TweenManager& manager)
    : normal(player.AddHook(
          FramePhase::Tweens,
          [&manager] { manager.Update(Time::deltaTime(), Time::unscaledDeltaTime(), UpdateType::Normal); })),
      late(player.AddHook(
          FramePhase::LateTweens,
          [&manager] { manager.Update(Time::deltaTime(), Time::unscaledDeltaTime(), UpdateType::Late); })),
      fixed(player.AddHook(FramePhase::FixedUpdate, [&manager] {
          manager.Update(Time::fixedDeltaTime(), Time::fixedDeltaTime(), UpdateType::Fixed);
      })) {}

}  // namespace Engine
