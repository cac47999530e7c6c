// Script surface of the render utilities: the dim layers with holes for guided steps, off-screen
// renderings and snapshots, particles sorted between UI draw calls.
#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/widgets/UITexture.h"
#include "host/render/DynamicTexture.h"
#include "host/render/MaskTexture.h"
#include "host/render/PackingTexture.h"
#include "host/render/ScreenCapture.h"
#include "host/render/TutorialMask.h"
#include "host/render/UIParticleDepth.h"
#include "host/render/UIParticleSort.h"
#include "host/render/UISnapshot.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"

namespace GameCore::Registrations {

using ::Engine::LuaOwned;
using ::Engine::LuaState;

// Exposes mask layers, snapshots, off-screen renderings, packed textures and particle sorting to
// Lua. Component classes are registered in two steps: the class with its members, then its
// component name. Ownership is the recurring concern: results wrapped in LuaOwned are handed to
// the script, while textures returned bare are not. PackingTexture is the exception among the
// classes, as an object that scripts construct themselves and not a component.
void RegisterMaskTexture(LuaState& lua) {
    using M = MaskTexture;
    // The three settings go through getter and setter pairs, so a script's assignment runs the C++
    // setter and not a bare write to a member. Holes are looked up and removed by name.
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
    // maskTexture and maskCamera are plain fields, so assigning them runs no code in the mask,
    // whereas SwallowTouches and Opacity go through their setters.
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

void RegisterUISnapshot(LuaState& lua) {
    using S = UISnapshot;
    // Capture has two forms told apart by their arguments: width and height alone, or x, y, width,
    // height and a path.
    lua.Class<S>("UISnapshot")
        .Base<::Engine::Behaviour>()
        .Method("Prepare", &S::Prepare)
        // Fresh textures belong to the script that asked for them.
        .Method("Capture", [](S& s, int width,
                              int height) { return LuaOwned<::Engine::Texture2D>{s.Capture(width, height)}; })
        .Method("Capture", [](S& s, float x, float y, int width, int height, const std::string& path) {
            // The texture still goes to the script even though a path was given as well.
            return LuaOwned<::Engine::Texture2D>{s.Capture(x, y, width, height, path)};
        });
    DeclareComponentType<S>(lua, "UISnapshot");
}

void RegisterDynamicTexture(LuaState& lua) {
    using D = DynamicTexture;
    // targetRt is returned bare, so reading it transfers nothing. Render and RenderToTexture2D
    // wrap their results in LuaOwned, so the script becomes responsible for what they return.
    lua.Class<D>("DynamicTexture")
        .Base<::Engine::Behaviour>()
        .Static("SetLayerRecursively", &D::SetLayerRecursively)
        .Field("size", &D::size)
        .Property("targetRt", [](D& d) { return d.targetRt(); })
        .Method("SetSize", &D::SetSize)
        .Method("SetObject", &D::SetObject)
        .Method("RemoveCurrentObject", &D::RemoveCurrentObject)
        .Method("SetOffset", &D::SetOffset)
        .Method("Render", [](D& d) { return LuaOwned<::Engine::RenderTexture>{d.Render()}; })
        .Method("RenderToTexture2D",
                [](D& d) { return LuaOwned<::Engine::Texture2D>{d.RenderToTexture2D()}; })
        .Method("ResetRenderTexture", &D::ResetRenderTexture)
        .Method("Dispose", &D::Dispose);
    DeclareComponentType<D>(lua, "DynamicTexture");
}

void RegisterPackingTexture(LuaState& lua) {
    using P = PackingTexture;
    // Scripts construct this with two integers. Both forms of AppendTexture accept any texture
    // type and sort out the C++ overload here, and Pack's result is deliberately dropped, so a
    // script gets nothing back from it.
    lua.Class<P>("PackingTexture")
        .Base<::Engine::Object>()
        .Constructor<int, int>()
        .Property("packedTexture", [](const P& p) { return p.packedTexture; })
        .Method("AppendTexture",
                [](P& p, const std::string& name, const std::shared_ptr<::Engine::Texture>& texture) {
                    // Tests the real type of the texture. The cast shares ownership on success and
                    // gives null both for another kind of texture and for a null argument, which
                    // is why the next branch has to tell those two apart.
                    if (auto plain = std::dynamic_pointer_cast<::Engine::Texture2D>(texture)) {
                        p.AppendTexture(name, std::move(plain));
                    } else if (texture != nullptr) {
                        // Other kinds of texture, such as a render texture, go by reference to the
                        // general overload. The dereference is allowed only because null was ruled
                        // out just above.
                        p.AppendTexture(name, *texture);
                    } else {
                        // A typed null pointer picks the Texture2D overload, leaving it to
                        // PackingTexture to decide what a missing texture means for this name.
                        p.AppendTexture(name, std::shared_ptr<::Engine::Texture2D>());
                    }
                })
        .Method("AppendTexture",
                [](P& p, const std::string& name, const std::shared_ptr<::Engine::Texture>& texture,
                   const std::shared_ptr<::Engine::Material>& material) {
                    // Must come before the call below, which dereferences the texture. The
                    // material plays no part when there is no texture.
                    if (texture == nullptr) {
                        p.AppendTexture(name, std::shared_ptr<::Engine::Texture2D>());
                        return;
                    }
                    // The material is passed as a plain pointer and may be null. Unlike the form
                    // without a material, this one does not treat a Texture2D separately.
                    p.AppendTexture(name, *texture, material.get());
                })
        .Method("Pack", [](P& p) { (void)p.Pack(); })
        .Method("GetSpriteByName",
                [](const P& p, const std::string& name) {
                    // The sprite is handed to the script through LuaOwned, as is the full-rect one
                    // below.
                    return LuaOwned<::Engine::Sprite>{p.GetSpriteByName(name)};
                })
        .Method("GetFullRectSpriteByName",
                [](const P& p, const std::string& name) {
                    return LuaOwned<::Engine::Sprite>{p.GetFullRectSpriteByName(name)};
                })
        .Method("GetRectByName", &P::GetRectByName);
}

void RegisterScreenCapture(LuaState& lua) {
    using C = ScreenCapture;
    lua.Class<C>("ScreenCapture")
        .Base<::Engine::Behaviour>()
        .Method("Capture", &C::Capture)
        .Method("Stop", &C::Stop);
    DeclareComponentType<C>(lua, "ScreenCapture");
}

void RegisterUIParticleSort(LuaState& lua) {
    using P = UIParticleSort;
    // The enum belongs to UISortBehavior in C++, but scripts find it under UIParticleSort, next to
    // the class that uses it.
    lua.Enum<UISortBehavior::RenderType>("UIParticleSort.RenderType")
        .Value("FRONT", UISortBehavior::RenderType::FRONT)
        .Value("BACK", UISortBehavior::RenderType::BACK);
    lua.Class<P>("UIParticleSort")
        .Base<::Engine::Behaviour>()
        .Field("widgetInFrontOfMe", &P::widgetInFrontOfMe)
        .Field("m_type", &P::m_type)
        .Method("updateByRenderQueue", &P::updateByRenderQueue);
    DeclareComponentType<P>(lua, "UIParticleSort");
}

void RegisterUIParticleDepth(LuaState& lua) {
    using D = UIParticleDepth;
    // The base is UIWidget and not Behaviour, so scripts also get what is bound for widgets. The
    // setter takes the material's shared pointer by value and moves it on, which avoids a second
    // reference count change.
    lua.Class<D>("UIParticleDepth")
        .Base<::Engine::UIWidget>()
        .Property(
            "material", [](const D& d) { return d.material(); },
            [](D& d, std::shared_ptr<::Engine::Material> m) { d.SetMaterial(std::move(m)); })
        .Property("CurrentRenderQueue", &D::CurrentRenderQueue);
    // Uses the same string as the class above; the two registrations are separate, so a rename has
    // to touch both.
    DeclareComponentType<D>(lua, "UIParticleDepth");
}

}  // namespace GameCore::Registrations
