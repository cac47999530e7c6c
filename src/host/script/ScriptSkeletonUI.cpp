// Script surface of skeletons and meshes drawn inside the UI: UISpine with its skeleton's
// buffers, and UIMeshRenderer.
#include "engine/lua/LuaState.h"
#include "engine/render/Material.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "host/anim/UIMeshRenderer.h"
#include "host/anim/UISpine.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"

namespace GameCore::Registrations {

using namespace ::Engine;

// Registers the three buffer types before UISpine, whose properties hand them out. Scripts mostly
// read counts from them; changes go through UISpine itself.
void RegisterUISpine(LuaState& lua) {
    // The skeleton's buffers as UISpine hands them out; lent, like the skeleton itself.
    lua.Class<SkeletonMeshGenerator>("Engine.SkeletonMeshGenerator")
        .Property("vertexCount", [](const SkeletonMeshGenerator& g) { return g.vertexCount(); });
    // Count is the number of submesh materials, which is also the upper bound for GetMaterial.
    lua.Class<SkeletonRendererBuffers>("Engine.SkeletonRendererBuffers")
        .Property("Count", [](const SkeletonRendererBuffers& b) { return static_cast<int>(b.submeshMaterials.size()); })
        .Method("GetMaterial", [](const SkeletonRendererBuffers& b, int i) {
            // Indices start at 0 and the sign is tested before the cast to an unsigned type. With
            // two materials, 0 and 1 give a material, while -1 and 2 give null instead of reading
            // outside the list.
            return i >= 0 && static_cast<std::size_t>(i) < b.submeshMaterials.size()
                       ? b.submeshMaterials[static_cast<std::size_t>(i)]
                       : nullptr;
        });
    lua.Class<SkeletonRenderInstructions>("Engine.SkeletonRenderInstructions")
        .Property("Count", [](const SkeletonRenderInstructions& r) {
            return static_cast<int>(r.submeshInstructions.size());
        });
    using S = UISpine;
    // Writes to depth, width, height and the corner settings run UISpine's setters, so they are
    // bound as properties and not as fields. The two sub counts have no setter.
    lua.Class<S>("UISpine")
        .Base<Behaviour>()
        .Method("UpdateUISpineMeshRenderers", &S::UpdateUISpineMeshRenderers)
        .Property("spineSkeletonRenderer", [](const S& s) { return s.spineSkeletonRenderer(); })
        .Property("spineMeshGenerator", [](const S& s) { return s.spineMeshGenerator(); })
        .Property("spineMeshRendererBuffers", [](const S& s) { return s.spineMeshRendererBuffers(); })
        .Property("spineCurrentInstructions", [](const S& s) { return s.spineCurrentInstructions(); })
        .Property("useCustomCorner", &S::useCustomCorner, &S::SetUseCustomCorner)
        .Property("customCorner", &S::customCorner, &S::SetCustomCorner)
        .Property("depth", &S::depth, &S::SetDepth)
        .Property("width", &S::width, &S::SetWidth)
        .Property("height", &S::height, &S::SetHeight)
        .Property("subMeshCount", &S::subMeshCount)
        .Property("subMaterialCount", &S::subMaterialCount);
    DeclareComponentType<S>(lua, "UISpine");
    // Adds no members of its own; through the base, scripts can treat it as a UIWidget.
    lua.Class<UISpineMeshRenderer>("UISpineMeshRenderer").Base<UIWidget>();
    DeclareComponentType<UISpineMeshRenderer>(lua, "UISpineMeshRenderer");
}

void RegisterUIMeshRenderer(LuaState& lua) {
    using M = UIMeshRenderer;
    // RefreshMaterial is the one addition to what UIWidget offers.
    lua.Class<M>("UIMeshRenderer").Base<UIWidget>().Method("RefreshMaterial", &M::RefreshMaterial);
    DeclareComponentType<M>(lua, "UIMeshRenderer");
}

}  // namespace GameCore::Registrations
