#pragma once

#include <memory>

#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

namespace Engine {

// Hands a mesh to the object's mesh renderer. `mesh` makes this filter's own copy on first
// access; `sharedMesh` is the asset itself.
class MeshFilter : public Cloneable<MeshFilter, Component> {
public:
    MeshFilter() = default;
    MeshFilter(const MeshFilter& other) : Cloneable(other), shared(other.shared) {}

    const std::shared_ptr<Mesh>& sharedMesh() const { return shared; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) {
        shared = std::move(mesh);
        owned = false;
    }
    // A new empty mesh when there is none.
    const std::shared_ptr<Mesh>& mesh() {
        if (!owned) {
            auto copy = MakeObject<Mesh>();
            if (shared != nullptr) {
                copy->vertices = shared->vertices;
                copy->uv = shared->uv;
                copy->colors = shared->colors;
                copy->SetSubMeshCount(shared->subMeshCount());
                for (int i = 0; i < shared->subMeshCount(); ++i) {
                    (void)copy->SetTriangles(std::span<const std::uint32_t>(shared->GetTriangles(i)), i);
                }
                copy->name = shared->name + " Instance";
            }
            shared = std::move(copy);
            owned = true;
        }
        return shared;
    }
    void SetMesh(std::shared_ptr<Mesh> mesh) {
        shared = std::move(mesh);
        owned = true;
    }

private:
    std::shared_ptr<Mesh> shared;
    bool owned = false;
};

}  // namespace Engine
