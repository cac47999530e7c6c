/*
 * Hands a sprite to the render context as one textured, tinted quad and reports world bounds for
 * it. Render takes corners and texture coordinates from the sprite, the matrix from the transform
 * and the material from SortingMaterial, which falls back to one shared default.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/detail/WorldBounds.h"
#include "engine/scene/Transform.h"

namespace Engine {

std::shared_ptr<Material> SpriteRenderer::defaultMaterial() {
    static const std::shared_ptr<Material> material = [] {
        auto m = MakeObject<Material>(Shader::Find("Sprites/Default"));
        m->name = "Sprites-Default";
        return m;
    }();
    return material;
}

Bounds SpriteRenderer::bounds() const {
    if (sprite == nullptr) {
        return Renderer::bounds();
    }
    const Rect r = sprite->bounds();
    Bounds local({r.center().x, r.center().y, 0}, {r.width, r.height, 0});
    return detail::WorldBounds(local, transform()->localToWorldMatrix());
}

const Material* SpriteRenderer::SortingMaterial() const {
    const Material* own = Renderer::SortingMaterial();
    // The raw pointer outlives the temporary shared_ptr because the static in defaultMaterial
    // keeps its own reference.
    return own != nullptr ? own : defaultMaterial().get();
}

void SpriteRenderer::Render(RenderContext& context) {
    if (sprite == nullptr || sprite->texture() == nullptr) {
        return;
    }
    const std::array<Vector2, 4> corners = sprite->vertices();
    const std::array<Vector2, 4> uvs = sprite->uv();
    // Flipping negates corners about the local origin while the uvs stay put, so the image
    // mirrors: corners spanning x from -1 to 3 become 3 to -3 + 2 * 0 at the pivot side, that is 1
    // to -3.
    const Vector3 positions[4] = {
        {flipX ? -corners[0].x : corners[0].x, flipY ? -corners[0].y : corners[0].y, 0},
        {flipX ? -corners[1].x : corners[1].x, flipY ? -corners[1].y : corners[1].y, 0},
        {flipX ? -corners[2].x : corners[2].x, flipY ? -corners[2].y : corners[2].y, 0},
        {flipX ? -corners[3].x : corners[3].x, flipY ? -corners[3].y : corners[3].y, 0}};
    // Both triangles share the diagonal from corner 0 to corner 2, so the corners must run in
    // order around the quad.
    static constexpr std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    const Material* material = SortingMaterial();
    context.DrawGeometry(transform()->localToWorldMatrix(), positions, uvs, {}, color, indices, *material,
                         propertyBlock(), sprite->texture().get());
}

}  // namespace Engine
