/*
 * Draws the mesh held by the MeshFilter on the same object, with one DrawGeometry call for each
 * material that is not null. The filter and its sharedMesh are looked up on each call, so a
 * swapped mesh is picked up without telling the renderer. The bounds come from the mesh's stored
 * box and are only as fresh as its last recalculation.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderContext.h"
#include "engine/render/detail/WorldBounds.h"
#include "engine/scene/Transform.h"

namespace Engine {

Bounds MeshRenderer::bounds() const {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    if (filter == nullptr || filter->sharedMesh() == nullptr) {
        return Renderer::bounds();
    }
    return detail::WorldBounds(filter->sharedMesh()->bounds(), transform()->localToWorldMatrix());
}

void MeshRenderer::Render(RenderContext& context) {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    if (filter == nullptr || filter->sharedMesh() == nullptr) {
        return;
    }
    const Mesh& mesh = *filter->sharedMesh();
    const auto& list = sharedMaterials();
    const int subMeshes = mesh.subMeshCount();
    // With no sub-meshes the clamp below would yield -1.
    if (subMeshes == 0) {
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr) {
            continue;
        }
        // Two sub-meshes and four materials give sub-meshes 0, 1, 1, 1.
        const int subMesh = std::min(static_cast<int>(i), subMeshes - 1);
        context.DrawGeometry(transform()->localToWorldMatrix(), mesh.vertices, mesh.uv, mesh.colors,
                             Color::white(), mesh.GetTriangles(subMesh), *list[i], propertyBlock(), nullptr, nullptr,
                             mesh.secondaryColors);
    }
}

}  // namespace Engine
