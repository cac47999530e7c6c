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
//
// A frame whose slots show what they showed last frame (same kinds, colours, blends, page
// materials and vertex counts, compared each frame) keeps its colours and index lists and writes
// positions and UVs only (meshes whole): the buffers are the generator's, read them between calls
// but never write them.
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
    // The general way: every slot looked at afresh.
    void Build(const Skeleton& skeleton, SkeletonRenderInstructions& instructions, SkeletonRendererBuffers& buffers);
    // Region slots of the normal blend from `from` on, while they draw with `material`: written
    // into the run and counted in `instruction`. The index of the first slot it did not take.
    std::size_t PlainRegions(const std::vector<Slot*>& order, std::size_t from, const Material* material, Color tint,
                             Color& packedFrom, Color32& packedColor, std::vector<std::uint32_t>& list,
                             std::size_t& indexCount, SubmeshInstruction& instruction);
    const std::shared_ptr<Material>& BlendVariant(const std::shared_ptr<Material>& material, BlendMode blend, bool premultiplied);

    int vertices = 0;
    bool darkColors = false;
    // The last Build started a clip: Record leaves such frames to Build.
    bool clipped = false;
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

    // What the last frame's slot at one draw-order position showed, and the inputs its colours,
    // material and layout came from.
    enum class Shown : std::uint8_t { Nothing, Other, Region, Mesh, Clipping };
    struct LastSlot {
        // Aligned: Replay compares them four lanes at a time.
        alignas(16) Color slotColor;
        alignas(16) Color attachmentColor;
        // The page material; compared by address, kept alive by `LastFrame::sources`.
        const Material* source = nullptr;
        int firstVertex = 0, vertexCount = 0;
        float z = 0;
        // Meshes: their run's list and where their triangles start in it.
        int run = 0, firstIndex = 0, indexCount = 0;
        Color32 packed;
        Shown shown = Shown::Nothing;
        BlendMode blend = BlendMode::Normal;
        bool premultiplied = false;
        bool drawn = false;
        // A drawn region: the case Replay takes inline.
        bool quad = false;
    };
    struct LastFrame {
        std::vector<LastSlot> slots;
        std::vector<SubmeshInstruction> runs;
        std::vector<std::shared_ptr<Material>> sources;
        Color tint;
        float zSpacing = 0;
        int vertices = 0;
        bool valid = false;
    };
    static LastSlot Describe(const Slot& slot, Color tint);
    void Forget();
    // Keeps what Build just made for the next frame to replay, when it can be replayed.
    void Record(const Skeleton& skeleton, const SkeletonRenderInstructions& instructions);
    // The last frame again with this frame's positions; false (buffers half written) when a slot
    // changed what it shows, its material or its vertex count, and Build must run.
    bool Replay(const Skeleton& skeleton, SkeletonRenderInstructions& instructions, SkeletonRendererBuffers& buffers);
    // One slot of Replay that is not a region drawn as before: compared in full, refreshed and
    // written (meshes whole). False when Build must run.
    bool ReplaySlot(const Slot& slot, LastSlot& entry, bool retint, Color tint);
    // Takes a changed slot's colours into `entry`; false when its layout or material changed.
    bool Refresh(LastSlot& entry, const Slot& slot, Color tint);
    bool Overridden() const;
    LastFrame last;
    // Replays missed in a row, and builds left before the next one is kept.
    int misses = 0, unrecorded = 0;
};

}  // namespace Engine
