#pragma once

#include "engine/base/Rect.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {

// What sprites and textures share: the ways a picture fills the widget's rectangle. Simple
// stretches it; Sliced keeps the border at its pixel size and stretches the middle; Tiled
// repeats it at its pixel size; Filled shows fillAmount of it, cut horizontally, vertically or
// by a sweep around a corner (90), the bottom middle (180) or the centre (360).
class UIBasicSprite : public UIWidget {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillDirection { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    Type type() const { return typeValue; }
    void SetType(Type value);
    FillDirection fillDirection() const { return fillDirectionValue; }
    void SetFillDirection(FillDirection value);
    // 0..1; values outside are clamped, NaN reads as 0.
    float fillAmount() const { return fillAmountValue; }
    void SetFillAmount(float value);
    // Fills from the other side (or counter-clockwise).
    bool invert() const { return invertValue; }
    void SetInvert(bool value);
    // Sliced: whether the middle is drawn.
    bool fillCenter() const { return fillCenterValue; }
    void SetFillCenter(bool value);

    // Sprite pixels per UI pixel.
    virtual float pixelSize() const { return 1.0f; }

    std::shared_ptr<Component> Clone() const override = 0;

protected:
    UIBasicSprite() = default;
    UIBasicSprite(const UIBasicSprite& other) = default;

    // outer: UVs of the whole picture; inner: UVs inside the border; border in picture pixels
    // (left, bottom, right, top); size: the picture's pixel size (for tiling).
    void Fill(UIGeometry& geometry, Rect outer, Rect inner, Vector4 pixelBorder, Vector2 pixelSizeOfPicture);

private:
    void SimpleFill(UIGeometry& g, Vector4 v, Rect uv, Color c) const;
    void SlicedFill(UIGeometry& g, Vector4 v, Rect outer, Rect inner, Vector4 border, Color c) const;
    void TiledFill(UIGeometry& g, Vector4 v, Rect inner, Vector2 tile, Color c) const;
    void FilledFill(UIGeometry& g, Vector4 v, Rect uv, Color c) const;

    Type typeValue = Type::Simple;
    FillDirection fillDirectionValue = FillDirection::Radial360;
    float fillAmountValue = 1.0f;
    bool invertValue = false;
    bool fillCenterValue = true;
};

}  // namespace Engine
