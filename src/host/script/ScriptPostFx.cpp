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

// Exposes the post-processing stack to Lua: the profile, the component base, the gray effect and
// the behaviour that carries them. Base comes before derived, as the gray effect names the
// component base as its parent. A script reaches a component by name through the behaviour and
// then works with its properties.
void RegisterPostFx(::Engine::LuaState& lua) {
    namespace P = ::Engine::PostFx;
    // LuaOwned hands the newly made profile over to the script that constructed it.
    lua.Class<P::PostProcessingProfile>("Engine.PostFx.PostProcessingProfile")
        .Base<::Engine::Object>()
        .Constructor([] { return ::Engine::LuaOwned<P::PostProcessingProfile>{::Engine::MakeObject<P::PostProcessingProfile>()}; });

    lua.Class<P::PostProcessingComponentBase>("Engine.PostFx.PostProcessingComponentBase")
        .Base<::Engine::Object>()
        .Property("active", [](P::PostProcessingComponentBase& c) { return c.active(); });

    using G = P::GrayEffectComponent;
    // percent can be read and written, while uberMaterial has only a getter; a material is
    // supplied through Prepare.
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
    // The component name is the short one, without the Engine.PostFx prefix used for the class.
    DeclareComponentType<B>(lua, "PostProcessingBehaviour");
}

}  // namespace GameCore::Registrations
