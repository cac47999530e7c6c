/*
 * Stores overrides by property id; names are resolved through Shader::PropertyToID first. The
 * getters wrap the Find methods and fill in a fixed value for a missing entry. Code that layers a
 * block over a material needs Find, since a getter returns 0 both for an unset float and for one
 * set to 0.
 */
#include "engine/render/MaterialPropertyBlock.h"

#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace Engine {

void MaterialPropertyBlock::SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
void MaterialPropertyBlock::SetColor(std::string_view name, Color value) { SetColor(Shader::PropertyToID(name), value); }
void MaterialPropertyBlock::SetVector(std::string_view name, Vector4 value) {
    SetVector(Shader::PropertyToID(name), value);
}
void MaterialPropertyBlock::SetTexture(std::string_view name, std::shared_ptr<Texture> value) {
    SetTexture(Shader::PropertyToID(name), std::move(value));
}

float MaterialPropertyBlock::GetFloat(int id) const {
    const float* value = FindFloat(id);
    return value != nullptr ? *value : 0.0f;
}
Color MaterialPropertyBlock::GetColor(int id) const {
    // An unset colour reads as clear here, whereas Material::GetColor falls back to white.
    const Color* value = FindColor(id);
    return value != nullptr ? *value : Color::clear();
}
Vector4 MaterialPropertyBlock::GetVector(int id) const {
    const Vector4* value = FindVector(id);
    return value != nullptr ? *value : Vector4::zero();
}
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(int id) const {
    const std::shared_ptr<Texture>* value = FindTexture(id);
    return value != nullptr ? *value : nullptr;
}

}  // namespace Engine
