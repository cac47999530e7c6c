#pragma once

#include <memory>
#include <string>

#include "engine/postfx/PostProcessingComponent.h"
#include "engine/postfx/PostProcessingModels.h"

namespace Engine::PostFx {

// Fades the picture to gray (or from it): by hand through `percent`, or automatically over
// `gradientTime` milliseconds of real time from the last restart.
class GrayEffectComponent : public PostProcessingComponent<GrayEffectModel> {
public:
    std::string typeName() const override { return "GrayEffectComponent"; }
    // Restarts when it turns active after having been inactive.
    bool active() override;
    void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) override;
    // Prepare without a source, as scripts call it.
    void Prepare(const std::shared_ptr<Material>& uber);
    void Restart();

    // The setting scripts read and write; writing reaches the profile.
    float percent() const;
    void SetPercent(float value);

    bool lastActive = false;
    bool autoPlay = false;
    float gradientTime = 1000.0f;
    bool toGray = true;
    float startValue = 0.0f;
    float percentValue = 0.0f;
    double startTime = 0.0;
    double time = 0.0;
    double autoPercent = 0.0;
    std::shared_ptr<Material> uberMaterial;
};

}  // namespace Engine::PostFx
