#pragma once

#include <string_view>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector4.h"

namespace Engine {

class Material;
class MaterialPropertyBlock;
class Texture;

// The property values one draw sees: the renderer's block over the material over the shader's
// defaults. Lives for one draw call; holds nothing.
class ShaderInputs {
public:
    ShaderInputs(const Material* material, const MaterialPropertyBlock* block = nullptr,
                 const Texture* mainTextureOverride = nullptr)
        : material(material), block(block), mainOverride(mainTextureOverride) {}

    float GetFloat(int id) const;
    Color GetColor(int id) const;
    Vector4 GetVector(int id) const;
    const Texture* GetTexture(int id) const;
    bool IsKeywordEnabled(std::string_view keyword) const;
    // White where the texture is missing, as untextured geometry samples.
    Color Sample(int textureId, Vector2 uv) const;

    const Material* material;
    const MaterialPropertyBlock* block;
    const Texture* mainOverride;
};

}  // namespace Engine
