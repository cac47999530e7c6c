/*
 * Builds tweens that drive one value of a widget or panel through a getter and setter handed to
 * the tween manager. In each function TweenTarget turns the raw pointer into a handle, and
 * Targeted ties the new tween to that same handle. The lambdas capture the handle by value, so
 * they keep no raw pointer between steps.
 */
#include "engine/widgets/WidgetTweens.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTarget.h"
#include "engine/widgets/UIBasicSprite.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
// On a UIWidget the setter ends in SetColor, so each step that changes alpha also marks the
// widgets below it.
Tweener DOFade(UIRect* rect, float endValue, float duration) {
    Handle<UIRect> r = TweenTarget(rect, "DOFade", "UI rectangle");
    if (!r) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([r] { return r->alpha(); }, [r](float a) { r->SetAlpha(a); }, endValue,
                                                duration),
                    r);
}

// The setter writes the whole colour, alpha included, so this and DOFade running on one widget
// overwrite each other's alpha.
Tweener DOColor(UIWidget* widget, Color endValue, float duration) {
    Handle<UIWidget> w = TweenTarget(widget, "DOColor", "widget");
    if (!w) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([w] { return w->color(); }, [w](Color c) { w->SetColor(c); }, endValue,
                                                duration),
                    w);
}

Tweener DOPanelClipOffset(UIPanel* panel, Vector2 endValue, float duration) {
    Handle<UIPanel> p = TweenTarget(panel, "DOPanelClipOffset", "panel");
    if (!p) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([p] { return p->clipOffset(); },
                                                [p](Vector2 v) { p->SetClipOffset(v); }, endValue, duration),
                    p);
}

Tweener DOFillAmount(UIBasicSprite* sprite, float endValue, float duration) {
    Handle<UIBasicSprite> s = TweenTarget(sprite, "DOFillAmount", "sprite");
    if (!s) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([s] { return s->fillAmount(); },
                                                [s](float v) { s->SetFillAmount(v); }, endValue, duration),
                    s);
}

}  // namespace Engine
