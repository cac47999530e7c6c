/*
 * Draws a texture, or a part of it, by turning the uv rectangle and pixel border into outer and
 * inner texture coordinates for the inherited Fill. Its own texture wins over the one UIWidget
 * supplies. Setters compare first, so assigning an equal value causes no rebuild.
 */
#include "engine/widgets/UITexture.h"

#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace Engine {

std::shared_ptr<Texture> UITexture::mainTexture() const {
    if (texture != nullptr) {
        return texture;
    }
    return UIWidget::mainTexture();
}

void UITexture::SetMainTexture(std::shared_ptr<Texture> value) {
    if (texture == value) {
        return;
    }
    texture = std::move(value);
    // Another texture affects the material as well as the vertices, unlike the uv rectangle and
    // border setters below.
    MaterialChanged();
}

void UITexture::SetUVRect(Rect value) {
    if (!(uvRectValue == value)) {
        uvRectValue = value;
        MarkAsChanged();
    }
}

void UITexture::SetBorder(Vector4 value) {
    if (!(borderValue == value)) {
        borderValue = value;
        MarkAsChanged();
    }
}

void UITexture::MakePixelPerfect() {
    UIWidget::MakePixelPerfect();
    const std::shared_ptr<Texture> t = mainTexture();
    if (t == nullptr || type() == Type::Sliced || type() == Type::Tiled) {
        return;
    }
    // Only the visible part counts: a 512 pixel wide texture with uv width 0.25 becomes 128 wide.
    SetDimensions(static_cast<int>(std::lround(static_cast<float>(t->width()) * uvRectValue.width)),
                  static_cast<int>(std::lround(static_cast<float>(t->height()) * uvRectValue.height)));
}

void UITexture::OnFill(UIGeometry& geometry) {
    const std::shared_ptr<Texture> t = mainTexture();
    if (t == nullptr) {
        return;
    }
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const Rect outer = uvRectValue;
    // Border pixels are divided by the whole texture's size, since uv units span all of it. With
    // width 200 and borders of 20 left and right, a full rectangle gets inner x 0.1 and width 0.8.
    const Rect inner{outer.x + borderValue.x / w, outer.y + borderValue.y / h,
                     outer.width - (borderValue.x + borderValue.z) / w, outer.height - (borderValue.y + borderValue.w) / h};
    Fill(geometry, outer, inner, borderValue, {w * outer.width, h * outer.height});
}

}  // namespace Engine
