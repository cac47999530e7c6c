#pragma once

namespace Engine {

class Material;
class RenderTexture;
class Texture;

// Full-target copies and image-effect passes. A null destination is the screen image.
class Graphics {
public:
    // Scales with the source's filter; the destination's pixels are replaced.
    static void Blit(const Texture* source, RenderTexture* destination);
    // Runs the material's pass (-1: every pass in order) over the whole destination with the
    // source as _MainTex, blending as the pass says. A pass with a blit program runs that instead.
    static void Blit(const Texture* source, RenderTexture* destination, const Material* material, int pass = -1);
};

}  // namespace Engine
