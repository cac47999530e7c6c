#include "engine/skeleton/SkeletonMeshGenerator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine {

namespace SkeletonShaders {

namespace {

Color PremultipliedSample(const FragmentInput& input, const ShaderInputs& inputs) {
    static const int mainTex = Shader::PropertyToID("_MainTex");
    static const int tint = Shader::PropertyToID("_Color");
    const Color c = inputs.Sample(mainTex, input.uv) * input.color * inputs.GetColor(tint);
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// Tint black: the light colour tints the texture's light parts and the dark colour its dark parts,
// rgb = t.rgb * light.rgb + (1 - t.rgb) * dark.rgb and a = t.a * light.a for straight texels t.
// Premultiplied pages hold t.rgb * t.a, which turns (1 - t.rgb) into (t.a - T.rgb); their light
// and dark colours come premultiplied by the light alpha, so the result is premultiplied too.
template <bool premultipliedPage, bool premultiplyResult>
Color TintBlackSample(const FragmentInput& input, const ShaderInputs& inputs) {
    static const int mainTex = Shader::PropertyToID("_MainTex");
    static const int tint = Shader::PropertyToID("_Color");
    const Color t = inputs.Sample(mainTex, input.uv);
    const Color light = input.color * inputs.GetColor(tint);
    const Color& dark = input.secondary;
    const float white = premultipliedPage ? t.a : 1.0f;
    // Premultiplied texels brighter than their alpha leave no dark part (as the byte form does).
    Color c{t.r * light.r + std::max(white - t.r, 0.0f) * dark.r, t.g * light.g + std::max(white - t.g, 0.0f) * dark.g,
            t.b * light.b + std::max(white - t.b, 0.0f) * dark.b, t.a * light.a};
    if (premultiplyResult) {
        c = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    }
    return c;
}

}  // namespace

std::shared_ptr<Shader> Get(BlendMode blend, bool premultiplied, bool tintBlack) {
    static std::map<std::tuple<BlendMode, bool, bool>, std::shared_ptr<Shader>> shaders;
    auto& slot = shaders[{blend, premultiplied, tintBlack}];
    if (slot != nullptr) {
        return slot;
    }
    ShaderDefinition definition;
    definition.renderQueue = Shader::queueTransparent;
    definition.properties = {{"_MainTex", ShaderPropertyType::Texture},
                             {"_Color", ShaderPropertyType::Color, 0.0f, Color::white()}};
    ShaderPass pass;
    // Multiply and screen blend premultiplied sources; straight pages are premultiplied per pixel.
    const FragmentProgram toPremultiplied = premultiplied ? FragmentProgram{} : FragmentProgram{PremultipliedSample};
    switch (blend) {
        case BlendMode::Normal:
            pass.blend = premultiplied ? BlendState::Premultiplied() : BlendState::Alpha();
            definition.name = premultiplied ? "Skeleton/Premultiplied" : "Skeleton/Straight";
            break;
        case BlendMode::Additive:
            pass.blend = premultiplied ? BlendState{BlendFactor::One, BlendFactor::One, BlendFactor::Zero, BlendFactor::One}
                                       : BlendState::Additive();
            definition.name = premultiplied ? "Skeleton/Additive Premultiplied" : "Skeleton/Additive";
            break;
        case BlendMode::Multiply:
            pass.blend = {BlendFactor::DstColor, BlendFactor::OneMinusSrcAlpha, BlendFactor::Zero, BlendFactor::One};
            pass.fragment = toPremultiplied;
            definition.name = premultiplied ? "Skeleton/Multiply Premultiplied" : "Skeleton/Multiply";
            break;
        case BlendMode::Screen:
            pass.blend = {BlendFactor::One, BlendFactor::OneMinusSrcColor, BlendFactor::Zero, BlendFactor::One};
            pass.fragment = toPremultiplied;
            definition.name = premultiplied ? "Skeleton/Screen Premultiplied" : "Skeleton/Screen";
            break;
    }
    if (tintBlack) {
        const bool premultiplyResult = !premultiplied && (blend == BlendMode::Multiply || blend == BlendMode::Screen);
        pass.fragment = premultiplied       ? FragmentProgram{TintBlackSample<true, false>}
                        : premultiplyResult ? FragmentProgram{TintBlackSample<false, true>}
                                            : FragmentProgram{TintBlackSample<false, false>};
        // The rasteriser's byte form gives the program's result where it is not premultiplied after.
        pass.tintBlack = premultiplied       ? TintBlackTexels::Premultiplied
                         : premultiplyResult ? TintBlackTexels::None
                                             : TintBlackTexels::Straight;
        definition.name += " Tint Black";
    }
    definition.passes = {std::move(pass)};
    slot = Shader::Register(std::move(definition));
    return slot;
}

std::shared_ptr<Material> NewPageMaterial(std::shared_ptr<Texture> texture, bool premultiplied) {
    auto material = MakeObject<Material>(Get(BlendMode::Normal, premultiplied));
    material->SetMainTexture(std::move(texture));
    return material;
}

}  // namespace SkeletonShaders

namespace {

// Color32(Color) in min and max instead of branches (the same bytes): once per slot and frame.
Color32 Pack(Color color) {
    // Zero first, so a NaN component (a script's 0 / 0 alpha) packs as 0 instead of being
    // converted to an integer, which is undefined.
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::min(std::max(0.0f, v), 1.0f) * 255.0f + 0.5f);
    };
    return {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

// Nonzero when the colours differ bit for bit (NaN equals itself, 0 and -0 differ), in two
// words: memcmp stays a library call.
std::uint64_t Differs(const Color& a, const Color& b) {
    static_assert(sizeof(Color) == 2 * sizeof(std::uint64_t));
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, &a.r, sizeof a0);
    std::memcpy(&a1, &a.b, sizeof a1);
    std::memcpy(&b0, &b.r, sizeof b0);
    std::memcpy(&b1, &b.b, sizeof b1);
    return (a0 ^ b0) | (a1 ^ b1);
}

bool SameBits(const Color& a, const Color& b) {
    return Differs(a, b) == 0;
}

// Nonzero when either pair differs; the kept halves are 16-byte aligned and read in place (the
// type may alias the floats it is read over).
std::uint64_t Differs(const Color& a, const Color& keptA, const Color& b, const Color& keptB) {
    typedef std::uint64_t Words __attribute__((vector_size(16), may_alias));
    Words x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const Words differ = (x ^ *reinterpret_cast<const Words*>(&keptA)) | (y ^ *reinterpret_cast<const Words*>(&keptB));
    return differ[0] | differ[1];
}

// The blend a slot draws with: additive slots on premultiplied pages draw through the page's own.
BlendMode DrawnBlend(BlendMode blend, bool premultiplied) {
    return blend == BlendMode::Additive && premultiplied ? BlendMode::Normal : blend;
}

const AtlasPage* PageOf(const AtlasRegion* region) {
    return region != nullptr ? region->page.get() : nullptr;
}

// The region of a region or mesh attachment.
const AtlasRegion* ShownRegion(const Attachment& attachment) {
    return attachment.type() == AttachmentType::Region ? static_cast<const RegionAttachment&>(attachment).region.get()
                                                       : static_cast<const MeshAttachment&>(attachment).region.get();
}

using Float4 = float __attribute__((vector_size(16)));

// A region's corners from its bone, two per four-wide step. Per corner x = ox a + oy b + x0 and
// y = oy d + ox c + y0: the products of y added the other way round, which gives the same float,
// so one lane swap of the offsets serves both. Only x and y are stored: z stays where the frame
// that laid the buffers out put it.
inline void WriteCorners(const Bone& bone, const float* offsets, Vector3* out) {
    Float4 near, far, matrix;
    std::memcpy(&near, offsets, sizeof near);
    std::memcpy(&far, offsets + 4, sizeof far);
    matrix = Float4{bone.a, bone.b, bone.c, bone.d};
    const Float4 lower = {bone.c, bone.d, bone.worldX, bone.worldY};
    const Float4 straight = __builtin_shufflevector(matrix, matrix, 0, 3, 0, 3);
    const Float4 crossed = __builtin_shufflevector(matrix, matrix, 1, 2, 1, 2);
    const Float4 origin = __builtin_shufflevector(lower, lower, 2, 3, 2, 3);
    const Float4 first = (near * straight + __builtin_shufflevector(near, near, 1, 0, 3, 2) * crossed) + origin;
    const Float4 second = (far * straight + __builtin_shufflevector(far, far, 1, 0, 3, 2) * crossed) + origin;
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    float* xy = &out[0].x;
    std::memcpy(xy, &first, 2 * sizeof(float));
    std::memcpy(xy + 3, reinterpret_cast<const float*>(&first) + 2, 2 * sizeof(float));
    std::memcpy(xy + 6, &second, 2 * sizeof(float));
    std::memcpy(xy + 9, reinterpret_cast<const float*>(&second) + 2, 2 * sizeof(float));
}

}  // namespace

