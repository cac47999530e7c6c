#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"

namespace Engine {

enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };

// Pixel storage shared by 2D textures and render textures: RGBA8 with straight alpha, rows from
// the bottom up (texel (0, 0) is the bottom left corner). Assets: shared through MakeObject.
// Main thread only.
class Texture : public Object {
public:
    // Caps for sizes that come from outside input (image files); anything larger is refused.
    static constexpr int maxDimension = 16384;
    static constexpr std::int64_t maxPixels = std::int64_t{1} << 26;
    static bool IsValidSize(int width, int height);

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;

    // Raw rows for the rasteriser: width * height texels, bottom row first. Empty for a released
    // render texture.
    Color32* data() { return pixels.data(); }
    const Color32* data() const { return pixels.data(); }
    bool HasPixels() const { return !pixels.empty(); }

    // Filtered sample at a texture coordinate (0..1 spans the texture), honouring filter and wrap.
    Color32 Sample(Vector2 uv) const;
    Color32 SamplePoint(Vector2 uv) const;
    Color32 SampleBilinear(Vector2 uv) const;

protected:
    Texture(std::string name, int width, int height);
    Texture(const Texture&) = delete;
    void Allocate(int width, int height, Color32 fill);
    void Free() { pixels = {}; }

    std::vector<Color32> pixels;
    int widthValue = 0;
    int heightValue = 0;

private:
    int WrapX(int x) const;
    int WrapY(int y) const;
};

}  // namespace Engine
