#pragma once

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class UIBasicSprite;
class UIPanel;
class UIRect;
class UIWidget;

// Tweens of the toolkit's values through the tweening library. Each sets its widget or panel as
// the tween's target (destroying it kills the tween at its next step) and reads the start value
// when the tween first runs. A null target gives an empty tween and an error line.
Tweener DOFade(UIRect* rect, float endValue, float duration);
Tweener DOColor(UIWidget* widget, Color endValue, float duration);
Tweener DOPanelClipOffset(UIPanel* panel, Vector2 endValue, float duration);
Tweener DOFillAmount(UIBasicSprite* sprite, float endValue, float duration);

}  // namespace Engine
