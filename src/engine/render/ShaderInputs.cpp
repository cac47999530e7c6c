/*
 * Resolves a property for one draw by asking the property block first, then the material, then
 * falling back to a fixed value. The main texture can also be overridden ahead of both. Sample
 * builds on GetTexture, so it follows the same order.
 */
#include "engine/render/ShaderInputs.h"

#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace Engine {

float ShaderInputs::GetFloat(int id) const {
    if (block != nullptr) {
        // The test is on the pointer, not the value, so a block that sets 0 still overrides the
        // material.
        if (const float* value = block->FindFloat(id)) {
            return *value;
        }
    }
    return material != nullptr ? material->GetFloat(id) : 0.0f;
}

Color ShaderInputs::GetColor(int id) const {
    if (block != nullptr) {
        if (const Color* value = block->FindColor(id)) {
            return *value;
        }
    }
    return material != nullptr ? material->GetColor(id) : Color::white();
}

Vector4 ShaderInputs::GetVector(int id) const {
    if (block != nullptr) {
        if (const Vector4* value = block->FindVector(id)) {
            return *value;
        }
    }
    return material != nullptr ? material->GetVector(id) : Vector4::zero();
}

const Texture* ShaderInputs::GetTexture(int id) const {
    // Looked up once; an id does not change during the process.
    static const int mainTex = Shader::PropertyToID("_MainTex");
    if (mainOverride != nullptr && id == mainTex) {
        return mainOverride;
    }
    if (block != nullptr) {
        // A null texture in the block counts as unset and falls through to the material, unlike a
        // zero number.
        if (const std::shared_ptr<Texture>* value = block->FindTexture(id); value != nullptr && *value != nullptr) {
            return value->get();
        }
    }
    if (material != nullptr) {
        if (const std::shared_ptr<Texture>* value = material->values().textures.Get(id)) {
            return value->get();
        }
    }
    return nullptr;
}

// Keywords come from the material alone; the block is not consulted.
bool ShaderInputs::IsKeywordEnabled(std::string_view keyword) const {
    return material != nullptr && material->IsKeywordEnabled(keyword);
}

Color ShaderInputs::Sample(int textureId, Vector2 uv) const {
    const Texture* texture = GetTexture(textureId);
    // A texture whose pixels were freed also samples white, which leaves a colour multiplied by it
    // unchanged.
    if (texture == nullptr || !texture->HasPixels()) {
        return Color::white();
    }
    return texture->Sample(uv);
}

}  // namespace Engine