const std::uint16_t SkeletonMeshGenerator::quadTriangles[6] = {0, 1, 2, 2, 3, 0};

const std::shared_ptr<Material>& SkeletonMeshGenerator::BlendVariant(const std::shared_ptr<Material>& material,
                                                                     BlendMode blend, bool premultiplied) {
    // Additive slots on premultiplied pages draw through the page's own blend.
    const BlendMode drawn = blend == BlendMode::Additive && premultiplied ? BlendMode::Normal : blend;
    // Only our own shaders have a tint-black form; materials with other shaders keep theirs.
    const bool tint = darkColors && material->shader() != nullptr && material->shader()->name.starts_with("Skeleton/");
    if (drawn == BlendMode::Normal && !tint) {
        return material;
    }
    const auto key = std::make_tuple(material.get(), drawn, tint);
    auto found = variants.find(key);
    if (found != variants.end() && found->second.source.lock() == material) {
        found->second.used = true;
        return found->second.material;
    }
    auto variant = MakeObject<Material>(*material);
    variant->SetShader(SkeletonShaders::Get(drawn, premultiplied, tint));
    variant->name = material->name + (drawn == BlendMode::Additive   ? " Additive"
                                      : drawn == BlendMode::Multiply ? " Multiply"
                                      : drawn == BlendMode::Screen   ? " Screen"
                                                                     : "") +
                    (tint ? " Tint Black" : "");
    Variant& entry = variants[key];
    entry = {material, std::move(variant), true};
    return entry.material;
}

