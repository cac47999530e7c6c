#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/render/Rasterizer.h"

namespace Engine {

class Camera;
class Material;
class MaterialPropertyBlock;
class RenderTexture;
class Texture;

// What a renderer draws through while a camera renders: world geometry in, pixels out. Lives for
// one camera render.
class RenderContext {
public:
    RenderContext(RenderTexture& target, RectInt viewport, const Matrix4x4& worldToPixel, const Camera* camera);

    RenderTexture& target;
    RectInt viewport;
    Matrix4x4 worldToPixel;
    const Camera* camera;

    // Every pass of the material's shader over the triangles. Missing UVs read (0, 0); missing
    // colours read `color`. A non-null mainTexture replaces _MainTex (a sprite's texture). A
    // non-null clip (target pixels) narrows the viewport, as a panel's rectangle clipping does.
    // Secondary colours reach fragment programs; missing ones read clear.
    void DrawGeometry(const Matrix4x4& localToWorld, std::span<const Vector3> positions,
                      std::span<const Vector2> uvs, std::span<const Color> colors, Color color,
                      std::span<const std::uint32_t> indices, const Material& material,
                      const MaterialPropertyBlock* block, const Texture* mainTexture = nullptr,
                      const RectInt* clip = nullptr, std::span<const Color> secondaryColors = {});

private:
    std::vector<RasterVertex> scratch;
};

}  // namespace Engine
