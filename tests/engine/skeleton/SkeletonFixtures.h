#pragma once

#include <memory>
#include <string>

#include "engine/base/Color.h"

namespace Engine {
class AtlasAsset;
class Camera;
class RenderTexture;
class SkeletonComponent;
class SkeletonDataAsset;
class Texture2D;
}  // namespace Engine

namespace SkeletonFixtures {

// A 64 x 32 page: "body" (32 x 32, red with a white top row), "arm" (16 x 8, green, packed
// rotated) and "glow" (8 x 8, blue).
extern const char* const atlasText;
std::shared_ptr<Engine::Texture2D> PageTexture();
std::shared_ptr<Engine::AtlasAsset> Atlas();

// root -> body (region "body", 32 x 32 px) -> arm (region "arm" at the body's right edge, 64 px
// long), plus a "glow" slot drawn additively and a "shield" mesh; animations "idle" (arm rotates
// 0 -> 90 -> 0 over 1 s), "walk" (body moves 100 px right over 1 s, event "step" at 0.5 s),
// "blink" (glow hidden at 0.25 s). Pixels to units 1:1 unless scaled by the asset.
std::string SkeletonJson(const std::string& version = "3.8.99");
std::shared_ptr<Engine::SkeletonDataAsset> DataAsset(float scale = 1.0f);

// The scene skeleton pictures are taken of: the screen and a target of width x height, a camera
// (orthographic size 2) drawing into it over a dark background, and the skeleton above at 1/16
// scale on "Hero" at (-2, 0), not yet initialised.
struct HeroScene {
    std::shared_ptr<Engine::RenderTexture> target;
    Engine::Camera* camera = nullptr;
    Engine::SkeletonComponent* component = nullptr;
};
HeroScene MakeHeroScene(int width, int height);

}  // namespace SkeletonFixtures