void SkeletonMeshGenerator::Generate(const Skeleton& skeleton, SkeletonRenderInstructions& instructions,
                                     SkeletonRendererBuffers& buffers) {
    // A black dark colour changes nothing: those skeletons keep the byte path of plain materials.
    // Most skeletons have no slot with a dark colour at all: that is looked for without branches.
    bool anyDark = false;
    for (const auto& each : skeleton.slots) {
        anyDark |= each->data.hasDarkColor;
    }
    darkColors = false;
    for (std::size_t i = 0; anyDark && i < skeleton.slots.size(); ++i) {
        const Slot& each = *skeleton.slots[i];
        const Color& dark = each.darkColor;
        darkColors = darkColors || (each.data.hasDarkColor && (dark.r > 0 || dark.g > 0 || dark.b > 0));
    }
    const bool kept = last.valid;
    if (Replay(skeleton, instructions, buffers)) {
        misses = 0;
        return;
    }
    Build(skeleton, instructions, buffers);
    // A mesh whose layout changes frame after frame is kept less and less often (every 2nd, 4th
    // ... 32nd frame), so it costs little more than building.
    misses += kept ? 1 : 0;
    if (unrecorded > 0) {
        --unrecorded;
        Forget();
        return;
    }
    Record(skeleton, instructions);
    unrecorded = misses > 1 ? std::min(1 << (misses - 1), 32) - 1 : 0;
}

