#include "engine/skeleton/SkeletonMeshGenerator.h"

#include <algorithm>
#include <array>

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

}  // namespace

std::shared_ptr<Shader> Get(BlendMode blend, bool premultiplied) {
    static std::map<std::pair<BlendMode, bool>, std::shared_ptr<Shader>> shaders;
    auto& slot = shaders[{blend, premultiplied}];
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

const std::uint16_t SkeletonMeshGenerator::quadTriangles[6] = {0, 1, 2, 2, 3, 0};

const std::shared_ptr<Material>& SkeletonMeshGenerator::BlendVariant(const std::shared_ptr<Material>& material,
                                                                     BlendMode blend, bool premultiplied) {
    if (blend == BlendMode::Normal || (blend == BlendMode::Additive && premultiplied)) {
        return material;
    }
    auto found = variants.find({material.get(), blend});
    if (found != variants.end() && found->second.source.lock() == material) {
        found->second.used = true;
        return found->second.material;
    }
    auto variant = MakeObject<Material>(*material);
    variant->SetShader(SkeletonShaders::Get(blend, premultiplied));
    variant->name = material->name + " " + (blend == BlendMode::Additive   ? "Additive"
                                             : blend == BlendMode::Multiply ? "Multiply"
                                                                            : "Screen");
    Variant& entry = variants[{material.get(), blend}];
    entry = {material, std::move(variant), true};
    return entry.material;
}

void SkeletonMeshGenerator::Generate(const Skeleton& skeleton, SkeletonRenderInstructions& instructions,
                                     SkeletonRendererBuffers& buffers) {
    vertices = 0;
    instructions.submeshInstructions.clear();
    buffers.submeshMaterials.clear();
    std::size_t used = 0;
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
    const Color tint = skeleton.color;
    const auto& order = skeleton.drawOrder;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Slot& slot = *order[i];
        Attachment* attachment = slot.attachment();
        if (!slot.bone->active || attachment == nullptr) {
            clipper.ClipEnd(&slot);
            continue;
        }
        if (attachment->type() == AttachmentType::Clipping) {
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
        if (slot.data.blendMode != BlendMode::Normal) {
            material = &BlendVariant(*material, slot.data.blendMode, premultiplied);
        }
        if (premultiplied) {
            color = {color.r * color.a, color.g * color.a, color.b * color.a,
                     slot.data.blendMode == BlendMode::Additive ? 0.0f : color.a};
        }
        const Color32 packed(color);

        const float* positions = nullptr;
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
            world.resize(static_cast<std::size_t>(mesh->worldVerticesLength));
            mesh->ComputeWorldVertices(slot, 0, mesh->worldVerticesLength, world, 0);
            uvs = mesh->uvs.data();
            triangles = mesh->triangles.data();
            vertexCount = mesh->worldVerticesLength / 2;
            triangleIndexCount = static_cast<int>(mesh->triangles.size());
        }
        positions = world.data();

        if (used == 0 || instructions.submeshInstructions.back().material != *material) {
            ++used;
            submesh().clear();
            instructions.submeshInstructions.push_back({*material, static_cast<int>(i), static_cast<int>(i), 0, 0});
            buffers.submeshMaterials.push_back(*material);
        }
        SubmeshInstruction& instruction = instructions.submeshInstructions.back();
        instruction.endSlot = static_cast<int>(i) + 1;
        std::vector<std::uint32_t>& list = submesh();
        const auto base = static_cast<std::uint32_t>(vertices);
        const float z = zSpacing * static_cast<float>(i);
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
            for (const std::uint32_t index : clipper.clippedTriangles) {
                list.push_back(base + index);
            }
            vertices += static_cast<int>(count);
            instruction.vertexCount += static_cast<int>(count);
            instruction.triangleCount += static_cast<int>(clipper.clippedTriangles.size() / 3);
        } else {
            grow(static_cast<std::size_t>(vertexCount));
            for (int v = 0; v < vertexCount; ++v) {
                const std::size_t at = static_cast<std::size_t>(vertices + v);
                vertexBuffer[at] = {positions[v * 2], positions[v * 2 + 1], z};
                uvBuffer[at] = {uvs[v * 2], uvs[v * 2 + 1]};
                colorBuffer[at] = packed;
            }
            for (int t = 0; t < triangleIndexCount; ++t) {
                list.push_back(base + triangles[t]);
            }
            vertices += vertexCount;
            instruction.vertexCount += vertexCount;
            instruction.triangleCount += triangleIndexCount / 3;
        }
        clipper.ClipEnd(&slot);
    }
    clipper.ClipEnd(nullptr);
    submeshes.resize(used);
    // Variants this mesh no longer draws go, with the textures their copies hold.
    std::erase_if(variants, [](const auto& entry) { return !entry.second.used; });
    for (auto& [key, variant] : variants) {
        variant.used = false;
    }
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
    mesh.SetSubMeshCount(static_cast<int>(std::max<std::size_t>(submeshes.size(), 1)));
    for (std::size_t i = 0; i < submeshes.size(); ++i) {
        (void)mesh.SetTriangles(std::span<const std::uint32_t>(submeshes[i]), static_cast<int>(i));
    }
    mesh.RecalculateBounds();
}

}  // namespace Engine
