#pragma once

#include <memory>
#include <string>

#include "engine/render/Texture.h"

namespace Engine {

// A texture cameras and blits draw into. Release frees the pixels; the next draw or Create makes
// them again (cleared). The active render texture is what ReadPixels reads; it is held weakly.
// Temporaries come from a pool keyed by size and depth. Main thread only.
class RenderTexture : public Texture {
public:
    // `depth` is kept as a tag (0, 16 or 24); there is no depth buffer, drawing is sorted.
    RenderTexture(int width, int height, int depth = 0);

    int depth() const { return depthBits; }
    bool IsCreated() const { return HasPixels(); }
    bool Create();
    void Release();
    // Fills the whole target.
    void Clear(Color32 color);

    static RenderTexture* active();
    static void SetActive(RenderTexture* texture);

    // A pooled texture of that size and depth; hand it back with ReleaseTemporary. Sizes below 1
    // are refused with an error line (nullptr).
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Textures in the pool, in use or free.
    static std::size_t temporaryCount();
    static std::size_t temporaryInUseCount();
    // Drops every free pooled texture (those still in use stay theirs).
    static void ReleaseFreeTemporaries();

private:
    int depthBits = 0;
};

}  // namespace Engine
