#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/skeleton/SkeletonClipping.h"
#include "engine/skeleton/SkeletonData.h"

namespace Engine {

class Material;
class Mesh;
class Shader;
class Texture;
class Skeleton;
class Slot;

// The shaders skeleton materials draw with, one per blend mode and alpha convention, each also in
// a tint-black form that reads the vertices' dark colour. Registered under "Skeleton/..." names
// on first use, so bundles can name them.
namespace SkeletonShaders {
std::shared_ptr<Shader> Get(BlendMode blend, bool premultiplied, bool tintBlack = false);
// A page material: `texture` through the normal shader of that alpha convention.
std::shared_ptr<Material> NewPageMaterial(std::shared_ptr<Texture> texture, bool premultiplied);
}  // namespace SkeletonShaders

// One run of slots in draw order that draws with one material.
struct SubmeshInstruction {
    std::shared_ptr<Material> material;
    int startSlot = 0;
    int endSlot = 0;
    int triangleCount = 0;
    int vertexCount = 0;
};

struct SkeletonRenderInstructions {
    std::vector<SubmeshInstruction> submeshInstructions;
};

// The materials of the last mesh, one per sub-mesh.
struct SkeletonRendererBuffers {
    std::vector<std::shared_ptr<Material>> submeshMaterials;
};

// Builds a skeleton's vertices, colours, UVs and one triangle list per material run each frame,
// reusing its buffers. Colours are the skeleton's, the slot's and the attachment's; premultiplied
// pages get premultiplied colours, and additive slots on them alpha 0 (so the normal material adds).
// While any slot shows a dark colour other than black, every vertex also carries its slot's dark
// colour (times the light alpha on premultiplied pages) and materials on the skeleton shaders
// draw with their tint-black forms.
class SkeletonMeshGenerator {
public:
    std::vector<Vector3> vertexBuffer;
    std::vector<Vector2> uvBuffer;
    std::vector<Color32> colorBuffer;
    // Filled only while tintBlack() holds.
    std::vector<Color32> darkColorBuffer;
    std::vector<std::vector<std::uint32_t>> submeshes;

    // Atlas material to the one drawn instead, and slot to material (wins over both).
    const std::map<std::shared_ptr<Material>, std::shared_ptr<Material>>* materialOverride = nullptr;
    const std::map<const Slot*, std::shared_ptr<Material>>* slotMaterials = nullptr;
    float zSpacing = 0;

    void Generate(const Skeleton& skeleton, SkeletonRenderInstructions& instructions, SkeletonRendererBuffers& buffers);
    // Copies the last result into a mesh (vertices, UVs, colours and sub-meshes).
    void FillMesh(Mesh& mesh) const;
    int vertexCount() const { return vertices; }
    bool tintBlack() const { return darkColors; }

private:
    const std::shared_ptr<Material>& BlendVariant(const std::shared_ptr<Material>& material, BlendMode blend, bool premultiplied);

    int vertices = 0;
    bool darkColors = false;
    struct DarkRun {
        int firstVertex;
        Color32 color;
    };
    std::vector<DarkRun> darkRuns;
    std::vector<float> world;
    SkeletonClipping clipper;
    // Keyed by address, so each entry watches its source and is never handed to a new material
    // at a freed one's address; entries the last mesh did not use are dropped with the textures
    // their copies hold.
    struct Variant {
        std::weak_ptr<const Material> source;
        std::shared_ptr<Material> material;
        bool used = false;
    };
    std::map<std::tuple<const Material*, BlendMode, bool>, Variant> variants;
    static const std::uint16_t quadTriangles[6];
};

}  // namespace Engine
