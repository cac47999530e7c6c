/*
 * Builds tweens that write colours, alphas and floats into materials and sprite renderers. A call
 * first turns its raw pointer into a handle through TweenTarget(), and gives up with an empty
 * tween if that handle is null. Otherwise it hands the manager a getter for the start value and a
 * setter for the steps, and Targeted() ties the new tween to the same handle. The lambdas run
 * after the call has returned, so they capture by value.
 */
#include "engine/tween/RenderTweens.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenTarget.h"

namespace Engine {
Tweener DOColor(Material* material, Color endValue, float duration) {
    Handle<Material> m = TweenTarget(material, "DOColor", "material");
    if (!m) {
        return {};
    }
    // Capturing the handle rather than the raw pointer lets the lambdas notice a material
    // destroyed while the tween is still running.
    return Targeted(TweenManager::Instance().To([m] { return m->color(); }, [m](Color c) { m->SetColor(c); },
                                                endValue, duration),
                    m);
}

Tweener DOColor(Material* material, Color endValue, std::string property, float duration) {
    Handle<Material> m = TweenTarget(material, "DOColor", "material");
    if (!m) {
        return {};
    }
    // The property name is copied into both lambdas, since the parameter is gone by the time later
    // steps use it.
    return Targeted(
        TweenManager::Instance().To([m, property] { return m->GetColor(property); },
                                    [m, property](Color c) { m->SetColor(property, c); }, endValue, duration),
        m);
}

Tweener DOFade(Material* material, float endValue, float duration) {
    Handle<Material> m = TweenTarget(material, "DOFade", "material");
    if (!m) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([m] { return m->color().a; },
                                                [m](float a) {
                                                    // Reads the colour afresh at each step, so a change
                                                    // of red, green or blue made elsewhere during the
                                                    // fade survives. From (1, 0, 0, 1) and a = 0.25 the
                                                    // material gets (1, 0, 0, 0.25).
                                                    Color c = m->color();
                                                    c.a = a;
                                                    m->SetColor(c);
                                                },
                                                endValue, duration),
                    m);
}

Tweener DOFade(Material* material, float endValue, std::string property, float duration) {
    Handle<Material> m = TweenTarget(material, "DOFade", "material");
    if (!m) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([m, property] { return m->GetColor(property).a; },
                                                [m, property](float a) {
                                                    // The read and the write must name the same
                                                    // property, or the red, green and blue of another
                                                    // one would be copied in.
                                                    Color c = m->GetColor(property);
                                                    c.a = a;
                                                    m->SetColor(property, c);
                                                },
                                                endValue, duration),
                    m);
}

Tweener DOFloat(Material* material, float endValue, std::string property, float duration) {
    Handle<Material> m = TweenTarget(material, "DOFloat", "material");
    if (!m) {
        return {};
    }
    return Targeted(
        TweenManager::Instance().To([m, property] { return m->GetFloat(property); },
                                    [m, property](float v) { m->SetFloat(property, v); }, endValue, duration),
        m);
}

Tweener DOColor(SpriteRenderer* renderer, Color endValue, float duration) {
    Handle<SpriteRenderer> r = TweenTarget(renderer, "DOColor", "sprite renderer");
    if (!r) {
        return {};
    }
    return Targeted(TweenManager::Instance().To([r] { return r->color; }, [r](Color c) { r->color = c; },
                                                endValue, duration),
                    r);
}

Tweener DOFade(SpriteRenderer* renderer, float endValue, float duration) {
    Handle<SpriteRenderer> r = TweenTarget(renderer, "DOFade", "sprite renderer");
    if (!r) {
        return {};
    }
    // The renderer's color is a plain member, so its a is written in place, without the copy and
    // write back that materials need.
    return Targeted(TweenManager::Instance().To([r] { return r->color.a; }, [r](float a) { r->color.a = a; },
                                                endValue, duration),
                    r);
}

}  // namespace Engine
