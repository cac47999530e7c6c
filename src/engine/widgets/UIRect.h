#pragma once

#include "engine/scene/Behaviour.h"

namespace Engine {

class UIRoot;
class Transform;

// What widgets and panels share: an own alpha, and a final alpha that multiplies in the alpha of
// the nearest rectangle above (so fading a container fades everything in it). Main thread only.
class UIRect : public Behaviour {
public:
    UIRect() = default;

    virtual float alpha() const = 0;
    virtual void SetAlpha(float value) = 0;
    // Own alpha times the parent rectangle's final alpha; cached for one panel update.
    float finalAlpha();

    // The nearest enabled rectangle on an ancestor object, or nullptr.
    UIRect* parent();
    // The UI root above, or nullptr.
    UIRoot* root() const;

    // Marks the geometry of every widget whose final alpha depends on this rectangle as changed.
    virtual void Invalidate(bool includeChildren) = 0;

    // Advanced by every panel update, so final alphas are computed once per update.
    static void NextUpdate() { ++updateStamp; }

protected:
    UIRect(const UIRect& other) : Behaviour(other) {}
    void OnEnable() override;
    void InvalidateParent() { parentKnown = false; }
    // After an own alpha change: cached final alphas are stale everywhere below.
    static void ForgetFinalAlphas() { ++updateStamp; }

private:
    static inline int updateStamp = 0;
    Handle<UIRect> parentRect;
    Transform* parentSeenFor = nullptr;  // compared only, never dereferenced
    bool parentKnown = false;
    int alphaStamp = -1;
    float alphaCache = 1.0f;
};

}  // namespace Engine
