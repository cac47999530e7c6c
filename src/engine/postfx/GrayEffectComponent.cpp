/*
 * Computes the gray amount for the uber pass, either straight from the setting or from the time
 * passed since Restart. Restart copies the fade settings into members; Prepare compares those
 * copies with the profile and starts the fade over when one differs. The percent setting is not
 * compared, so moving it by hand restarts nothing.
 */
#include "engine/postfx/GrayEffectComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/postfx/PostFxShaders.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/scene/Time.h"

namespace Engine::PostFx {

// Asking has a side effect: the change from inactive to active restarts the fade.
bool GrayEffectComponent::active() {
    const bool now = PostProcessingComponent::active();
    if (now && !lastActive) {
        Restart();
    }
    lastActive = now;
    return now;
}

void GrayEffectComponent::Restart() {
    startTime = Time::realtimeSinceStartupAsDouble();
    time = 0.0;
    autoPercent = 0.0;
    if (model == nullptr) {
        return;
    }
    const GrayEffectSettings& settings = model->settings;
    autoPlay = settings.autoPlay;
    percentValue = settings.percent;
    gradientTime = settings.gradientTime;
    toGray = settings.toGray;
    startValue = settings.startValue;
}

float GrayEffectComponent::percent() const {
    return model != nullptr ? model->settings.percent : percentValue;
}

void GrayEffectComponent::SetPercent(float value) {
    percentValue = value;
    if (model != nullptr) {
        model->settings.percent = value;
    }
}

void GrayEffectComponent::Prepare(RenderTexture&, const std::shared_ptr<Material>& uber) {
    Prepare(uber);
}

void GrayEffectComponent::Prepare(const std::shared_ptr<Material>& uber) {
    static const int percentId = Shader::PropertyToID("_percent");
    if (uber == nullptr || model == nullptr) {
        return;
    }
    uberMaterial = uber;
    uber->EnableKeyword(Keywords::grayEffect);
    const GrayEffectSettings& settings = model->settings;
    if (autoPlay != settings.autoPlay || gradientTime != settings.gradientTime || toGray != settings.toGray ||
        startValue != settings.startValue) {
        Restart();
    }
    float value = settings.percent;
    if (autoPlay) {
        // The frame that first passes 1 still writes the clamped end value; later frames leave the
        // material's value as it is.
        if (autoPercent > 1.0) {
            return;
        }
        time = Time::realtimeSinceStartupAsDouble() - startTime;
        // A fade of no length (or a nonsense one) is over as soon as it starts.
        autoPercent = gradientTime > 0.0f ? time * 1000.0 / static_cast<double>(gradientTime) : 1.0;
        // With gradientTime 1000, startValue 0.2 and 250 ms gone, autoPercent is 0.25 and v is 0.2
        // + 0.25 * 0.8 = 0.4; a fade from gray mirrors it to 0.6.
        double v = static_cast<double>(startValue) + autoPercent * (1.0 - static_cast<double>(startValue));
        if (!toGray) {
            v = 1.0 - v;
        }
        value = static_cast<float>(v);
    }
    // NaN is caught first because clamp would hand it through.
    uber->SetFloat(percentId, std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f));
}

}  // namespace Engine::PostFx
