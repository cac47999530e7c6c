#pragma once

#include <memory>
#include <string>

namespace Engine {

class Material;
class Skin;
class Texture2D;

struct RepackedSkin {
    // nullptr when the pictures do not fit or a page has no readable texture.
    std::shared_ptr<Skin> skin;
    // The new texture and material; the skin's attachments hold them too (through their
    // regions), so dropping these keeps the skin drawable and dropping the skin frees both.
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;
};

// Copies a skin with every region and mesh picture packed into one new texture (shelves, in
// order of height), each picture upright with `padding` pixels around it, the texture at most
// `maxAtlasSize` a side. The material is a copy of `materialPropertySource` showing the new texture.
RepackedSkin RepackSkin(const Skin& source, std::string newName, const std::shared_ptr<Material>& materialPropertySource,
                        int maxAtlasSize = 1024, int padding = 2);

}  // namespace Engine
