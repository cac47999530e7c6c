/*
 * Builds a copy of a skin whose region and mesh attachments all draw from one new texture. The
 * distinct regions are gathered and packed on paper first, so a layout that does not fit fails
 * before a texture exists. Pixels are then read upright from each old page, converted to the alpha
 * convention chosen for the new one, and written in place. A map from old region to new ties this
 * to the last pass, which copies the attachments and points them at the new regions. The result is
 * filled only at the end, so a failure on the way returns it with null pointers.
 */
#include "engine/skeleton/SkinRepack.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/AttachmentRemap.h"
#include "engine/skeleton/SkeletonData.h"

namespace Engine {

namespace {

// The picture of a region, upright, rows from the top.
bool ReadRegion(const AtlasRegion& region, std::vector<Color32>& out) {
    // A missing page, material or texture and a texture of another class all end as null here, so
    // one test below covers them.
    const auto* texture = region.page != nullptr && region.page->material != nullptr
                              ? dynamic_cast<const Texture2D*>(region.page->material->mainTexture().get())
                              : nullptr;
    if (texture == nullptr || !texture->HasPixels()) {
        return false;
    }
    const int width = region.width, height = region.height;
    // A rotated picture lies height x width in the page.
    const int packedWidth = region.rotate ? height : width, packedHeight = region.rotate ? width : height;
    // This keeps every read through `at` inside the texture. A rotated region of 30 x 10 is
    // checked as the 10 x 30 block it takes up in the page.
    if (width <= 0 || height <= 0 || region.x < 0 || region.y < 0 || region.x + packedWidth > texture->width() ||
        region.y + packedHeight > texture->height()) {
        return false;
    }
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto stride = static_cast<std::size_t>(texture->width());
    // Atlas rows run down from the top, texture rows up from the bottom.
    auto at = [&](int x, int yDown) {
        // In a texture 256 high, atlas row 0 is texture row 255 and atlas row 255 is texture row
        // 0.
        return texture->data() + static_cast<std::size_t>(texture->height() - 1 - yDown) * stride + static_cast<std::size_t>(x);
    };
    for (int j = 0; j < height; ++j) {
        Color32* row = out.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        if (!region.rotate) {
            std::copy_n(at(region.x, region.y + j), width, row);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            // Each upright row is a page column read upwards. For a 3 x 2 picture, upright (0,0)
            // comes from page offset (0,2), (2,0) from (0,0), and (0,1) from (1,2).
            row[i] = *at(region.x + j, region.y + (width - 1 - i));
        }
    }
    return true;
}

}  // namespace

RepackedSkin RepackSkin(const Skin& source, std::string newName, const std::shared_ptr<Material>& materialPropertySource,
                        int maxAtlasSize, int padding) {
    RepackedSkin result;
    if (materialPropertySource == nullptr) {
        Log::Error("RepackSkin: " + newName + ": no material to copy");
        return result;
    }
    std::vector<std::shared_ptr<AtlasRegion>> regions;
    // Attachments that share a region object share one packed picture. The comparison is by
    // pointer, so two region objects over the same rectangle are packed twice.
    for (const auto& [key, attachment] : source.attachments()) {
        if (auto region = RegionOf(attachment.get());
            region != nullptr && std::find(regions.begin(), regions.end(), region) == regions.end()) {
            regions.push_back(std::move(region));
        }
    }
    // Shelf packing, tallest first.
    std::vector<std::size_t> order(regions.size());
    // Sorting indices rather than the regions keeps `regions[i]` and `places[i]` in step for the
    // copying loop.
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Because heights only fall along this order, the first picture on a shelf sets the shelf's
    // height. Equal heights stay in the order they were collected.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return regions[a]->height > regions[b]->height; });
    struct Place {
        int x, y;
    };
    std::vector<Place> places(regions.size());
    // The used size starts at 1 so that a skin without pictures still asks for a 1 x 1 texture,
    // not an empty one.
    int x = 0, y = 0, shelf = 0, usedWidth = 1, usedHeight = 1;
    for (std::size_t index : order) {
        // Each cell carries padding on both sides: with padding 2, a picture 60 wide takes 64, and
        // neighbours end up 4 pixels apart.
        const int w = regions[index]->width + padding * 2, h = regions[index]->height + padding * 2;
        // A new shelf cannot help a picture wider than the atlas, so it is refused before
        // wrapping. One that is too tall is caught by the height test below.
        if (w > maxAtlasSize) {
            Log::Error("RepackSkin: " + newName + ": \"" + regions[index]->name + "\" is wider than " +
                       std::to_string(maxAtlasSize) + " pixels");
            return result;
        }
        // With a limit of 1024, a cell 64 wide at x = 1000 would end at 1064, so it opens a new
        // shelf above which the finished shelf's full height is reserved.
        if (x + w > maxAtlasSize) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + h > maxAtlasSize) {
            Log::Error("RepackSkin: " + newName + ": the pictures do not fit in " + std::to_string(maxAtlasSize) +
                       " x " + std::to_string(maxAtlasSize) + " pixels");
            return result;
        }
        places[index] = {x, y};
        x += w;
        shelf = std::max(shelf, h);
        // The texture is cut to the extent really used, so its sides need not be equal or powers
        // of two.
        usedWidth = std::max(usedWidth, x);
        usedHeight = std::max(usedHeight, y + shelf);
    }
    auto texture = MakeObject<Texture2D>(usedWidth, usedHeight, newName);
    auto page = std::make_shared<AtlasPage>();
    page->name = newName;
    page->width = usedWidth;
    page->height = usedHeight;
    // The page takes the alpha convention most of its pixels already have, so the fewest convert.
    std::int64_t premultipliedPixels = 0, straightPixels = 0;
    for (const auto& region : regions) {
        (region->page != nullptr && region->page->pma ? premultipliedPixels : straightPixels) +=
            std::int64_t{region->width} * region->height;
    }
    // A tie goes to straight alpha, and so does a page with no pictures.
    page->pma = premultipliedPixels > straightPixels;
    // Pictures drawn texel for texel stay so; any filtered one filters the whole page.
    page->filter = std::all_of(regions.begin(), regions.end(),
                               [](const auto& r) { return r->page != nullptr && r->page->filter == FilterMode::Point; })
                       ? FilterMode::Point
                       : FilterMode::Bilinear;
    texture->filterMode = page->filter;
    // Keyed by the old region's address; the attachment pass at the end looks its new regions up
    // here.
    std::map<const AtlasRegion*, std::shared_ptr<AtlasRegion>> remapped;
    std::vector<Color32> pixels;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const AtlasRegion& from = *regions[i];
        // Success also proves that `from.page` is not null, which the alpha comparison below
        // relies on.
        if (!ReadRegion(from, pixels)) {
            Log::Error("RepackSkin: " + newName + ": the page of \"" + from.name + "\" has no readable texture");
            return result;
        }
        // Pages of both alpha conventions may meet here.
        if (from.page->pma != page->pma) {
            ConvertAlpha(pixels, page->pma);
        }
        const int left = places[i].x + padding, top = places[i].y + padding;
        // Placed inside the texture by the packing above.
        for (int j = 0; j < from.height; ++j) {
            // Both buffers hold rows in opposite orders, so the row is flipped on the way in: with
            // a used height of 64 and `top` 2, the first picture row lands in texture row 61.
            std::copy_n(pixels.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(from.width), from.width,
                        texture->data() + static_cast<std::size_t>(usedHeight - 1 - (top + j)) * static_cast<std::size_t>(usedWidth) +
                            static_cast<std::size_t>(left));
        }
        // The copy keeps the name, size and other fields of the old region. Only the page,
        // position and rotation change, since the pixels now lie upright and `left` and `top`
        // already skip the padding.
        auto region = std::make_shared<AtlasRegion>(from);
        region->page = page;
        region->x = left;
        region->y = top;
        region->rotate = false;
        remapped[&from] = std::move(region);
    }
    texture->Apply();
    // The name, texture and alpha settings below go to a copy, so the material passed in keeps its
    // own.
    auto material = MakeObject<Material>(*materialPropertySource);
    material->name = newName;
    material->SetMainTexture(texture);
    MatchAlphaConvention(*material, page->pma);
    page->material = material;
    // `newName` is moved from here, so the messages and names that need it must come earlier.
    auto skin = std::make_shared<Skin>(std::move(newName));
    skin->bones = source.bones;
    skin->constraints = source.constraints;
    for (const auto& [key, attachment] : source.attachments()) {
        std::shared_ptr<Attachment> copy = attachment->Copy();
        if (copy->type() == AttachmentType::Region) {
            auto* region = static_cast<RegionAttachment*>(copy.get());
            // The lookup is by address, so it depends on the copied attachment still holding the
            // source's region pointer.
            region->region = remapped[region->region.get()];
            // Runs after the swap so that it works from the new region; `UpdateUVs` for meshes
            // follows the same order.
            region->UpdateOffset();
        } else if (copy->type() == AttachmentType::Mesh) {
            auto* mesh = static_cast<MeshAttachment*>(copy.get());
            // A mesh without a region has no picture to remap and is carried over as it is.
            if (mesh->region != nullptr) {
                mesh->region = remapped[mesh->region.get()];
                mesh->UpdateUVs();
            }
        }
        // Attachments of other types arrive here as plain copies, and each copy keeps its source's
        // key.
        skin->SetAttachment(key.first, key.second, std::move(copy));
    }
    result.skin = std::move(skin);
    result.texture = std::move(texture);
    result.material = std::move(material);
    return result;
}

}  // namespace Engine
