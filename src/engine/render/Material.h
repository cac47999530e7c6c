#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/LiveCount.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector4.h"
#include "engine/render/detail/PropertyTable.h"

namespace Engine {

class Shader;
class Texture;

// A shader with property values and keywords. An asset: shared through MakeObject; a copy
// (MakeObject<Material>(other)) has its own values. Holds its shader and textures strongly.
// Main thread only.
class Material : public Object {
public:
    // A null shader throws: every material draws through one.
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material& source);
    Material& operator=(const Material&) = delete;

    // Materials alive now.
    static std::size_t liveCount() { return LiveCount<Material>::value(); }

    const std::shared_ptr<Shader>& shader() const { return shaderValue; }
    void SetShader(std::shared_ptr<Shader> shader);

    // The shader's queue until set; -1 goes back to it.
    int renderQueue() const;
    void SetRenderQueue(int queue) { renderQueueValue = queue; }

    // Unset properties read the shader's default, else 0 / white / zero / nullptr.
    void SetFloat(std::string_view name, float value);
    void SetFloat(int id, float value) { table.floats.Set(id, value); }
    float GetFloat(std::string_view name) const;
    float GetFloat(int id) const;
    void SetColor(std::string_view name, Color value);
    void SetColor(int id, Color value) { table.colors.Set(id, value); }
    Color GetColor(std::string_view name) const;
    Color GetColor(int id) const;
    void SetVector(std::string_view name, Vector4 value);
    void SetVector(int id, Vector4 value) { table.vectors.Set(id, value); }
    Vector4 GetVector(std::string_view name) const;
    Vector4 GetVector(int id) const;
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    void SetTexture(int id, std::shared_ptr<Texture> texture) { table.textures.Set(id, std::move(texture)); }
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    std::shared_ptr<Texture> GetTexture(int id) const;
    // Declared by the shader or set on this material.
    bool HasProperty(std::string_view name) const;
    bool HasProperty(int id) const;

    // _Color and _MainTex.
    Color color() const;
    void SetColor(Color value);
    std::shared_ptr<Texture> mainTexture() const;
    void SetMainTexture(std::shared_ptr<Texture> texture);

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    std::vector<std::string> shaderKeywords() const { return {keywords.begin(), keywords.end()}; }

    // Values and keywords of `source`; the shader and queue stay.
    void CopyPropertiesFromMaterial(const Material& source);
    int passCount() const;

    // Set values only (no defaults), for lookups that layer blocks over materials.
    const detail::PropertyTable& values() const { return table; }

private:
    std::shared_ptr<Shader> shaderValue;
    int renderQueueValue = -1;
    detail::PropertyTable table;
    std::set<std::string, std::less<>> keywords;
    LiveCount<Material> live;
};

}  // namespace Engine
