// Script surface of the render utilities: the dim layers with holes for guided steps.
#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/widgets/UITexture.h"
#include "host/render/MaskTexture.h"
#include "host/render/TutorialMask.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"

namespace GameCore::Registrations {

using ::Engine::LuaState;

void RegisterMaskTexture(LuaState& lua) {
    using M = MaskTexture;
    lua.Class<M>("MaskTexture")
        .Base<::Engine::Behaviour>()
        .Property("Downsampling", &M::Downsampling, &M::SetDownsampling)
        .Property("Opacity", &M::Opacity, &M::SetOpacity)
        .Property("SwallowTouches", &M::SwallowTouches, &M::SetSwallowTouches)
        .Method("GetTexture", &M::GetTexture)
        .Method("CreateSpriteHole", &M::CreateSpriteHole)
        .Method("CreateCircleHole", &M::CreateCircleHole)
        .Method("CreateRectHole", &M::CreateRectHole)
        .Method("GetHoleByName", &M::GetHoleByName)
        .Method("RemoveHoleByName", &M::RemoveHoleByName)
        .Method("RemoveAllHoles", &M::RemoveAllHoles);
    DeclareComponentType<M>(lua, "MaskTexture");
}

void RegisterTutorialMask(LuaState& lua) {
    using T = TutorialMask;
    lua.Class<T>("TutorialMask")
        .Base<::Engine::Behaviour>()
        .Field("maskTexture", &T::maskTexture)
        .Field("maskCamera", &T::maskCamera)
        .Property("SwallowTouches", &T::SwallowTouches, &T::SetSwallowTouches)
        .Property("Opacity", &T::Opacity, &T::SetOpacity)
        .Method("SetMaskMode", &T::SetMaskMode)
        .Method("SetSize", &T::SetSize)
        .Method("FadeIn", &T::FadeIn)
        .Method("FadeOut", &T::FadeOut);
    DeclareComponentType<T>(lua, "TutorialMask");
}

}  // namespace GameCore::Registrations
