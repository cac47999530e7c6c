#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/base/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
class GameObject;
class Material;
class RenderTexture;
class Shader;
class Sprite;
class Texture;
class Transform;
class UITexture;
}  // namespace Engine

// A dim layer with holes: `renderCamera` draws the hole shapes below `containerTransform` (layer
// "Mask") into a texture at 1/downsampling of the screen, and `uiTexture` stretches it over the
// screen. The texture is redrawn only in a frame after a hole was added, removed or moved. The
// camera, the materials, the container and the widget come with the template. Main thread only.
class MaskTexture : public ::Engine::Cloneable<MaskTexture, ::Engine::Behaviour> {
public:
    // The layer the holes live on and the render camera culls to.
    static constexpr int maskLayer = 8;

    MaskTexture() = default;
    // Holes and the texture belong to the original.
    MaskTexture(const MaskTexture& other);

    ::Engine::Handle<::Engine::Camera> renderCamera;
    std::shared_ptr<::Engine::Material> holeMaterial;
    std::shared_ptr<::Engine::Material> spriteHoleMaterial;
    ::Engine::Handle<::Engine::Transform> containerTransform;
    ::Engine::Handle<::Engine::UITexture> uiTexture;
    std::shared_ptr<::Engine::RenderTexture> renderTexture;
    int width = 720;
    int height = 1280;
    std::map<std::string, ::Engine::Handle<::Engine::GameObject>, std::less<>> name2hole;

    int Downsampling() const { return downsampling; }
    // Takes effect when the texture is made (before the component wakes); never below 1.
    void SetDownsampling(int value) { downsampling = value < 1 ? 1 : value; }
    float Opacity() const;
    void SetOpacity(float value);
    bool SwallowTouches() const;
    void SetSwallowTouches(bool value);

    std::shared_ptr<::Engine::Texture> GetTexture();
    ::Engine::GameObject* CreateSpriteHole(std::shared_ptr<::Engine::Sprite> sprite, ::Engine::Vector2 scale,
                                           float eulerAngle, const std::string& name);
    ::Engine::GameObject* CreateCircleHole(int radiusPixel, ::Engine::Vector2 scale, const std::string& name);
    ::Engine::GameObject* CreateRectHole(::Engine::Vector2 sizeInPixel, const std::string& name);
    ::Engine::GameObject* GetHoleByName(const std::string& name) const;
    void RemoveHoleByName(const std::string& name);
    void RemoveAllHoles();

    // The per-frame step: renders once when the container or a hole moved. Update runs it.
    void Refresh();

    void RemapReferences(const ::Engine::InstantiateMap& map) override;

    // The erasing shaders the hole materials use: "Hidden/Mask/Hole" clears the dim layer under
    // the shape, "Hidden/Mask/Sprite Hole" by the sprite's alpha. Both draw either winding.
    static const std::shared_ptr<::Engine::Shader>& HoleShader();
    static const std::shared_ptr<::Engine::Shader>& SpriteHoleShader();

protected:
    void Awake() override;
    void Update() override { Refresh(); }
    void OnDestroy() override;

private:
    ::Engine::GameObject* NewHole(const std::string& name);
    void Record(const std::string& name, ::Engine::GameObject* hole);
    void MarkChanged();

    int downsampling = 2;
};
