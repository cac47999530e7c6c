#pragma once

#include <memory>

#include "engine/base/Rect.h"
#include "engine/widgets/UIBasicSprite.h"

namespace Engine {

class Shader;

// A whole texture (or the uvRect part of it) as a widget: a picture loaded at run time, a render
// texture, a mask. Without a material of its own it draws through the default UI material, and
// textures batch with other widgets of the same texture.
class UITexture : public Cloneable<UITexture, UIBasicSprite> {
public:
    UITexture() = default;
    UITexture(const UITexture& other) = default;

    std::shared_ptr<Texture> mainTexture() const override;
    void SetMainTexture(std::shared_ptr<Texture> value) override;
    Rect uvRect() const { return uvRectValue; }
    void SetUVRect(Rect value);
    // Slicing border in texture pixels (left, bottom, right, top).
    Vector4 border() const override { return borderValue; }
    void SetBorder(Vector4 value);

    void MakePixelPerfect() override;
    void OnFill(UIGeometry& geometry) override;

private:
    std::shared_ptr<Texture> texture;
    Rect uvRectValue{0, 0, 1, 1};
    Vector4 borderValue;
};

}  // namespace Engine