void SkeletonMeshGenerator::Build(const Skeleton& skeleton, SkeletonRenderInstructions& instructions,
                                  SkeletonRendererBuffers& buffers) {
    vertices = 0;
    instructions.submeshInstructions.clear();
    buffers.submeshMaterials.clear();
    std::size_t used = 0, indexCount = 0;
    const Material* runMaterial = nullptr;
    SubmeshInstruction* runInstruction = nullptr;
    std::vector<std::uint32_t>* runList = nullptr;
    auto submesh = [&]() -> std::vector<std::uint32_t>& {
        if (used > submeshes.size()) {
            submeshes.resize(used);
        }
        return submeshes[used - 1];
    };
    auto grow = [&](std::size_t count) {
        const std::size_t need = static_cast<std::size_t>(vertices) + count;
        if (vertexBuffer.size() < need) {
            const std::size_t capacity = std::max(need, vertexBuffer.size() * 2);
            vertexBuffer.resize(capacity);
            uvBuffer.resize(capacity);
            colorBuffer.resize(capacity);
        }
    };
    darkRuns.clear();
    clipped = false;
    const Color tint = skeleton.color;
    // Neighbouring slots mostly share a colour: pack it again only when it changes.
    Color packedFrom = Color::white();
    Color32 packedColor = Pack(packedFrom);
    const auto& order = skeleton.drawOrder;
    // No dark colours and no overrides: a region slot after another on the same material needs
    // only its corners, UVs, colour and indices.
    const bool plain = !darkColors && !Overridden();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Slot& slot = *order[i];
        Attachment* attachment = slot.attachment();
        if (!slot.bone->active || attachment == nullptr) {
            clipper.ClipEnd(&slot);
            continue;
        }
        if (attachment->type() == AttachmentType::Clipping) {
            clipped = true;
            clipper.ClipStart(slot, *static_cast<const ClippingAttachment*>(attachment));
            continue;
        }
        const AttachmentType type = attachment->type();
        const bool region = type == AttachmentType::Region;
        if (!region && type != AttachmentType::Mesh) {
            clipper.ClipEnd(&slot);
            continue;
        }
        // Raw pointers on this path: shared handles would cost two atomic counts per slot.
        const auto* regionAttachment = region ? static_cast<const RegionAttachment*>(attachment) : nullptr;
        const auto* meshAttachment = region ? nullptr : static_cast<const MeshAttachment*>(attachment);
        Color color = tint * slot.color * (region ? regionAttachment->color : meshAttachment->color);
        const AtlasRegion* atlasRegion = region ? regionAttachment->region.get() : meshAttachment->region.get();
        if (color.a <= 0 || atlasRegion == nullptr || atlasRegion->page == nullptr || atlasRegion->page->material == nullptr) {
            clipper.ClipEnd(&slot);
            continue;
        }
        const bool premultiplied = atlasRegion->page->pma;
        const std::shared_ptr<Material>* material = &atlasRegion->page->material;
        if (materialOverride != nullptr && !materialOverride->empty()) {
            if (auto found = materialOverride->find(*material); found != materialOverride->end() && found->second != nullptr) {
                material = &found->second;
            }
        }
        if (slotMaterials != nullptr && !slotMaterials->empty()) {
            if (auto found = slotMaterials->find(&slot); found != slotMaterials->end() && found->second != nullptr) {
                material = &found->second;
            }
        }
        if (slot.data.blendMode != BlendMode::Normal || darkColors) {
            material = &BlendVariant(*material, slot.data.blendMode, premultiplied);
        }
        if (darkColors) {
            // Written after the loop: from this slot's first vertex to the next slot's.
            const float fade = premultiplied ? color.a : 1.0f;
            darkRuns.push_back({vertices, Color32(Color(slot.darkColor.r * fade, slot.darkColor.g * fade,
                                                        slot.darkColor.b * fade, 1))});
        }
        if (premultiplied) {
            color = {color.r * color.a, color.g * color.a, color.b * color.a,
                     slot.data.blendMode == BlendMode::Additive ? 0.0f : color.a};
        }
        if (!(color == packedFrom)) {
            packedFrom = color;
            packedColor = Pack(color);
        }
        const Color32 packed = packedColor;

        // The run's instruction and index list are looked up when a run starts, not per slot.
        if (used == 0 || runMaterial != material->get()) {
            if (used > 0) {
                runList->resize(indexCount);
            }
            ++used;
            runList = &submesh();
            runList->clear();
            indexCount = 0;
            instructions.submeshInstructions.push_back(
                {*material, static_cast<int>(i), static_cast<int>(i), 0, 0});
            buffers.submeshMaterials.push_back(*material);
            runMaterial = material->get();
            runInstruction = &instructions.submeshInstructions.back();
        }
        SubmeshInstruction& instruction = *runInstruction;
        instruction.endSlot = static_cast<int>(i) + 1;
        std::vector<std::uint32_t>& list = *runList;
        const auto base = static_cast<std::uint32_t>(vertices);
        const float z = zSpacing * static_cast<float>(i);
        // The list runs ahead at its old capacity and is cut to `indexCount` when the run ends:
        // one resize per run and frame instead of a size check per index.
        auto appendIndices = [&list, &indexCount, base](const auto* source, std::size_t count) {
            if (list.size() < indexCount + count) {
                list.resize(std::max(indexCount + count, std::max(list.capacity(), list.size() * 2)));
            }
            std::uint32_t* out = list.data() + indexCount;
            for (std::size_t t = 0; t < count; ++t) {
                out[t] = base + source[t];
            }
            indexCount += count;
        };

        if (region && !clipper.IsClipping()) {
            // Corners straight into the buffers: the common case, no scratch copy.
            grow(4);
            // Locals, or every store below would make the compiler reload the bone.
            const float a = slot.bone->a, b = slot.bone->b, c = slot.bone->c, d = slot.bone->d;
            const float x = slot.bone->worldX, y = slot.bone->worldY;
            const float* offsets = regionAttachment->offset.data();
            const float* uvs = regionAttachment->uvs.data();
            Vector3* position = vertexBuffer.data() + vertices;
            Vector2* uv = uvBuffer.data() + vertices;
            Color32* colors = colorBuffer.data() + vertices;
            // Spelled out four times (the optimiser leaves a loop of four rolled).
            auto corner = [&](int v) {
                const float ox = offsets[v * 2], oy = offsets[v * 2 + 1];
                position[v] = {ox * a + oy * b + x, ox * c + oy * d + y, z};
                uv[v] = {uvs[v * 2], uvs[v * 2 + 1]};
                colors[v] = packed;
            };
            corner(0);
            corner(1);
            corner(2);
            corner(3);
            if (list.size() < indexCount + 6) {
                list.resize(std::max(indexCount + 6, std::max(list.capacity(), list.size() * 2)));
            }
            std::uint32_t* out = list.data() + indexCount;
            out[0] = base + quadTriangles[0];
            out[1] = base + quadTriangles[1];
            out[2] = base + quadTriangles[2];
            out[3] = base + quadTriangles[3];
            out[4] = base + quadTriangles[4];
            out[5] = base + quadTriangles[5];
            indexCount += 6;
            vertices += 4;
            instruction.vertexCount += 4;
            instruction.triangleCount += 2;
            if (plain) {
                i = PlainRegions(order, i + 1, material->get(), tint, packedFrom, packedColor, list, indexCount, instruction) - 1;
            }
            continue;
        }

        const float* uvs = nullptr;
        const std::uint16_t* triangles = nullptr;
        int vertexCount = 0, triangleIndexCount = 0;
        if (region) {
            world.resize(8);
            regionAttachment->ComputeWorldVertices(*slot.bone, world);
            uvs = regionAttachment->uvs.data();
            triangles = quadTriangles;
            vertexCount = 4;
            triangleIndexCount = 6;
        } else {
            const auto* mesh = meshAttachment;
            if (world.size() < static_cast<std::size_t>(mesh->worldVerticesLength)) {
                world.resize(static_cast<std::size_t>(mesh->worldVerticesLength));
            }
            mesh->ComputeWorldVertices(slot, 0, mesh->worldVerticesLength, world, 0);
            uvs = mesh->uvs.data();
            triangles = mesh->triangles.data();
            vertexCount = mesh->worldVerticesLength / 2;
            triangleIndexCount = static_cast<int>(mesh->triangles.size());
        }
        const float* positions = world.data();

        if (clipper.IsClipping()) {
            clipper.ClipTriangles(positions, uvs, triangles, triangleIndexCount / 3, packed);
            const std::size_t count = clipper.clippedVertices.size() / 2;
            grow(count);
            for (std::size_t v = 0; v < count; ++v) {
                const std::size_t at = static_cast<std::size_t>(vertices) + v;
                vertexBuffer[at] = {clipper.clippedVertices[v * 2], clipper.clippedVertices[v * 2 + 1], z};
                uvBuffer[at] = {clipper.clippedUVs[v * 2], clipper.clippedUVs[v * 2 + 1]};
                colorBuffer[at] = packed;
            }
            appendIndices(clipper.clippedTriangles.data(), clipper.clippedTriangles.size());
            vertices += static_cast<int>(count);
            instruction.vertexCount += static_cast<int>(count);
            instruction.triangleCount += static_cast<int>(clipper.clippedTriangles.size() / 3);
        } else {
            grow(static_cast<std::size_t>(vertexCount));
            Vector3* position = vertexBuffer.data() + vertices;
            Vector2* uv = uvBuffer.data() + vertices;
            Color32* colors = colorBuffer.data() + vertices;
            for (int v = 0; v < vertexCount; ++v) {
                position[v] = {positions[v * 2], positions[v * 2 + 1], z};
                uv[v] = {uvs[v * 2], uvs[v * 2 + 1]};
                colors[v] = packed;
            }
            appendIndices(triangles, static_cast<std::size_t>(triangleIndexCount));
            vertices += vertexCount;
            instruction.vertexCount += vertexCount;
            instruction.triangleCount += triangleIndexCount / 3;
        }
        clipper.ClipEnd(&slot);
    }
    clipper.ClipEnd(nullptr);
    if (used > 0) {
        submesh().resize(indexCount);
    }
    submeshes.resize(used);
    if (darkColors) {
        darkColorBuffer.resize(std::max(darkColorBuffer.size(), static_cast<std::size_t>(vertices)));
        for (std::size_t run = 0; run < darkRuns.size(); ++run) {
            const int end = run + 1 < darkRuns.size() ? darkRuns[run + 1].firstVertex : vertices;
            std::fill(darkColorBuffer.begin() + darkRuns[run].firstVertex, darkColorBuffer.begin() + end, darkRuns[run].color);
        }
    }
    // Variants this mesh no longer draws go, with the textures their copies hold.
    std::erase_if(variants, [](const auto& entry) { return !entry.second.used; });
    for (auto& [key, variant] : variants) {
        variant.used = false;
    }
}

