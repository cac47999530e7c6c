/*
 * Looks a named picture up in an atlas and feeds it to the widget base classes as material, pixel
 * border, size limits and vertices. The lookup runs afresh on each use, so atlas and name may be
 * set in either order. Without an atlas, material and minimum sizes come from UIWidget or fall
 * back to neutral values, and nothing is filled.
 */
#include "engine/widgets/UISprite.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAtlas.h"

namespace Engine {

void UISprite::SetAtlas(std::shared_ptr<UIAtlas> value) {
    if (atlasValue == value) {
        return;
    }
    atlasValue = std::move(value);
    // The material comes from the atlas, so a new atlas needs more than the MarkAsChanged that
    // suffices for a new name.
    MaterialChanged();
}

void UISprite::SetSpriteName(std::string value) {
    if (spriteNameValue == value) {
        return;
    }
    spriteNameValue = std::move(value);
    MarkAsChanged();
}

const UISpriteData* UISprite::GetAtlasSprite() const {
    return atlasValue != nullptr ? atlasValue->GetSprite(spriteNameValue) : nullptr;
}

std::shared_ptr<Material> UISprite::material() const {
    return atlasValue != nullptr ? atlasValue->spriteMaterial() : UIWidget::material();
}

std::shared_ptr<Texture> UISprite::mainTexture() const {
    const std::shared_ptr<Material> m = material();
    return m != nullptr ? m->mainTexture() : nullptr;
}

float UISprite::pixelSize() const {
    return atlasValue != nullptr ? atlasValue->pixelSize : 1.0f;
}

Vector4 UISprite::border() const {
    const UISpriteData* s = GetAtlasSprite();
    if (s == nullptr) {
        return {};
    }
    return {static_cast<float>(s->borderLeft), static_cast<float>(s->borderBottom), static_cast<float>(s->borderRight),
            static_cast<float>(s->borderTop)};
}

int UISprite::minWidth() const {
    if (type() == Type::Sliced) {
        const Vector4 b = border() * pixelSize();
        // At least one unit is left between the two borders: borders of 10 and 12 at pixel size 1
        // give 23.
        return std::max(2, static_cast<int>(std::lround(b.x + b.z)) + 1);
    }
    return UIWidget::minWidth();
}

int UISprite::minHeight() const {
    if (type() == Type::Sliced) {
        const Vector4 b = border() * pixelSize();
        return std::max(2, static_cast<int>(std::lround(b.y + b.w)) + 1);
    }
    return UIWidget::minHeight();
}

Vector4 UISprite::drawingDimensions() const {
    Vector4 v = UIWidget::drawingDimensions();
    const UISpriteData* s = GetAtlasSprite();
    if (useCustomCorner() || s == nullptr || !s->hasPadding() || type() == Type::Sliced || type() == Type::Tiled) {
        return v;
    }
    // Trimmed transparent edges: draw only the part of the rectangle the pixels cover.
    const float fullWidth = static_cast<float>(s->width + s->paddingLeft + s->paddingRight);
    const float fullHeight = static_cast<float>(s->height + s->paddingTop + s->paddingBottom);
    const float w = v.z - v.x, h = v.w - v.y;
    // Each edge moves in by its padding's share of the untrimmed size. For 80 pixels with padding
    // 10 on both sides, a rectangle from 0 to 200 is drawn from 20 to 180.
    return {v.x + w * static_cast<float>(s->paddingLeft) / fullWidth, v.y + h * static_cast<float>(s->paddingBottom) / fullHeight,
            v.z - w * static_cast<float>(s->paddingRight) / fullWidth, v.w - h * static_cast<float>(s->paddingTop) / fullHeight};
}

void UISprite::MakePixelPerfect() {
    UIWidget::MakePixelPerfect();
    const UISpriteData* s = GetAtlasSprite();
    if (s == nullptr || type() == Type::Sliced || type() == Type::Tiled) {
        return;
    }
    const float ps = pixelSize();
    // Replaces the size the base call left; sliced and tiled sprites have returned above and keep
    // theirs.
    SetDimensions(static_cast<int>(std::lround(static_cast<float>(s->width + s->paddingLeft + s->paddingRight) * ps)),
                  static_cast<int>(std::lround(static_cast<float>(s->height + s->paddingTop + s->paddingBottom) * ps)));
}

void UISprite::OnFill(UIGeometry& geometry) {
    const UISpriteData* s = GetAtlasSprite();
    // A sprite found means the atlas is set, so the second test can dereference it.
    if (s == nullptr || atlasValue->texture() == nullptr) {
        return;
    }
    const Rect outer = atlasValue->ConvertToTexCoords(*s);
    // Works on a copy, because the atlas owns the sprite data. The top border is added to y, as y
    // counts from the top edge here.
    UISpriteData inside = *s;
    inside.x += s->borderLeft;
    inside.y += s->borderTop;
    inside.width -= s->borderLeft + s->borderRight;
    inside.height -= s->borderTop + s->borderBottom;
    const Rect inner = atlasValue->ConvertToTexCoords(inside);
    Fill(geometry, outer, inner, border(), {static_cast<float>(s->width), static_cast<float>(s->height)});
}

}  // namespace Engine
