#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/base/Color.h"

namespace Engine {

class Attachment;
class Material;
class RegionAttachment;
class Sprite;
struct AtlasRegion;

// A region showing the sprite's rectangle on a page of its own, drawn with a copy of
// `materialTemplate` that shows the sprite's pixels. With `premultiplyAlpha` the page holds a
// premultiplied copy of the rectangle and is marked premultiplied; otherwise it shows the sprite's
// texture as it is. The region's original size is the rectangle, offset so the sprite's pivot
// sits at the attachment's origin. The page, its material and any copied texture are held by the
// region alone. nullptr with an error line for a null template or a texture without pixels.
std::shared_ptr<AtlasRegion> ToAtlasRegion(const Sprite& sprite,
                                           const std::shared_ptr<Material>& materialTemplate,
                                           bool premultiplyAlpha);

// A copy of a region or mesh attachment that shows `region` instead. A region attachment keeps its
// position, rotation, scale and colour; its size stays as it was with `useOriginalRegionSize`,
// else becomes the region's original size times `scale`. Meshes keep their vertices (linked to
// the source with `cloneMeshAsLinked`, so its deform keys still apply). nullptr for a null region
// and for kinds that show no picture.
std::shared_ptr<Attachment> RemappedClone(const Attachment& source, std::shared_ptr<AtlasRegion> region,
                                          bool cloneMeshAsLinked, bool useOriginalRegionSize, float scale);

// A region attachment of the region's original size times `scale`, centred on its bone.
std::shared_ptr<RegionAttachment> NewRegionAttachment(std::shared_ptr<AtlasRegion> region, std::string name,
                                                      float scale, float rotation = 0);

// Straight pixels to premultiplied ones, or back (transparent pixels stay as they are).
void ConvertAlpha(std::span<Color32> pixels, bool toPremultiplied);

// Turns a material on the normal skeleton shader of the other alpha convention to this one, so
// a copied template blends the pixels it is given the right way; other shaders are left alone.
void MatchAlphaConvention(Material& material, bool premultiplied);

}  // namespace Engine
