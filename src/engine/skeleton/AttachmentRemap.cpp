/*
 * Puts new pictures on existing attachments: a sprite becomes an atlas region with a page and
 * material of its own, and that region goes onto a copy of an attachment or onto a new one. Pixel
 * data, the page's `pma` flag and the material's shader have to agree on whether colours are
 * premultiplied, so ToAtlasRegion settles the three together. The functions that attach a region
 * set it first and refresh the cached corners or texture coordinates last. Source attachments and
 * the template material are not modified.
 */
#include "engine/skeleton/AttachmentRemap.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonMeshGenerator.h"

namespace Engine {

void ConvertAlpha(std::span<Color32> pixels, bool toPremultiplied) {
    if (toPremultiplied) {
        // x * a / 255 rounded, without a division.
        auto scale = [](unsigned x, unsigned a) {
            // For x = 200 and a = 128, t is 25728, and (25728 + 100) >> 8 gives 100, the rounded
            // value of 100.39. Alpha 255 gives x back unchanged.
            const unsigned t = x * a + 128;
            return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        };
        for (Color32& p : pixels) {
            p.r = scale(p.r, p.a);
            p.g = scale(p.g, p.a);
            p.b = scale(p.b, p.a);
        }
        return;
    }
    // x * 255 / a rounded, through one reciprocal per alpha.
    static const auto reciprocals = [] {
        // Built once, on the first conversion back to straight alpha. Entry 0 stays 0 and is not
        // used, because the loop below skips transparent pixels.
        std::array<std::uint32_t, 256> table{};
        for (unsigned a = 1; a < 256; ++a) {
            // 255 / a in 16.16 fixed point, rounded. For a = 128 this is 130560, which turns a
            // channel of 100 into 199.
            table[a] = (255u * 65536u + a / 2) / a;
        }
        return table;
    }();
    for (Color32& p : pixels) {
        if (p.a == 0) {
            continue;
        }
        const std::uint32_t r = reciprocals[p.a];
        // The largest product, 255 * 16711680 plus the rounding half, still fits in 32 unsigned
        // bits. The clamp is for channels greater than their alpha: 200 at alpha 100 would come to
        // 510.
        auto scale = [r](unsigned x) { return static_cast<std::uint8_t>(std::min(255u, (x * r + 32768) >> 16)); };
        p.r = scale(p.r);
        p.g = scale(p.g);
        p.b = scale(p.b);
    }
}

void MatchAlphaConvention(Material& material, bool premultiplied) {
    // Compares shader identity with the opposite convention's normal shader, so a material already
    // on the right one is left as it is, and so are other blend modes.
    if (material.shader() == SkeletonShaders::Get(BlendMode::Normal, !premultiplied)) {
        material.SetShader(SkeletonShaders::Get(BlendMode::Normal, premultiplied));
    }
}

std::shared_ptr<AtlasRegion> ToAtlasRegion(const Sprite& sprite,
                                           const std::shared_ptr<Material>& materialTemplate,
                                           bool premultiplyAlpha) {
    const std::shared_ptr<Texture2D>& source = sprite.texture();
    if (materialTemplate == nullptr || source == nullptr || !source->HasPixels()) {
        Log::Error("ToAtlasRegion: sprite \"" + sprite.name +
                   "\" needs a material template and a texture with pixels");
        return nullptr;
    }
    const Rect rect = sprite.rect();
    // Sprite rectangles may have fractions; the block is rounded to whole pixels and kept at least
    // 1 by 1, so later divisions by the original size stay valid.
    const RectInt block{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                        std::max(1, static_cast<int>(std::lround(rect.width))),
                        std::max(1, static_cast<int>(std::lround(rect.height)))};
    auto page = std::make_shared<AtlasPage>();
    page->name = sprite.name;
    page->filter = source->filterMode;
    page->pma = premultiplyAlpha;
    auto region = std::make_shared<AtlasRegion>();
    region->name = sprite.name;
    region->width = region->originalWidth = block.width;
    region->height = region->originalHeight = block.height;
    // Offsets count from the original's bottom left; centring the pivot puts it at the origin.
    region->offsetX = static_cast<float>(block.width) / 2 - sprite.pivot().x;
    // UpdateOffset adds this to the quad's lower edge. For a block 40 high with the pivot at 10,
    // the offset is 10 and the edge moves from -20 to -10, which puts the pivot at 0.
    region->offsetY = static_cast<float>(block.height) / 2 - sprite.pivot().y;
    std::shared_ptr<Texture2D> shown = source;
    if (premultiplyAlpha) {
        std::vector<Color32> pixels = source->GetPixels32(block);
        // Gives up when the read did not return exactly one pixel for each place in the block.
        if (pixels.size() != static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height)) {
            return nullptr;
        }
        ConvertAlpha(pixels, true);
        shown = MakeObject<Texture2D>(block.width, block.height, sprite.name);
        shown->filterMode = source->filterMode;
        (void)shown->SetPixels32(pixels);
        shown->Apply();
        // The copied texture is just the block, so the region keeps x and y at 0 and fills its
        // page.
        page->width = block.width;
        page->height = block.height;
    } else {
        // Atlas rows run down from the top, texture rows up from the bottom.
        page->width = source->width();
        page->height = source->height();
        region->x = block.x;
        // The top edge in texture rows becomes a distance from the top. For a texture 256 high and
        // a block spanning rows 10 to 50, y is 206.
        region->y = source->height() - block.yMax();
    }
    // A copy, so setting the texture and shader does not alter the template for its other users.
    auto material = MakeObject<Material>(*materialTemplate);
    material->name = sprite.name;
    material->SetMainTexture(std::move(shown));
    MatchAlphaConvention(*material, premultiplyAlpha);
    page->material = std::move(material);
    region->page = std::move(page);
    return region;
}

