#pragma once

#include <memory>
#include <string>

#include "engine/widgets/UIBasicSprite.h"

namespace Engine {

class UIAtlas;
struct UISpriteData;

// A picture from an atlas, by name. Drawn through the atlas's material, so every sprite of one
// atlas in a panel batches into one draw call. A name the atlas lacks draws nothing.
class UISprite : public Cloneable<UISprite, UIBasicSprite> {
public:
    UISprite() = default;
    UISprite(const UISprite& other) = default;

    const std::shared_ptr<UIAtlas>& atlas() const { return atlasValue; }
    void SetAtlas(std::shared_ptr<UIAtlas> value);
    const std::string& spriteName() const { return spriteNameValue; }
    void SetSpriteName(std::string value);
    // nullptr without an atlas or for a name it lacks.
    const UISpriteData* GetAtlasSprite() const;
    bool isValid() const { return GetAtlasSprite() != nullptr; }

    std::shared_ptr<Material> material() const override;
    std::shared_ptr<Texture> mainTexture() const override;
    float pixelSize() const override;
    Vector4 border() const override;
    Vector4 drawingDimensions() const override;
    int minWidth() const override;
    int minHeight() const override;
    // Simple and filled sprites take the sprite's size (padding included); all snap to whole pixels.
    void MakePixelPerfect() override;
    void OnFill(UIGeometry& geometry) override;

private:
    std::shared_ptr<UIAtlas> atlasValue;
    std::string spriteNameValue;
};

}  // namespace Engine
