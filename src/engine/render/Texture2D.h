#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Rect.h"
#include "engine/render/Texture.h"

namespace Engine {

struct Image;

// A 2D texture in CPU memory. Changes are visible to drawing at once; Apply only counts uploads,
// as there is no GPU copy to refresh. Reads and writes outside the texture are refused with an
// error line. Main thread only.
class Texture2D : public Texture {
public:
    // Sizes outside 1..maxDimension throw: a texture made from code with such a size is a bug.
    Texture2D(int width, int height);
    Texture2D(int width, int height, std::string name);

    // One white texel; what untextured geometry samples.
    static std::shared_ptr<Texture2D> whiteTexture();

    Color32 GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, Color32 color);
    Color GetPixelBilinear(float u, float v) const { return SampleBilinear({u, v}); }

    // Row by row from the bottom.
    std::vector<Color32> GetPixels32() const { return pixels; }
    std::vector<Color32> GetPixels32(RectInt block) const;
    bool SetPixels32(std::span<const Color32> colors);
    bool SetPixels32(RectInt block, std::span<const Color32> colors);
    void Apply() { ++updateCount; }
    int updateCountValue() const { return updateCount; }

    // Copies `source` (pixels of the active render texture) to (destX, destY) of this texture.
    // Refused with an error line when there is no active render texture or either rectangle
    // leaves its texture.
    bool ReadPixels(RectInt source, int destX, int destY);

    // Replaces size and contents with a PNG, JPEG or GIF image; on failure the texture stays as
    // it was and an error line names the reason.
    bool LoadImage(std::span<const std::uint8_t> bytes);
    // Takes a decoded image's pixels without copying them (decoded off the main thread, a large
    // image would otherwise cost a frame to copy). False for an image of an invalid size or pixel
    // count; the texture then stays as it was.
    bool TakeImage(Image&& image);
    std::vector<std::uint8_t> EncodeToPNG() const;
    bool Reinitialize(int width, int height);

private:
    bool InBounds(RectInt block) const;
    int updateCount = 0;
};

}  // namespace Engine