std::shared_ptr<Attachment> RemappedClone(const Attachment& source, std::shared_ptr<AtlasRegion> region,
                                          bool cloneMeshAsLinked, bool useOriginalRegionSize, float scale) {
    if (region == nullptr) {
        return nullptr;
    }
    if (source.type() == AttachmentType::Region) {
        auto copy = std::static_pointer_cast<RegionAttachment>(source.Copy());
        copy->region = region;
        copy->path = region->name;
        if (!useOriginalRegionSize) {
            copy->width = static_cast<float>(region->originalWidth) * scale;
            copy->height = static_cast<float>(region->originalHeight) * scale;
        }
        // The copy brought along corners and texture coordinates of the old region; both are
        // rebuilt now that region and size are final.
        copy->UpdateOffset();
        return copy;
    }
    if (source.type() == AttachmentType::Mesh) {
        const auto& mesh = static_cast<const MeshAttachment&>(source);
        // Copy of a mesh that is already linked gives another linked mesh, so the result can be
        // linked even when `cloneMeshAsLinked` is false.
        std::shared_ptr<MeshAttachment> copy =
            cloneMeshAsLinked ? mesh.NewLinkedMesh() : std::static_pointer_cast<MeshAttachment>(mesh.Copy());
        copy->region = region;
        copy->path = region->name;
        if (!useOriginalRegionSize) {
            copy->width = static_cast<float>(region->originalWidth) * scale;
            copy->height = static_cast<float>(region->originalHeight) * scale;
        }
        // NewLinkedMesh and Copy leave texture coordinates for the old region. Width and height do
        // not enter into this, nor do they move the mesh's vertices.
        copy->UpdateUVs();
        return copy;
    }
    return nullptr;
}

std::shared_ptr<RegionAttachment> NewRegionAttachment(std::shared_ptr<AtlasRegion> region, std::string name,
                                                      float scale, float rotation) {
    if (region == nullptr) {
        return nullptr;
    }
    auto attachment = std::make_shared<RegionAttachment>(std::move(name));
    // The name is read before `region` is moved into the attachment further down.
    attachment->path = region->name;
    attachment->width = static_cast<float>(region->originalWidth) * scale;
    attachment->height = static_cast<float>(region->originalHeight) * scale;
    attachment->rotation = rotation;
    attachment->region = std::move(region);
    attachment->UpdateOffset();
    return attachment;
}

}  // namespace Engine
