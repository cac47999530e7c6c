#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Rect.h"

namespace Engine {
class Material;
class Sprite;
class Texture;
class Texture2D;
}  // namespace Engine

// Collects textures by name and packs them into one page (1 pixel apart, at most 2048 a side,
// shrunk to the smallest power-of-two page that holds them), then hands out sprites and
// rectangles of the packed pictures by name. Main thread only.
class PackingTexture : public ::Engine::Object {
public:
    static constexpr int padding = 1;
    static constexpr int maxSize = 2048;

    PackingTexture(int width, int height);

    std::shared_ptr<::Engine::Texture2D> packedTexture;
    std::vector<std::shared_ptr<::Engine::Texture2D>> texList;
    // Texture coordinates 0..1 from the bottom left, one per packed texture in list order.
    std::vector<::Engine::Rect> rectList;
    std::map<std::string, int, std::less<>> nameIndex;

    // A name already mapped throws std::invalid_argument (the texture is in the list already).
    void AppendTexture(const std::string& name, std::shared_ptr<::Engine::Texture2D> texture);
    // Copies any texture (through `material` when given) into a readable one first.
    void AppendTexture(const std::string& name, const ::Engine::Texture& texture,
                       const ::Engine::Material* material = nullptr);
    // False with an error line when the textures do not fit the largest page; the list stays.
    bool Pack();
    std::shared_ptr<::Engine::Sprite> GetSpriteByName(const std::string& name) const;
    std::shared_ptr<::Engine::Sprite> GetFullRectSpriteByName(const std::string& name) const;
    // An unknown name throws std::out_of_range.
    ::Engine::Rect GetRectByName(const std::string& name) const;
};