std::size_t SkeletonMeshGenerator::PlainRegions(const std::vector<Slot*>& order, std::size_t from, const Material* material,
                                                Color tint, Color& packedFrom, Color32& packedColor,
                                                std::vector<std::uint32_t>& list, std::size_t& indexCount,
                                                SubmeshInstruction& instruction) {
    // Buffers grow by doubling, as far as the slots taken need (a run may stop at the next slot);
    // the list is cut to `indexCount` when its run ends. Plain pointers between growths: the
    // stores below would otherwise make the compiler reload the vectors' own.
    std::size_t roomQuads = 0;
    Vector3* positions = nullptr;
    Vector2* uvOut = nullptr;
    Color32* colorOut = nullptr;
    std::uint32_t* indices = nullptr;
    auto base = static_cast<std::uint32_t>(vertices);
    std::size_t index = indexCount;
    std::size_t i = from;
    for (; i < order.size(); ++i) {
        const Slot& slot = *order[i];
        const Attachment* attachment = slot.attachment();
        if (attachment == nullptr || attachment->type() != AttachmentType::Region || !slot.bone->active ||
            slot.data.blendMode != BlendMode::Normal) {
            break;
        }
        const auto& region = *static_cast<const RegionAttachment*>(attachment);
        const AtlasRegion* atlasRegion = region.region.get();
        if (atlasRegion == nullptr || atlasRegion->page == nullptr || atlasRegion->page->material.get() != material) {
            break;
        }
        Color color = tint * slot.color * region.color;
        if (color.a <= 0) {
            break;
        }
        if (atlasRegion->page->pma) {
            color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
        }
        if (!(color == packedFrom)) {
            packedFrom = color;
            packedColor = Pack(color);
        }
        if (roomQuads == 0) [[unlikely]] {
            // Spelled out here: a lambda taking the pointers by reference would keep them in memory.
            if (list.size() < index + 6) {
                list.resize(std::max(index + 6, list.size() * 2));
            }
            if (vertexBuffer.size() < base + 4u) {
                const std::size_t capacity = std::max<std::size_t>(base + 4u, vertexBuffer.size() * 2);
                vertexBuffer.resize(capacity);
                uvBuffer.resize(capacity);
                colorBuffer.resize(capacity);
            }
            roomQuads = std::min((list.size() - index) / 6, (vertexBuffer.size() - base) / 4);
            positions = vertexBuffer.data() + base;
            uvOut = uvBuffer.data() + base;
            colorOut = colorBuffer.data() + base;
            indices = list.data() + index;
        }
        --roomQuads;
        const Color32 packed = packedColor;
        // A copy: a store through the buffers could otherwise change it, for all the compiler knows.
        const std::array<float, 8> uvs = region.uvs;
        const float z = zSpacing * static_cast<float>(i);
        positions[0].z = positions[1].z = positions[2].z = positions[3].z = z;
        WriteCorners(*slot.bone, region.offset.data(), positions);
#pragma GCC unroll 4
        for (int v = 0; v < 4; ++v) {
            uvOut[v] = {uvs[v * 2], uvs[v * 2 + 1]};
            colorOut[v] = packed;
        }
#pragma GCC unroll 6
        for (int t = 0; t < 6; ++t) {
            indices[t] = base + quadTriangles[t];
        }
        positions += 4;
        uvOut += 4;
        colorOut += 4;
        indices += 6;
        index += 6;
        base += 4;
    }
    const auto quads = static_cast<int>(i - from);
    vertices += quads * 4;
    indexCount = index;
    instruction.vertexCount += quads * 4;
    instruction.triangleCount += quads * 2;
    if (quads > 0) {
        instruction.endSlot = static_cast<int>(i);
    }
    return i;
}

