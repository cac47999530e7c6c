#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/RenderTexture.h"

namespace Engine {
class Camera;
class Material;
}

namespace Engine::PostFx {

class PostProcessingProfile;

// Materials of the stack's shaders, one per shader name, made on first use and kept.
class MaterialFactory {
public:
    // nullptr with an error line when the shader is not registered.
    std::shared_ptr<Material> Get(std::string_view shaderName);
    void Clear() { materials.clear(); }

private:
    std::unordered_map<std::string, std::shared_ptr<Material>> materials;
};

// Temporary render textures of one frame: pooled, bilinear, clamped, handed back together.
class RenderTextureFactory {
public:
    // nullptr (with the pool's error line) for sizes below 1.
    std::shared_ptr<RenderTexture> Get(int width, int height);
    void Release(const std::shared_ptr<RenderTexture>& texture);
    void ReleaseAll();
    std::size_t inUse() const { return taken.size(); }

    // Pictures several effects of a frame may ask for alike (the source reduced, or reduced and
    // blurred): a taken texture is kept under what it was made from and a description of the
    // steps, so the next effect asking for the same finds it. A kept texture stays taken until
    // ReleaseAll (Release leaves it to the others); entries made from a texture go when it is
    // handed back, since the pool may give it out again with other pixels.
    void Keep(const Texture& source, std::vector<float> steps, const std::shared_ptr<RenderTexture>& texture);
    std::shared_ptr<RenderTexture> Find(const Texture& source, int width, int height, const std::vector<float>& steps) const;

private:
    struct Kept {
        const Texture* source = nullptr;
        std::vector<float> steps;
        std::shared_ptr<RenderTexture> texture;
    };
    std::vector<std::shared_ptr<RenderTexture>> taken;
    std::vector<Kept> kept;
};

// What the effects of one camera share for a frame.
class PostProcessingContext {
public:
    std::shared_ptr<PostProcessingProfile> profile;
    Camera* camera = nullptr;
    MaterialFactory materialFactory;
    RenderTextureFactory renderTextureFactory;
    // Set by a host that must show the picture untouched for a while; no effect is active then.
    bool interrupted = false;
    int width = 0;
    int height = 0;
};

}  // namespace Engine::PostFx
