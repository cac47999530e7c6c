#pragma once

#include <memory>

#include "engine/base/Color.h"
#include "engine/render/Renderer.h"

namespace Engine {

class Sprite;

// Draws a sprite tinted by `color`, optionally mirrored about its pivot. Without a material of
// its own it draws with the shared "Sprites/Default" one.
class SpriteRenderer : public Cloneable<SpriteRenderer, Renderer> {
public:
    SpriteRenderer() = default;
    SpriteRenderer(const SpriteRenderer& other) = default;

    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    static std::shared_ptr<Material> defaultMaterial();

    Bounds bounds() const override;
    const Material* SortingMaterial() const override;
    void Render(RenderContext& context) override;
};

}  // namespace Engine
