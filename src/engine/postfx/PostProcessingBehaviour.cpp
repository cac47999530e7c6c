/*
 * Composes a camera's picture through one uber material that the profile's active effects set up.
 * OnEnable builds the effects and hooks the camera, whose render then calls OnRenderImage;
 * OnDisable unhooks it and drops the pooled resources. Each frame rebinds the effects to the
 * profile, lets the active ones prepare the material, then blits source to destination once. The
 * effects sit at fixed positions in `components`, and BindProfile and OnRenderImage cast by those
 * positions.
 */
#include "engine/postfx/PostProcessingBehaviour.h"

#include "engine/postfx/PostFxShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace Engine::PostFx {

// A copy shares the profile but starts with no effects, context or camera hook; its own OnEnable
// has to build them.
PostProcessingBehaviour::PostProcessingBehaviour(const PostProcessingBehaviour& other)
    : Cloneable(other), profile(other.profile) {}

PostProcessingComponentBase* PostProcessingBehaviour::GetComponentByType(std::string_view name) {
    // Bound now, so what a script writes through the effect reaches the current profile.
    BindProfile();
    auto found = byType.find(name);
    return found != byType.end() ? found->second : nullptr;
}

void PostProcessingBehaviour::ResetTemporalEffects() {
    for (const auto& component : components) {
        component->ResetHistory();
    }
}

void PostProcessingBehaviour::OnEnable() {
    // Must come before the first frame, which looks the uber shader up by name.
    RegisterShaders();
    // Scripts hold the previous effects weakly: they read as gone from here on.
    components.clear();
    byType.clear();
    // The push order is a contract: BindProfile and OnRenderImage use these positions in unchecked
    // static_casts, so a reordering must be made in all three places.
    components.push_back(MakeObject<BloomComponent>());
    components.push_back(MakeObject<ColorEnhanceComponent>());
    components.push_back(MakeObject<GaussianBlurComponent>());
    components.push_back(MakeObject<GlowComponent>(GlowKind::FirstOuter));
    components.push_back(MakeObject<GlowComponent>(GlowKind::SecondOuter));
    components.push_back(MakeObject<GlowComponent>(GlowKind::Inner));
    components.push_back(MakeObject<GrayEffectComponent>());
    for (const auto& component : components) {
        component->Init(contextValue);
        component->name = component->typeName();
        // The map holds raw pointers owned by `components`, so both are cleared together. emplace
        // keeps the first entry for a name: effects sharing a typeName resolve to the earliest one
        // pushed.
        byType.emplace(component->typeName(), component.get());
    }
    // Made once and kept across later disable and enable cycles.
    if (whiteTexture == nullptr) {
        auto white = MakeObject<Texture2D>(1, 1);
        white->SetPixel(0, 0, Color::white());
        whiteTexture = white;
    }
    hooked = GetComponent<Camera>();
    if (hooked != nullptr) {
        // The lambda captures `this`, so the hook must be removed before this object goes away;
        // OnDisable does that.
        hooked->SetImageEffect([this](RenderTexture& source, RenderTexture& destination) {
            OnRenderImage(source, destination);
        });
    }
}

void PostProcessingBehaviour::OnDisable() {
    if (hooked != nullptr && !hooked->IsDestroyed()) {
        hooked->SetImageEffect(nullptr);
    }
    hooked = nullptr;
    contextValue.renderTextureFactory.ReleaseAll();
    contextValue.materialFactory.Clear();
}

void PostProcessingBehaviour::BindProfile() {
    // Before the first OnEnable the list is empty and the indexed casts below would read past its
    // end.
    if (components.size() != 7) {
        return;
    }
    // With no profile each effect is bound to null, so none keeps a pointer into a profile that
    // was replaced.
    PostProcessingProfile* p = profile.get();
    static_cast<BloomComponent&>(*components[0]).Bind(p != nullptr ? &p->bloom : nullptr);
    static_cast<ColorEnhanceComponent&>(*components[1]).Bind(p != nullptr ? &p->colorEnhance : nullptr);
    static_cast<GaussianBlurComponent&>(*components[2]).Bind(p != nullptr ? &p->gaussianBlur : nullptr);
    static_cast<GlowComponent&>(*components[3]).Bind(p != nullptr ? &p->firstOuterGlow : nullptr);
    static_cast<GlowComponent&>(*components[4]).Bind(p != nullptr ? &p->secondOuterGlow : nullptr);
    static_cast<GlowComponent&>(*components[5]).Bind(p != nullptr ? &p->innerGlow : nullptr);
    static_cast<GrayEffectComponent&>(*components[6]).Bind(p != nullptr ? &p->grayEffect : nullptr);
}

void PostProcessingBehaviour::OnRenderImage(RenderTexture& source, RenderTexture& destination) {
    PostProcessingContext& context = contextValue;
    context.profile = profile;
    context.camera = hooked;
    // Without a profile or effects the picture still has to reach the destination, so it is copied
    // unchanged.
    if (profile == nullptr || components.empty()) {
        Graphics::Blit(&source, &destination);
        return;
    }
    // A frame left by an exception must not lend its pictures to this one: the camera's picture
    // may be the same texture with new pixels.
    context.renderTextureFactory.ReleaseAll();
    context.width = source.width();
    context.height = source.height();
    BindProfile();
    auto& bloom = static_cast<BloomComponent&>(*components[0]);


    std::shared_ptr<Material> uber = context.materialFactory.Get(ShaderNames::uber);
    if (uber == nullptr) {
        Graphics::Blit(&source, &destination);
        return;
    }
    // Keywords set for an earlier frame would otherwise keep an effect composed after it was
    // switched off.
    for (const std::string& keyword : uber->shaderKeywords()) {
        uber->DisableKeyword(keyword);
    }
    bool any = false;
    // The frame order: bloom, blur, colour, the glows, gray.
    static constexpr int order[] = {0, 2, 1, 3, 4, 5, 6};
    // These are positions in `components`, not ranks: the second entry, 2, is the blur and the
    // third, 1, the colour effect.
    for (int index : order) {
        PostProcessingComponentBase& component = *components[static_cast<std::size_t>(index)];
        if (!component.active()) {
            continue;
        }
        any = true;
        if (index == 0) {
            bloom.Prepare(source, whiteTexture, *uber);
        } else {
            component.Prepare(source, uber);
        }
    }
    // With no active effect a plain copy replaces the uber pass.
    if (any) {
        uber->EnableKeyword(Keywords::gammaColorSpace);
        Graphics::Blit(&source, &destination, uber.get(), 0);
    } else {
        Graphics::Blit(&source, &destination);
    }
    // The uber material keeps no texture of the frame past it.
    for (const char* name : {"_Gaussian_Tex", "_BloomTex", "_FirstGlowTex", "_SecondGlowTex", "_InnerGlowTex"}) {
        uber->SetTexture(name, nullptr);
    }
    // Released last, after the blit has read the textures and the material has let go of them.
    context.renderTextureFactory.ReleaseAll();
}

}  // namespace Engine::PostFx
