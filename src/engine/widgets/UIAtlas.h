#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Rect.h"

namespace Engine {

class Material;
class Texture;
class Texture2D;

// One sprite of an atlas: its rectangle on the page in pixels from the page's top left corner,
// its slicing border and the transparent padding trimmed away when it was packed.
struct UISpriteData {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int borderLeft = 0;
    int borderRight = 0;
    int borderTop = 0;
    int borderBottom = 0;
    int paddingLeft = 0;
    int paddingRight = 0;
    int paddingTop = 0;
    int paddingBottom = 0;

    bool hasBorder() const { return (borderLeft | borderRight | borderTop | borderBottom) != 0; }
    bool hasPadding() const { return (paddingLeft | paddingRight | paddingTop | paddingBottom) != 0; }
};

// Sprites on one page texture, drawn through one material so a panel batches them together.
// An asset, shared through MakeObject; read from our atlas document (docs/widgets.md) beside its
// page image. Main thread only.
class UIAtlas : public Object {
public:
    UIAtlas() : Object("UIAtlas") {}

    // The page texture is this material's main texture.
    std::shared_ptr<Material> spriteMaterial() const { return material; }
    void SetSpriteMaterial(std::shared_ptr<Material> value) { material = std::move(value); }
    std::shared_ptr<Texture> texture() const;
    // Scales every sprite's pixel size (2 for an atlas drawn at half resolution).
    float pixelSize = 1.0f;

    const std::vector<UISpriteData>& spriteList() const { return sprites; }
    void SetSpriteList(std::vector<UISpriteData> list);
    // nullptr when the atlas has no sprite of that name.
    const UISpriteData* GetSprite(std::string_view name) const;
    std::vector<std::string> GetListOfSprites() const;
    // UVs of a pixel rectangle on the page (x, y from the top left): u, v of the bottom left, size.
    Rect ConvertToTexCoords(const UISpriteData& sprite) const;

    // The atlas document: nullptr with an error line naming what is wrong (malformed JSON, a
    // sprite outside the page, negative sizes, a border wider than its sprite).
    static std::shared_ptr<UIAtlas> FromJson(std::string_view json, std::shared_ptr<Texture2D> page,
                                             const std::string& source = "atlas");
    // Reads NAME.json and the page image it names from the same folder.
    static std::shared_ptr<UIAtlas> Load(const std::string& jsonPath);
    // The document for `pageFile` of the given size.
    static std::string ToJson(const std::vector<UISpriteData>& sprites, const std::string& pageFile, int width,
                              int height, float pixelSize = 1.0f);

private:
    std::shared_ptr<Material> material;
    std::vector<UISpriteData> sprites;
    std::unordered_map<std::string, std::size_t> index;
};

}  // namespace Engine
