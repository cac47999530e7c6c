#pragma once

#include <functional>

#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

// Springs its object's local position towards a target (a scroll view settling back into its
// panel), shifting the panel's clip offset by the opposite amount so the visible window stays put.
// Switches itself off on arrival. Runs on real time.
class SpringPanel : public Cloneable<SpringPanel, Behaviour> {
public:
    SpringPanel() = default;
    SpringPanel(const SpringPanel& other) : Cloneable(other), target(other.target), strength(other.strength) {}

    Vector3 target;
    float strength = 10.0f;
    std::function<void()> onFinished;

    // Adds one when the object has none; enables it towards `position`.
    static SpringPanel* Begin(GameObject* object, Vector3 position, float strength);

    // One step of dt seconds (what Update runs).
    void Advance(float deltaTime);

protected:
    void Update() override;
};

// The spring arithmetic scroll views share: time steps of one millisecond, at most a second a frame.
namespace SpringMath {
// Steps of 0.001 * strength (clamped to 0..1) over dt, starting from 0: the share moved towards a target.
float Factor(float strength, float deltaTime);
float Lerp(float from, float to, float strength, float deltaTime);
Vector3 Lerp(Vector3 from, Vector3 to, float strength, float deltaTime);
// Damps a velocity; returns the offset to move by this frame.
Vector3 Dampen(Vector3& velocity, float strength, float deltaTime);
}  // namespace SpringMath

}  // namespace Engine
