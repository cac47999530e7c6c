#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Texture.h"

namespace Engine {

class Material;
class Texture2D;

// One page image of a text atlas. `material` is what the page draws with, set by whoever gives
// the page its texture (an atlas asset, a repack, a sprite clone).
struct AtlasPage {
    std::string name;
    int width = 0;
    int height = 0;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Clamp;
    // The page's colours are premultiplied by alpha.
    bool pma = false;
    std::shared_ptr<Material> material;
};

// A picture on a page. Pixel coordinates are the atlas's own: x, y of the packed rectangle's top
// left corner, y down. `width` and `height` are the picture's size before packing rotation; a
// rotated region occupies height x width pixels of its page, turned a quarter clockwise.
struct AtlasRegion {
    std::string name;
    std::shared_ptr<AtlasPage> page;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Whitespace stripped by the packer: the original size and where the kept pixels sit in it,
    // from its bottom left corner.
    int originalWidth = 0;
    int originalHeight = 0;
    float offsetX = 0;
    float offsetY = 0;
    bool rotate = false;
    int index = -1;

    // Texture coordinates (origin bottom left) of a point given in the picture's own unit square
    // (u right, v down from its top left corner), through the packing rotation.
    void MapUv(float u, float v, float& outU, float& outV) const;
};

// A text atlas: pages and their regions, read from the packer's text format. A value; regions and
// pages are shared with the attachments made from them. Main thread or any one thread.
class Atlas {
public:
    // nullptr with one error line naming the line that is wrong; `context` names the source.
    static std::shared_ptr<Atlas> Parse(std::string_view text, std::string_view context);

    const std::vector<std::shared_ptr<AtlasPage>>& pages() const { return pageList; }
    const std::vector<std::shared_ptr<AtlasRegion>>& regions() const { return regionList; }
    // The first region of that name, nullptr when there is none.
    std::shared_ptr<AtlasRegion> FindRegion(std::string_view name) const;

private:
    std::vector<std::shared_ptr<AtlasPage>> pageList;
    std::vector<std::shared_ptr<AtlasRegion>> regionList;
};

}  // namespace Engine
