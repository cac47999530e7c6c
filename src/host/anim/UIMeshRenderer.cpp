/*
 * Hands a mesh over to the widget system while the component is enabled and back to its mesh
 * renderer when it is disabled. OnEnable looks up both components and takes the material; OnFill
 * then reads the shared mesh through the stored filter handle on each fill, so a mesh swapped on
 * the filter shows up without further calls.
 */
#include "host/anim/UIMeshRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/widgets/UIGeometry.h"

using namespace Engine;

void UIMeshRenderer::OnEnable() {
    UIWidget::OnEnable();
    RefreshMaterial();
    // RefreshMaterial has just set this handle, so it must run first.
    if (MeshRenderer* renderer = mMeshRenderer.Get()) {
        renderer->SetEnabled(false);
    }
    mMeshFilter = Handle<MeshFilter>(gameObject()->GetComponent<MeshFilter>());
}

void UIMeshRenderer::OnDisable() {
    UIWidget::OnDisable();
    if (MeshRenderer* renderer = mMeshRenderer.Get()) {
        renderer->SetEnabled(true);
    }
}

void UIMeshRenderer::RefreshMaterial() {
    auto* renderer = gameObject()->GetComponent<MeshRenderer>();
    mMeshRenderer = Handle<MeshRenderer>(renderer);
    if (renderer != nullptr) {
        SetMaterial(renderer->sharedMaterial());
    }
}

void UIMeshRenderer::OnFill(UIGeometry& geometry) {
    const MeshFilter* filter = mMeshFilter.Get();
    const Mesh* mesh = filter != nullptr ? filter->sharedMesh().get() : nullptr;
    // The geometry is left untouched here, so an object without a filter or mesh draws nothing.
    if (mesh == nullptr || mesh->vertices.empty()) {
        return;
    }
    const std::size_t n = mesh->vertices.size();
    geometry.verts = mesh->vertices;
    // The arrays must match the vertex count: with 4 vertices and 3 coordinates, 3 are copied and
    // the resize adds a default fourth.
    geometry.uvs.assign(mesh->uv.begin(), mesh->uv.begin() + static_cast<std::ptrdiff_t>(std::min(mesh->uv.size(), n)));
    geometry.uvs.resize(n);
    if (mesh->colors.empty()) {
        geometry.cols.assign(n, drawingColor());
    } else {
        geometry.cols.assign(mesh->colors.begin(),
                             mesh->colors.begin() + static_cast<std::ptrdiff_t>(std::min(mesh->colors.size(), n)));
        geometry.cols.resize(n, drawingColor());
    }
    if (!mesh->secondaryColors.empty()) {
        geometry.secondaryCols.assign(
            mesh->secondaryColors.begin(),
            mesh->secondaryColors.begin() + static_cast<std::ptrdiff_t>(std::min(mesh->secondaryColors.size(), n)));
    }
    // Sub-mesh indices all refer to the one vertex array copied above, so they are joined without
    // an offset.
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
        const std::vector<std::uint32_t>& triangles = mesh->GetTriangles(s);
        geometry.customIndices.insert(geometry.customIndices.end(), triangles.begin(), triangles.end());
    }
}