bool SkeletonMeshGenerator::Overridden() const {
    return (materialOverride != nullptr && !materialOverride->empty()) || (slotMaterials != nullptr && !slotMaterials->empty());
}

// Decides what the slot shows the way Build does, keeping the inputs of that decision.
SkeletonMeshGenerator::LastSlot SkeletonMeshGenerator::Describe(const Slot& slot, Color tint) {
    LastSlot entry;
    const Attachment* attachment = slot.attachment();
    if (attachment == nullptr || !slot.bone->active) {
        return entry;
    }
    switch (attachment->type()) {
        case AttachmentType::Region: {
            const auto& region = static_cast<const RegionAttachment&>(*attachment);
            entry.shown = Shown::Region;
            entry.attachmentColor = region.color;
            entry.vertexCount = 4;
            entry.indexCount = 6;
            break;
        }
        case AttachmentType::Mesh: {
            const auto& mesh = static_cast<const MeshAttachment&>(*attachment);
            entry.shown = Shown::Mesh;
            entry.attachmentColor = mesh.color;
            entry.vertexCount = mesh.worldVerticesLength / 2;
            entry.indexCount = static_cast<int>(mesh.triangles.size());
            break;
        }
        case AttachmentType::Clipping:
            entry.shown = Shown::Clipping;
            return entry;
        default:
            entry.shown = Shown::Other;
            return entry;
    }
    entry.slotColor = slot.color;
    entry.blend = slot.data.blendMode;
    const AtlasPage* page = PageOf(ShownRegion(*attachment));
    entry.source = page != nullptr ? page->material.get() : nullptr;
    entry.premultiplied = entry.source != nullptr && page->pma;
    Color color = tint * slot.color * entry.attachmentColor;
    entry.drawn = !(color.a <= 0) && entry.source != nullptr;
    if (entry.drawn) {
        if (entry.premultiplied) {
            color = {color.r * color.a, color.g * color.a, color.b * color.a,
                     entry.blend == BlendMode::Additive ? 0.0f : color.a};
        }
        entry.packed = Pack(color);
        entry.quad = entry.shown == Shown::Region;
    }
    return entry;
}

void SkeletonMeshGenerator::Forget() {
    // The kept materials go with it: a mesh that is not kept holds no material alive.
    last.valid = false;
    last.sources.clear();
    last.runs.clear();
}

void SkeletonMeshGenerator::Record(const Skeleton& skeleton, const SkeletonRenderInstructions& instructions) {
    Forget();
    if (darkColors || Overridden() || clipped) {
        return;
    }
    const auto& order = skeleton.drawOrder;
    const auto& made = instructions.submeshInstructions;
    last.slots.resize(order.size());
    // The runs as the entries split them, each held against the one Build made when it ends.
    struct Run {
        const Material* source = nullptr;
        BlendMode blend = BlendMode::Normal;
        int start = 0, end = 0, firstVertex = 0, indices = 0;
    };
    std::size_t runs = 0;
    Run run;
    int vertex = 0;
    auto ends = [&]() {
        const SubmeshInstruction& built = made[runs - 1];
        return built.startSlot == run.start && built.endSlot == run.end && built.vertexCount == vertex - run.firstVertex &&
               built.triangleCount * 3 == run.indices && submeshes[runs - 1].size() == static_cast<std::size_t>(run.indices);
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        LastSlot entry = Describe(*order[i], skeleton.color);
        if (entry.shown == Shown::Clipping) {
            return;
        }
        if (entry.drawn) {
            const BlendMode blend = DrawnBlend(entry.blend, entry.premultiplied);
            if (runs == 0 || entry.source != run.source || blend != run.blend) {
                if ((runs > 0 && !ends()) || runs == made.size()) {
                    return;
                }
                ++runs;
                run = {entry.source, blend, static_cast<int>(i), 0, vertex, 0};
                if (last.sources.empty() || last.sources.back().get() != entry.source) {
                    last.sources.push_back(PageOf(ShownRegion(*order[i]->attachment()))->material);
                }
            }
            entry.firstVertex = vertex;
            entry.run = static_cast<int>(runs - 1);
            entry.firstIndex = run.indices;
            vertex += entry.vertexCount;
            run.indices += entry.indexCount;
            run.end = static_cast<int>(i) + 1;
        }
        entry.z = zSpacing * static_cast<float>(i);
        last.slots[i] = entry;
    }
    if (runs != made.size() || vertex != vertices || (runs > 0 && !ends())) {
        return;
    }
    last.runs = made;
    last.tint = skeleton.color;
    last.zSpacing = zSpacing;
    last.vertices = vertices;
    last.valid = true;
}

