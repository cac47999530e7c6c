/*
 * Resolves each value in layers: what was set on this material, then, except for textures, the
 * default its shader declares, then a fixed fallback. The overloads that take a name turn it into
 * an id through Shader::PropertyToID and pass on to the id overloads, so both reach the same
 * entries. The constructor and SetShader refuse a null shader, which is why the other methods
 * dereference it without a check.
 */
#include "engine/render/Material.h"

#include "engine/base/Exception.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace Engine {

namespace {

int MainTex() {
    // The static is filled on the first call, so the name is looked up once and not during program
    // start-up.
    static const int id = Shader::PropertyToID("_MainTex");
    return id;
}
int ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}

}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : Object("Material"), shaderValue(std::move(shader)) {
    // The parameter has already been moved from, so the check has to read the member.
    if (shaderValue == nullptr) {
        throw Exception("Material: the shader is null");
    }
    name = shaderValue->name;
}

// The copy shares the shader object with its source. The live member is not listed and so is
// default constructed for the new material.
Material::Material(const Material& source)
    : Object(source.name),
      shaderValue(source.shaderValue),
      renderQueueValue(source.renderQueueValue),
      table(source.table),
      keywords(source.keywords) {}

// Throws before assigning, so a refused call keeps the old shader. Values, keywords, queue and
// name are left alone, and the name may still be that of the earlier shader.
void Material::SetShader(std::shared_ptr<Shader> shader) {
    if (shader == nullptr) {
        throw Exception("Material::SetShader: the shader is null");
    }
    shaderValue = std::move(shader);
}

// Any negative value counts as unset, while 0 is a real override: with a shader queue of 3000, -1
// reads 3000 and 0 reads 0.
int Material::renderQueue() const { return renderQueueValue >= 0 ? renderQueueValue : shaderValue->renderQueue(); }

void Material::SetFloat(std::string_view n, float value) { SetFloat(Shader::PropertyToID(n), value); }
void Material::SetColor(std::string_view n, Color value) { SetColor(Shader::PropertyToID(n), value); }
void Material::SetVector(std::string_view n, Vector4 value) { SetVector(Shader::PropertyToID(n), value); }
void Material::SetTexture(std::string_view n, std::shared_ptr<Texture> texture) {
    SetTexture(Shader::PropertyToID(n), std::move(texture));
}
float Material::GetFloat(std::string_view n) const { return GetFloat(Shader::PropertyToID(n)); }
Color Material::GetColor(std::string_view n) const { return GetColor(Shader::PropertyToID(n)); }
Vector4 Material::GetVector(std::string_view n) const { return GetVector(Shader::PropertyToID(n)); }
std::shared_ptr<Texture> Material::GetTexture(std::string_view n) const { return GetTexture(Shader::PropertyToID(n)); }
bool Material::HasProperty(std::string_view n) const { return HasProperty(Shader::PropertyToID(n)); }

float Material::GetFloat(int id) const {
    // The pointer tells whether an entry exists, so a value set to 0 still wins over the shader's
    // default. Unset properties follow the current shader and can read differently after
    // SetShader.
    if (const float* value = table.floats.Get(id)) {
        return *value;
    }
    const ShaderProperty* property = shaderValue->FindProperty(id);
    return property != nullptr ? property->defaultFloat : 0.0f;
}

Color Material::GetColor(int id) const {
    if (const Color* value = table.colors.Get(id)) {
        return *value;
    }
    const ShaderProperty* property = shaderValue->FindProperty(id);
    return property != nullptr ? property->defaultColor : Color::white();
}

Vector4 Material::GetVector(int id) const {
    if (const Vector4* value = table.vectors.Get(id)) {
        return *value;
    }
    const ShaderProperty* property = shaderValue->FindProperty(id);
    return property != nullptr ? property->defaultVector : Vector4::zero();
}

// The shader is not asked for a default here, so an id without an entry gives nullptr.
std::shared_ptr<Texture> Material::GetTexture(int id) const {
    const std::shared_ptr<Texture>* value = table.textures.Get(id);
    return value != nullptr ? *value : nullptr;
}

// Each value type has its own table, so an id counts as present if any one of them holds it.
bool Material::HasProperty(int id) const {
    return shaderValue->FindProperty(id) != nullptr || table.floats.Get(id) != nullptr ||
           table.colors.Get(id) != nullptr || table.vectors.Get(id) != nullptr || table.textures.Get(id) != nullptr;
}

Color Material::color() const { return GetColor(ColorId()); }
void Material::SetColor(Color value) { SetColor(ColorId(), value); }
std::shared_ptr<Texture> Material::mainTexture() const { return GetTexture(MainTex()); }
void Material::SetMainTexture(std::shared_ptr<Texture> texture) { SetTexture(MainTex(), std::move(texture)); }

void Material::EnableKeyword(std::string_view keyword) { keywords.emplace(keyword); }
void Material::DisableKeyword(std::string_view keyword) {
    // The set's transparent comparison finds a string_view without building a string; erasing by
    // iterator keeps that. A keyword that is not enabled is ignored.
    auto found = keywords.find(keyword);
    if (found != keywords.end()) {
        keywords.erase(found);
    }
}
bool Material::IsKeywordEnabled(std::string_view keyword) const { return keywords.find(keyword) != keywords.end(); }

// Replaces and does not merge: a property set here but not in the source goes back to the default
// of this material's own shader.
void Material::CopyPropertiesFromMaterial(const Material& source) {
    table = source.table;
    keywords = source.keywords;
}

int Material::passCount() const { return shaderValue->passCount(); }

}  // namespace Engine
