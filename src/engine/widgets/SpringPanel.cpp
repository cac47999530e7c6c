/*
 * Moves a transform towards a target by exponential steps and shifts the clip offset of a panel on
 * the same object the other way. Begin resets and enables the component; Update then feeds
 * unscaled frame time to Advance until it arrives. The SpringMath functions count a frame in whole
 * milliseconds, so the motion depends little on frame rate.
 */
#include "engine/widgets/SpringPanel.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIPanel.h"

namespace Engine {
namespace SpringMath {
namespace {

// Rounds to the nearest millisecond: 0.0166 s gives 17 steps. A NaN or infinite time gives none.
int Steps(float deltaTime) {
    const float dt = std::isfinite(deltaTime) ? std::clamp(deltaTime, 0.0f, 1.0f) : 0.0f;
    return static_cast<int>(std::nearbyint(dt * 1000.0f));
}

}  // namespace

float Factor(float strength, float deltaTime) {
    const int n = Steps(deltaTime);
    const float step = std::clamp(0.001f * strength, 0.0f, 1.0f);
    float f = 0.0f;
    for (int i = 0; i < n; ++i) {
        f += (1.0f - f) * step;
    }
    return f;
}

float Lerp(float from, float to, float strength, float deltaTime) {
    const int n = Steps(deltaTime);
    const float step = std::clamp(0.001f * strength, 0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        from += (to - from) * step;
    }
    return from;
}

Vector3 Lerp(Vector3 from, Vector3 to, float strength, float deltaTime) {
    return Vector3::LerpUnclamped(from, to, Factor(strength, deltaTime));
}

Vector3 Dampen(Vector3& velocity, float strength, float deltaTime) {
    const int n = Steps(deltaTime);
    const float d = 1.0f - 0.001f * strength;
    // The division by log(d) below needs d strictly between 0 and 1; strength 0 gives d = 1 and a
    // zero logarithm.
    if (n < 1 || !(d > 0.0f) || d >= 1.0f) {
        return {};
    }
    const float total = std::pow(d, static_cast<float>(n));
    // (d^n - 1) / ln d is the integral of the decay d^t over n steps, so the offset covers the
    // slowing within the frame.
    const Vector3 offset = velocity * ((total - 1.0f) / std::log(d) * 0.06f);
    velocity = velocity * total;
    return offset;
}

}  // namespace SpringMath

SpringPanel* SpringPanel::Begin(GameObject* object, Vector3 position, float strength) {
    if (object == nullptr) {
        return nullptr;
    }
    auto* spring = object->GetComponent<SpringPanel>();
    if (spring == nullptr) {
        spring = object->AddComponent<SpringPanel>();
    }
    spring->target = position;
    spring->strength = strength;
    // Drops the callback of an earlier run, so onFinished has to be set after Begin returns.
    spring->onFinished = nullptr;
    spring->SetEnabled(true);
    return spring;
}

void SpringPanel::Advance(float deltaTime) {
    Transform* t = transform();
    const Vector3 before = t->localPosition();
    Vector3 after = SpringMath::Lerp(before, target, strength, deltaTime);
    bool arrived = false;
    // A squared distance: it snaps once within 0.1 units, where the steps alone could go on
    // creeping closer.
    if ((after - target).sqrMagnitude() < 0.01f) {
        after = target;
        arrived = true;
    }
    t->SetLocalPosition(after);
    if (UIPanel* panel = gameObject()->GetComponent<UIPanel>()) {
        const Vector2 offset = panel->clipOffset();
        panel->SetClipOffset({offset.x - (after.x - before.x), offset.y - (after.y - before.y)});
    }
    if (arrived) {
        // Disabled before the callback, so that a callback calling Begin again leaves the spring
        // running.
        SetEnabled(false);
        if (onFinished) {
            // Begin clears onFinished, so a copy keeps the function alive while it runs.
            std::function<void()> callback = onFinished;
            callback();
        }
    }
}

void SpringPanel::Update() {
    Advance(Time::unscaledDeltaTime());
}

}  // namespace Engine