bool SkeletonMeshGenerator::Refresh(LastSlot& entry, const Slot& slot, Color tint) {
    LastSlot fresh = Describe(slot, tint);
    if (fresh.shown != entry.shown || fresh.drawn != entry.drawn) {
        return false;
    }
    if (fresh.drawn) {
        if (fresh.source != entry.source ||
            DrawnBlend(fresh.blend, fresh.premultiplied) != DrawnBlend(entry.blend, entry.premultiplied) ||
            fresh.vertexCount != entry.vertexCount || fresh.indexCount != entry.indexCount) {
            return false;
        }
        fresh.firstVertex = entry.firstVertex;
        fresh.run = entry.run;
        fresh.firstIndex = entry.firstIndex;
        fresh.z = entry.z;
        // Meshes write their colours every frame.
        if (fresh.shown == Shown::Region) {
            std::fill_n(colorBuffer.data() + fresh.firstVertex, 4, fresh.packed);
        }
    }
    entry = fresh;
    return true;
}

bool SkeletonMeshGenerator::ReplaySlot(const Slot& slot, LastSlot& entry, bool retint, Color tint) {
    const Attachment* attachment = slot.attachment();
    const bool shows = attachment != nullptr && slot.bone->active;
    // Does the slot still show what `entry` says, from the same colours, blend and page material?
    auto same = [&](const Color& color, const AtlasRegion* region) {
        const AtlasPage* page = PageOf(region);
        const Material* source = page != nullptr ? page->material.get() : nullptr;
        return !retint && SameBits(slot.color, entry.slotColor) && SameBits(color, entry.attachmentColor) &&
               slot.data.blendMode == entry.blend && source == entry.source &&
               (source == nullptr || page->pma == entry.premultiplied);
    };
    bool unchanged = false;
    switch (entry.shown) {
        case Shown::Nothing:
            unchanged = !shows;
            break;
        case Shown::Other:
            unchanged = shows && attachment->type() != AttachmentType::Region && attachment->type() != AttachmentType::Mesh &&
                        attachment->type() != AttachmentType::Clipping;
            break;
        case Shown::Region:
            if (shows && attachment->type() == AttachmentType::Region) {
                const auto& region = static_cast<const RegionAttachment&>(*attachment);
                unchanged = same(region.color, region.region.get());
            }
            break;
        case Shown::Mesh:
            if (shows && attachment->type() == AttachmentType::Mesh) {
                const auto& mesh = static_cast<const MeshAttachment&>(*attachment);
                unchanged = same(mesh.color, mesh.region.get()) &&
                            (!entry.drawn || (mesh.worldVerticesLength / 2 == entry.vertexCount &&
                                              mesh.triangles.size() == static_cast<std::size_t>(entry.indexCount)));
            }
            break;
        case Shown::Clipping:
            return false;
    }
    if (!unchanged && !Refresh(entry, slot, tint)) {
        return false;
    }
    if (!entry.drawn) {
        return true;
    }
    const auto at = static_cast<std::size_t>(entry.firstVertex);
    if (entry.shown == Shown::Region) {
        const auto& region = static_cast<const RegionAttachment&>(*attachment);
        WriteCorners(*slot.bone, region.offset.data(), vertexBuffer.data() + at);
        std::memcpy(static_cast<void*>(uvBuffer.data() + at), region.uvs.data(), sizeof region.uvs);
        return true;
    }
    // Meshes are written whole: their vertices and triangles are not compared.
    const auto& mesh = static_cast<const MeshAttachment&>(*attachment);
    const auto length = static_cast<std::size_t>(mesh.worldVerticesLength);
    if (world.size() < length) {
        world.resize(length);
    }
    mesh.ComputeWorldVertices(slot, 0, mesh.worldVerticesLength, world, 0);
    for (std::size_t v = 0; v < static_cast<std::size_t>(entry.vertexCount); ++v) {
        vertexBuffer[at + v] = {world[v * 2], world[v * 2 + 1], entry.z};
        uvBuffer[at + v] = {mesh.uvs[v * 2], mesh.uvs[v * 2 + 1]};
        colorBuffer[at + v] = entry.packed;
    }
    std::uint32_t* indices = submeshes[static_cast<std::size_t>(entry.run)].data() + entry.firstIndex;
    for (std::size_t t = 0; t < static_cast<std::size_t>(entry.indexCount); ++t) {
        indices[t] = static_cast<std::uint32_t>(at) + mesh.triangles[t];
    }
    return true;
}

