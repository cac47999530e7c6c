#pragma once

#include <string>

#include "engine/base/Color.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class Material;
class SpriteRenderer;

// Colour and alpha tweens of materials and sprite renderers. Each sets the material or renderer as the
// tween's target (destroying it kills the tween at its next step) and reads the start value when the
// tween first runs. A fade changes only the alpha. A null target gives an empty tween and an error
// line. Lives in its own library (engine_tween_render), so the tween core stands on the scene alone.
Tweener DOColor(Material* material, Color endValue, float duration);
Tweener DOColor(Material* material, Color endValue, std::string property, float duration);
Tweener DOFade(Material* material, float endValue, float duration);
Tweener DOFade(Material* material, float endValue, std::string property, float duration);
Tweener DOFloat(Material* material, float endValue, std::string property, float duration);

Tweener DOColor(SpriteRenderer* renderer, Color endValue, float duration);
Tweener DOFade(SpriteRenderer* renderer, float endValue, float duration);

}  // namespace Engine
