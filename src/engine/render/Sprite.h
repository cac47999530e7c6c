#pragma once

#include <array>
#include <memory>

#include "engine/base/Object.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector4.h"

namespace Engine {

class Texture2D;

// A rectangle of a texture placed around a pivot, sized in world units through pixels per unit.
// An asset; holds its texture strongly. Main thread only.
class Sprite : public Object {
public:
    // rect in texture pixels, pivot normalised within the rect (0.5, 0.5 is the centre), border
    // (left, bottom, right, top) in pixels. nullptr with an error line for a null texture, a rect
    // outside the texture or a pixels-per-unit below or at 0.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f, Vector4 border = {});

    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, Vector4 border);

    const std::shared_ptr<Texture2D>& texture() const { return textureValue; }
    Rect rect() const { return rectValue; }
    // In pixels from the rect's bottom left corner.
    Vector2 pivot() const { return pivotPixels; }
    float pixelsPerUnit() const { return unitPixels; }
    Vector4 border() const { return borderValue; }
    // Local extents in world units.
    Rect bounds() const;

    // Corners in local units (bottom left, bottom right, top right, top left) and their UVs.
    std::array<Vector2, 4> vertices() const;
    std::array<Vector2, 4> uv() const;

private:
    std::shared_ptr<Texture2D> textureValue;
    Rect rectValue;
    Vector2 pivotPixels;
    float unitPixels;
    Vector4 borderValue;
};

}  // namespace Engine
