#pragma once

#include "engine/base/Color.h"

namespace Engine::PostFx {

// A profile entry: an enabled flag and the effect's settings record.
template <class Settings>
struct PostProcessingModel {
    bool enabled = false;
    Settings settings;
};

struct BloomSettings {
    // Brightness above which a pixel blooms, in 0..1 colour units; softKnee eases the cut.
    float threshold = 0.8f;
    float softKnee = 0.5f;
    float intensity = 1.0f;
    // Blur spread at half resolution, in texels.
    float radius = 2.0f;
};

enum class BlurType { StandardGauss = 0, SgxGauss = 1 };

struct GaussianBlurSettings {
    int downsample = 1;
    float blurSize = 3.0f;
    int blurIterations = 1;
    BlurType blurType = BlurType::StandardGauss;
};

struct ColorEnhanceSettings {
    bool activePureColor = false;
    Color pureColor{0, 0, 0, 1};
    Color brightnessColor{0, 0, 0, 1};
    float brightnessMultiply = 1.0f;
};

struct GlowSettings {
    Color glowColor{0, 0, 0, 1};
    int downsample = 1;
    float blurSize = 3.0f;
    int blurIterations = 1;
    float enhance = 1.0f;
};

struct GrayEffectSettings {
    bool autoPlay = false;  // "auto" to scripts and documents
    float percent = 0.0f;
    // Milliseconds.
    float gradientTime = 1000.0f;
    bool toGray = true;
    float startValue = 0.0f;
};

// Entries the profile keeps for documents and scripts; no effect reads them.
struct InertSettings {};

using BloomModel = PostProcessingModel<BloomSettings>;
using GaussianBlurModel = PostProcessingModel<GaussianBlurSettings>;
using ColorEnhanceModel = PostProcessingModel<ColorEnhanceSettings>;
using GlowModel = PostProcessingModel<GlowSettings>;
using GrayEffectModel = PostProcessingModel<GrayEffectSettings>;
using InertModel = PostProcessingModel<InertSettings>;

}  // namespace Engine::PostFx