bool SkeletonMeshGenerator::Replay(const Skeleton& skeleton, SkeletonRenderInstructions& instructions,
                                   SkeletonRendererBuffers& buffers) {
    const auto& order = skeleton.drawOrder;
    if (!last.valid || darkColors || Overridden() || order.size() != last.slots.size() ||
        std::memcmp(&zSpacing, &last.zSpacing, sizeof zSpacing) != 0 || submeshes.size() != last.runs.size() ||
        vertexBuffer.size() < static_cast<std::size_t>(last.vertices)) {
        return false;
    }
    for (std::size_t r = 0; r < last.runs.size(); ++r) {
        if (submeshes[r].size() != static_cast<std::size_t>(last.runs[r].triangleCount) * 3) {
            return false;
        }
    }
    const Color tint = skeleton.color;
    const bool retint = !SameBits(tint, last.tint);
    LastSlot* entries = last.slots.data();
    Slot* const* slots = order.data();
    const std::size_t count = order.size();
    // A new skeleton colour sends every slot the long way, to be refreshed.
    for (std::size_t i = 0; retint && i < count; ++i) {
        if (!ReplaySlot(*slots[i], entries[i], true, tint)) {
            return false;
        }
    }
    Vector3* positions = vertexBuffer.data();
    Vector2* uvs = uvBuffer.data();
    for (std::size_t i = 0; !retint && i < count; ++i) {
        const Slot& slot = *slots[i];
        LastSlot& entry = entries[i];
        const Attachment* attachment = slot.attachment();
        // The common case inline: a region drawn as last frame with the same colours, blend and
        // page material, all compared in one word, so only its corners and UVs are written.
        if (entry.quad && attachment != nullptr && attachment->type() == AttachmentType::Region) [[likely]] {
            const auto& region = static_cast<const RegionAttachment&>(*attachment);
            const AtlasPage* page = PageOf(region.region.get());
            if (page != nullptr) [[likely]] {
                const Bone& bone = *slot.bone;
                const std::uint64_t differs =
                    Differs(slot.color, entry.slotColor, region.color, entry.attachmentColor) |
                    (reinterpret_cast<std::uintptr_t>(page->material.get()) ^ reinterpret_cast<std::uintptr_t>(entry.source)) |
                    static_cast<std::uint64_t>((page->pma != entry.premultiplied) | (slot.data.blendMode != entry.blend) |
                                               !bone.active);
                if (differs == 0) [[likely]] {
                    const auto first = static_cast<std::size_t>(entry.firstVertex);
                    WriteCorners(bone, region.offset.data(), positions + first);
                    std::memcpy(static_cast<void*>(uvs + first), region.uvs.data(), sizeof region.uvs);
                    continue;
                }
            }
        }
        if (!ReplaySlot(slot, entry, false, tint)) {
            return false;
        }
        // A mesh may have grown the scratch it computes into, never the buffers.
        positions = vertexBuffer.data();
        uvs = uvBuffer.data();
    }
    last.tint = tint;
    vertices = last.vertices;
    // The caller's lists are assigned only where they differ: a shared handle's copy counts twice.
    auto& out = instructions.submeshInstructions;
    out.resize(last.runs.size());
    buffers.submeshMaterials.resize(last.runs.size());
    for (std::size_t r = 0; r < last.runs.size(); ++r) {
        const SubmeshInstruction& run = last.runs[r];
        if (out[r].material != run.material) {
            out[r].material = run.material;
        }
        if (buffers.submeshMaterials[r] != run.material) {
            buffers.submeshMaterials[r] = run.material;
        }
        out[r].startSlot = run.startSlot;
        out[r].endSlot = run.endSlot;
        out[r].triangleCount = run.triangleCount;
        out[r].vertexCount = run.vertexCount;
    }
    return true;
}

void SkeletonMeshGenerator::FillMesh(Mesh& mesh) const {
    const auto count = static_cast<std::size_t>(vertices);
    mesh.Clear();
    mesh.vertices.assign(vertexBuffer.begin(), vertexBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    mesh.uv.assign(uvBuffer.begin(), uvBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    mesh.colors.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        mesh.colors[i] = colorBuffer[i];
    }
    if (darkColors) {
        mesh.secondaryColors.assign(darkColorBuffer.begin(), darkColorBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    }
    mesh.SetSubMeshCount(static_cast<int>(std::max<std::size_t>(submeshes.size(), 1)));
    for (std::size_t i = 0; i < submeshes.size(); ++i) {
        (void)mesh.SetTriangles(std::span<const std::uint32_t>(submeshes[i]), static_cast<int>(i));
    }
    mesh.RecalculateBounds();
}

}  // namespace Engine
