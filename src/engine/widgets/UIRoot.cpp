/*
 * Derives the UI height in pixels from the screen and the scaling settings, then turns it into a
 * uniform scale on the root object. Enabling registers the root and applies the scale at once;
 * each Update applies it again to follow screen changes.
 */
#include "engine/widgets/UIRoot.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"

namespace Engine {
namespace {

std::vector<UIRoot*>& Registry() {
    static std::vector<UIRoot*> roots;
    return roots;
}

}  // namespace

const std::vector<UIRoot*>& UIRoot::list() {
    return Registry();
}

int UIRoot::activeHeight() const {
    const int screenWidth = std::max(1, Screen::width()), screenHeight = std::max(1, Screen::height());
    if (scalingStyle == Scaling::Flexible) {
        // The upper limit is raised to at least the lower one, because std::clamp is undefined
        // when they are reversed.
        return std::clamp(screenHeight, std::max(1, minimumHeight), std::max(1, std::max(minimumHeight, maximumHeight)));
    }
    const int designWidth = std::max(1, manualWidth), designHeight = std::max(1, manualHeight);
    const float screenAspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const float designAspect = static_cast<float>(designWidth) / static_cast<float>(designHeight);
    // Height at which the design width exactly fills the screen: 720 wide on a 1080 by 2400 screen
    // (aspect 0.45) gives 1600.
    const auto byWidth = [&] { return static_cast<int>(std::lround(static_cast<float>(designWidth) / screenAspect)); };
    if (fitWidth && fitHeight) {
        return screenAspect < designAspect ? byWidth() : designHeight;
    }
    if (fitWidth) {
        return byWidth();
    }
    return designHeight;
}

int UIRoot::activeWidth() const {
    const int screenWidth = std::max(1, Screen::width()), screenHeight = std::max(1, Screen::height());
    return static_cast<int>(std::lround(static_cast<float>(activeHeight()) * static_cast<float>(screenWidth) /
                                        static_cast<float>(screenHeight)));
}

float UIRoot::GetPixelSizeAdjustment(int height) const {
    const int screen = height > 0 ? height : std::max(1, Screen::height());
    return static_cast<float>(activeHeight()) / static_cast<float>(screen);
}

void UIRoot::UpdateScale() {
    if (Transform* t = transform()) {
        // An orthographic size of 1 spans 2 world units vertically, so an active height of 1280
        // gives a scale of 0.0015625.
        const float s = 2.0f / static_cast<float>(std::max(1, activeHeight()));
        const Vector3 scale{s, s, s};
        // Writes the transform only when the scale really differs.
        if (!(t->localScale() == scale)) {
            t->SetLocalScale(scale);
        }
    }
}

void UIRoot::Awake() {
    if (gameObject()->tag.empty() || gameObject()->tag == "Untagged") {
        gameObject()->tag = "UIRoot";
    }
}

void UIRoot::OnEnable() {
    Registry().push_back(this);
    UpdateScale();
}

void UIRoot::OnDisable() {
    auto& roots = Registry();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
}

void UIRoot::Update() {
    UpdateScale();
}

}  // namespace Engine
