#pragma once

#include "engine/base/Object.h"
#include "engine/postfx/PostProcessingModels.h"

namespace Engine::PostFx {

// The effects a camera's post-processing behaviour runs, by key. An asset: shared through
// MakeObject, swapped on a behaviour whole. Main thread only.
class PostProcessingProfile : public Object {
public:
    PostProcessingProfile() { name = "PostProcessingProfile"; }

    InertModel debugViews;
    InertModel colorGrading;
    InertModel grain;
    InertModel vignette;
    InertModel waterWaveEffect;

    BloomModel bloom;
    GaussianBlurModel gaussianBlur;
    ColorEnhanceModel colorEnhance;
    GlowModel firstOuterGlow;
    GlowModel secondOuterGlow;
    GlowModel innerGlow;
    GrayEffectModel grayEffect;
};

}  // namespace Engine::PostFx
