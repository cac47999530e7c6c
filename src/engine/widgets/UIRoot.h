#pragma once

#include <vector>

#include "engine/scene/Behaviour.h"

namespace Engine {

// The top of a UI: scales its object so that one unit below it is one UI pixel at the active
// size, and a UI camera of orthographic size 1 shows activeHeight pixels. Constrained keeps the
// design size (fitting width, height or both); Flexible follows the screen within limits.
// Tags its object "UIRoot". Owned by its scene object; main thread only.
class UIRoot : public Cloneable<UIRoot, Behaviour> {
public:
    enum class Scaling { Flexible = 0, Constrained = 1, ConstrainedOnMobiles = 2 };

    UIRoot() = default;
    UIRoot(const UIRoot& other) = default;

    Scaling scalingStyle = Scaling::Constrained;
    int manualWidth = 720;
    int manualHeight = 1280;
    int minimumHeight = 320;
    int maximumHeight = 1536;
    bool fitWidth = true;
    bool fitHeight = true;

    int activeHeight() const;
    int activeWidth() const;
    // UI pixels per screen pixel.
    float pixelSizeAdjustment() const { return GetPixelSizeAdjustment(0); }
    // For a screen of `height` pixels (0: the current screen).
    float GetPixelSizeAdjustment(int height) const;
    // Sets the scale now (it follows the screen every frame anyway).
    void UpdateScale();

    // Enabled roots in the order they were enabled.
    static const std::vector<UIRoot*>& list();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

}  // namespace Engine
