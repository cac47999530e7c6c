#pragma once

#include <memory>
#include <string_view>

#include "engine/base/Color.h"
#include "engine/base/Vector4.h"
#include "engine/render/detail/PropertyTable.h"

namespace Engine {

class Texture;

// Per-renderer property overrides that leave the shared material alone. Values here win over
// the material's. A value type: renderers keep a copy.
class MaterialPropertyBlock {
public:
    void SetFloat(int id, float value) { table.floats.Set(id, value); }
    void SetFloat(std::string_view name, float value);
    void SetColor(int id, Color value) { table.colors.Set(id, value); }
    void SetColor(std::string_view name, Color value);
    void SetVector(int id, Vector4 value) { table.vectors.Set(id, value); }
    void SetVector(std::string_view name, Vector4 value);
    void SetTexture(int id, std::shared_ptr<Texture> value) { table.textures.Set(id, std::move(value)); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> value);

    // 0 / clear / zero / nullptr when not set.
    float GetFloat(int id) const;
    Color GetColor(int id) const;
    Vector4 GetVector(int id) const;
    std::shared_ptr<Texture> GetTexture(int id) const;

    const float* FindFloat(int id) const { return table.floats.Get(id); }
    const Color* FindColor(int id) const { return table.colors.Get(id); }
    const Vector4* FindVector(int id) const { return table.vectors.Get(id); }
    const std::shared_ptr<Texture>* FindTexture(int id) const { return table.textures.Get(id); }

    bool isEmpty() const { return table.empty(); }
    void Clear() { table.Clear(); }

private:
    detail::PropertyTable table;
};

}  // namespace Engine
