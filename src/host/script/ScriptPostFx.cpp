// Script surface of the post-processing stack: the camera's behaviour, its profile and the gray
// effect, under the stack's namespace.
#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/postfx/GrayEffectComponent.h"
#include "engine/postfx/PostProcessingBehaviour.h"
#include "engine/postfx/PostProcessingProfile.h"
#include "engine/render/Material.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

namespace {

// A profile entry; fields read as references into the profile, so a script's writes stick.
template <class Model>
void RegisterModel(::Engine::LuaState& lua, const std::string& name) {
    lua.Class<Model>(name).Field("enabled", &Model::enabled).Field("settings", &Model::settings);
}

void RegisterModels(::Engine::LuaState& lua) {
    namespace P = ::Engine::PostFx;
    lua.Enum<P::BlurType>("Engine.PostFx.BlurType")
        .Value("StandardGauss", P::BlurType::StandardGauss)
        .Value("SgxGauss", P::BlurType::SgxGauss);

    using BS = P::BloomSettings;
    lua.Class<BS>("Engine.PostFx.BloomSettings")
        .Field("threshold", &BS::threshold)
        .Field("softKnee", &BS::softKnee)
        .Field("intensity", &BS::intensity)
        .Field("radius", &BS::radius);
    using GS = P::GaussianBlurSettings;
    lua.Class<GS>("Engine.PostFx.GaussianBlurSettings")
        .Field("downsample", &GS::downsample)
        .Field("blurSize", &GS::blurSize)
        .Field("blurIterations", &GS::blurIterations)
        .Field("blurType", &GS::blurType);
    using CS = P::ColorEnhanceSettings;
    lua.Class<CS>("Engine.PostFx.ColorEnhanceSettings")
        .Field("activePureColor", &CS::activePureColor)
        .Field("pureColor", &CS::pureColor)
        .Field("brightnessColor", &CS::brightnessColor)
        .Field("brightnessMultiply", &CS::brightnessMultiply);
    using LS = P::GlowSettings;
    lua.Class<LS>("Engine.PostFx.GlowSettings")
        .Field("glowColor", &LS::glowColor)
        .Field("downsample", &LS::downsample)
        .Field("blurSize", &LS::blurSize)
        .Field("blurIterations", &LS::blurIterations)
        .Field("enhance", &LS::enhance);
    using YS = P::GrayEffectSettings;
    lua.Class<YS>("Engine.PostFx.GrayEffectSettings")
        .Field("auto", &YS::autoPlay)
        .Field("percent", &YS::percent)
        .Field("gradientTime", &YS::gradientTime)
        .Field("toGray", &YS::toGray)
        .Field("startValue", &YS::startValue);
    lua.Class<P::InertSettings>("Engine.PostFx.InertSettings");

    RegisterModel<P::BloomModel>(lua, "Engine.PostFx.BloomModel");
    RegisterModel<P::GaussianBlurModel>(lua, "Engine.PostFx.GaussianBlurModel");
    RegisterModel<P::ColorEnhanceModel>(lua, "Engine.PostFx.ColorEnhanceModel");
    RegisterModel<P::GlowModel>(lua, "Engine.PostFx.GlowModel");
    RegisterModel<P::GrayEffectModel>(lua, "Engine.PostFx.GrayEffectModel");
    RegisterModel<P::InertModel>(lua, "Engine.PostFx.InertModel");
}

}  // namespace

void RegisterPostFx(::Engine::LuaState& lua) {
    namespace P = ::Engine::PostFx;
    RegisterModels(lua);
    using F = P::PostProcessingProfile;
    lua.Class<F>("Engine.PostFx.PostProcessingProfile")
        .Base<::Engine::Object>()
        .Constructor([] { return ::Engine::LuaOwned<F>{::Engine::MakeObject<F>()}; })
        .Field("debugViews", &F::debugViews)
        .Field("colorGrading", &F::colorGrading)
        .Field("grain", &F::grain)
        .Field("vignette", &F::vignette)
        .Field("waterWaveEffect", &F::waterWaveEffect)
        .Field("bloom", &F::bloom)
        .Field("gaussianBlur", &F::gaussianBlur)
        .Field("colorEnhance", &F::colorEnhance)
        .Field("firstOuterGlow", &F::firstOuterGlow)
        .Field("secondOuterGlow", &F::secondOuterGlow)
        .Field("innerGlow", &F::innerGlow)
        .Field("grayEffect", &F::grayEffect);

    lua.Class<P::PostProcessingComponentBase>("Engine.PostFx.PostProcessingComponentBase")
        .Base<::Engine::Object>()
        .Property("active", [](P::PostProcessingComponentBase& c) { return c.active(); });

    using G = P::GrayEffectComponent;
    lua.Class<G>("Engine.PostFx.GrayEffectComponent")
        .Base<P::PostProcessingComponentBase>()
        .Property("percent", &G::percent, &G::SetPercent)
        .Property("uberMaterial", [](const G& g) { return g.uberMaterial; })
        .Method("Restart", &G::Restart)
        .Method("Prepare", [](G& g, const std::shared_ptr<::Engine::Material>& uber) { g.Prepare(uber); });

    using B = P::PostProcessingBehaviour;
    lua.Class<B>("Engine.PostFx.PostProcessingBehaviour")
        .Base<::Engine::Behaviour>()
        .Field("profile", &B::profile)
        .Method("GetComponentByType", [](B& b, const std::string& name) { return b.GetComponentByType(name); })
        .Method("ResetTemporalEffects", &B::ResetTemporalEffects);
    DeclareComponentType<B>(lua, "PostProcessingBehaviour");
}

}  // namespace GameCore::Registrations
