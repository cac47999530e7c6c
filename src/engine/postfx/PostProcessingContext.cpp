/*
 * Looks materials up by shader name and lends out temporary render textures, remembering each one
 * until it is handed back. The taken list decides what is released, while kept only refers to
 * textures that are also in taken, so entries are dropped from kept before the textures behind
 * them return to the pool. A caller takes a texture with Get, may offer it to later callers with
 * Keep, and those try Find before rendering the same picture again.
 */
#include "engine/postfx/PostProcessingContext.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace Engine::PostFx {

std::shared_ptr<Material> MaterialFactory::Get(std::string_view shaderName) {
    if (auto found = materials.find(std::string(shaderName)); found != materials.end()) {
        return found->second;
    }
    std::shared_ptr<Shader> shader = Shader::Find(shaderName);
    // A failed lookup is not stored, so the next call for this name tries again.
    if (shader == nullptr) {
        return nullptr;
    }
    auto material = MakeObject<Material>(std::move(shader));
    material->name = std::string(shaderName);
    materials.emplace(std::string(shaderName), material);
    return material;
}

std::shared_ptr<RenderTexture> RenderTextureFactory::Get(int width, int height) {
    std::shared_ptr<RenderTexture> texture = RenderTexture::GetTemporary(width, height, 0);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->name = "FactoryTempTexture";
    texture->filterMode = FilterMode::Bilinear;
    texture->wrapMode = TextureWrapMode::Clamp;
    taken.push_back(texture);
    return texture;
}

void RenderTextureFactory::Release(const std::shared_ptr<RenderTexture>& texture) {
    // Only textures lent out by this factory go back to the pool; null, foreign or already
    // released ones stop here.
    auto found = std::find(taken.begin(), taken.end(), texture);
    if (found == taken.end()) {
        return;
    }
    if (std::any_of(kept.begin(), kept.end(), [&](const Kept& entry) { return entry.texture == texture; })) {
        return;
    }
    std::erase_if(kept, [&](const Kept& entry) { return entry.source == texture.get(); });
    taken.erase(found);
    RenderTexture::ReleaseTemporary(texture);
}

void RenderTextureFactory::ReleaseAll() {
    kept.clear();
    for (const auto& texture : taken) {
        RenderTexture::ReleaseTemporary(texture);
    }
    taken.clear();
}

void RenderTextureFactory::Keep(const Texture& source, std::vector<float> steps, const std::shared_ptr<RenderTexture>& texture) {
    if (texture != nullptr && std::find(taken.begin(), taken.end(), texture) != taken.end()) {
        kept.push_back({&source, std::move(steps), texture});
    }
}

std::shared_ptr<RenderTexture> RenderTextureFactory::Find(const Texture& source, int width, int height,
                                                          const std::vector<float>& steps) const {
    for (const Kept& entry : kept) {
        // The step floats must match exactly, and the source is matched by its address, not by its
        // pixels.
        if (entry.source == &source && entry.texture->width() == width && entry.texture->height() == height &&
            entry.steps == steps) {
            return entry.texture;
        }
    }
    return nullptr;
}

}  // namespace Engine::PostFx
