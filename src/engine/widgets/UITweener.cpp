/*
 * Moves a value from one end to the other over time and writes it to a transform, rect or widget.
 * Update advances a linear factor between 0 and 1, Sample eases it, and the subclass's OnUpdate
 * blends from and to and applies the result. The static Begin functions reuse the object's tween
 * or add one, take the present value as the start, and hand over to BeginOn. Both ends must be set
 * before that call, because a zero duration applies the target at once.
 */
#include "engine/widgets/UITweener.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIRect.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
namespace {

// The tween whose onFinished is being run, or nullptr outside such a call.
UITweener*& Current() {
    static UITweener* tweener = nullptr;
    return tweener;
}

// Four parabolas that meet at height 1. At t = 1 the last gives 7.5625 * 0.04545² + 0.984375 = 1,
// so the curve ends exactly on target.
float BounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float Eased(UITweener::Method method, float f) {
    switch (method) {
        case UITweener::Method::EaseIn:
            return 1.0f - std::sin(0.5f * Mathf::PI * (1.0f - f));
        case UITweener::Method::EaseOut:
            return std::sin(0.5f * Mathf::PI * f);
        case UITweener::Method::EaseInOut:
            // Slow at both ends: 0.25 becomes about 0.09, while 0.5 stays 0.5.
            return f - std::sin(2.0f * Mathf::PI * f) / (2.0f * Mathf::PI);
        case UITweener::Method::BounceIn:
            return 1.0f - BounceOut(1.0f - f);
        case UITweener::Method::BounceOut:
            return BounceOut(f);
        case UITweener::Method::Linear:
            break;
    }
    return f;
}

template <class T>
T* BeginOn(GameObject* object, float duration) {
    if (object == nullptr) {
        return nullptr;
    }
    T* tween = object->GetComponent<T>();
    if (tween == nullptr) {
        tween = object->AddComponent<T>();
    }
    tween->style = UITweener::Style::Once;
    tween->duration = duration;
    tween->delay = 0.0f;
    tween->ResetToBeginning();
    tween->SetEnabled(true);
    // Applies the target immediately, without waiting for an Update; onFinished is not run on this
    // path.
    if (duration <= 0.0f) {
        tween->Sample(1.0f, true);
        tween->SetEnabled(false);
    }
    return tween;
}

}  // namespace

// Copies settings only. Progress and the onFinished callbacks are not taken over, so a clone does
// not notify the original's listeners.
UITweener::UITweener(const UITweener& other)
    : Behaviour(other),
      method(other.method),
      style(other.style),
      delay(other.delay),
      duration(other.duration),
      ignoreTimeScale(other.ignoreTimeScale),
      tweenGroup(other.tweenGroup) {}

UITweener* UITweener::current() {
    return Current();
}

void UITweener::OnEnable() {
    // Makes the next Update measure the delay again from that moment.
    started = false;
}

// Keeps the current factor, so playing backwards after a finished forward run starts from 1.
void UITweener::Play(bool forward) {
    amountSign = forward ? 1.0f : -1.0f;
    SetEnabled(true);
    Update();
}

void UITweener::ResetToBeginning() {
    started = false;
    factor = amountSign < 0 ? 1.0f : 0.0f;
}

void UITweener::Sample(float f, bool isFinished) {
    // NaN is tested separately because clamp would let it through.
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    OnUpdate(Eased(method, f), isFinished);
}

void UITweener::Update() {
    const float delta = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float now = ignoreTimeScale ? Time::unscaledTime() : Time::time();
    if (!started) {
        started = true;
        // The first Update only fixes the start time; movement begins with a later one, once the
        // delay has passed.
        startTime = now + delay;
        return;
    }
    if (now < startTime) {
        return;
    }
    // A zero or broken duration finishes at once instead of dividing by zero.
    const float perSecond = duration > 0.0f && std::isfinite(duration) ? 1.0f / duration : 1e6f;
    // With duration 0.5 and a frame of 0.1 seconds the factor moves by 0.2.
    factor += perSecond * delta * amountSign;
    if (style == Style::Loop) {
        if (factor > 1.0f) {
            factor -= std::floor(factor);
        }
    } else if (style == Style::PingPong) {
        if (factor > 1.0f) {
            // Reflects the overshoot: 1.25 becomes 0.75 and the direction turns round.
            factor = 1.0f - (factor - std::floor(factor));
            amountSign = -amountSign;
        } else if (factor < 0.0f) {
            factor = -factor;
            factor -= std::floor(factor);
            amountSign = -amountSign;
        }
    }
    // Finishing needs the factor to pass an end; landing exactly on 1 samples normally and
    // finishes on the next moving Update.
    if (style == Style::Once && (factor > 1.0f || factor < 0.0f)) {
        factor = std::clamp(factor, 0.0f, 1.0f);
        Sample(factor, true);
        // Switched off before the callbacks, so one that restarts this tween is not undone
        // afterwards.
        SetEnabled(false);
        // Saved and restored, so a tween finishing inside another's callback leaves the outer one
        // current.
        UITweener* before = Current();
        Current() = this;
        EventDelegate::Execute(onFinished);
        Current() = before;
        return;
    }
    Sample(factor, false);
}

Vector3 TweenPosition::value() const {
    return worldSpace ? transform()->position() : transform()->localPosition();
}

void TweenPosition::SetValue(Vector3 v) {
    if (worldSpace) {
        transform()->SetPosition(v);
    } else {
        transform()->SetLocalPosition(v);
    }
}

void TweenPosition::OnUpdate(float f, bool) {
    SetValue(Vector3::LerpUnclamped(from, to, f));
}

TweenPosition* TweenPosition::Begin(GameObject* object, float duration, Vector3 position, bool worldSpace) {
    auto* tween = object != nullptr ? object->GetComponent<TweenPosition>() : nullptr;
    const Vector3 start = object == nullptr ? Vector3{}
                          : worldSpace       ? object->transform()->position()
                                             : object->transform()->localPosition();
    if (tween == nullptr && object != nullptr) {
        tween = object->AddComponent<TweenPosition>();
    }
    if (tween == nullptr) {
        return nullptr;
    }
    // Set before BeginOn, since a zero duration writes the position at once and needs the right
    // space.
    tween->worldSpace = worldSpace;
    tween->from = start;
    tween->to = position;
    return BeginOn<TweenPosition>(object, duration);
}

Vector3 TweenScale::value() const {
    return transform()->localScale();
}

void TweenScale::SetValue(Vector3 v) {
    transform()->SetLocalScale(v);
}

void TweenScale::OnUpdate(float f, bool) {
    SetValue(Vector3::LerpUnclamped(from, to, f));
}

TweenScale* TweenScale::Begin(GameObject* object, float duration, Vector3 scale) {
    if (object == nullptr) {
        return nullptr;
    }
    auto* tween = object->GetComponent<TweenScale>();
    if (tween == nullptr) {
        tween = object->AddComponent<TweenScale>();
    }
    tween->from = object->transform()->localScale();
    tween->to = scale;
    return BeginOn<TweenScale>(object, duration);
}

float TweenAlpha::value() const {
    const UIRect* rect = gameObject()->GetComponent<UIRect>();
    // Without a UIRect the tween reads 1 and its writes do nothing.
    return rect != nullptr ? rect->alpha() : 1.0f;
}

void TweenAlpha::SetValue(float v) {
    if (UIRect* rect = gameObject()->GetComponent<UIRect>()) {
        rect->SetAlpha(v);
    }
}

void TweenAlpha::OnUpdate(float f, bool) {
    SetValue(from + (to - from) * f);
}

TweenAlpha* TweenAlpha::Begin(GameObject* object, float duration, float alpha, float delay) {
    if (object == nullptr) {
        return nullptr;
    }
    auto* tween = object->GetComponent<TweenAlpha>();
    if (tween == nullptr) {
        tween = object->AddComponent<TweenAlpha>();
    }
    tween->from = tween->value();
    tween->to = alpha;
    TweenAlpha* started = BeginOn<TweenAlpha>(object, duration);
    // Set after BeginOn, which resets the delay to zero; the first Update then reads it.
    started->delay = delay;
    return started;
}

Color TweenColor::value() const {
    const UIWidget* w = gameObject()->GetComponent<UIWidget>();
    return w != nullptr ? w->color() : Color::white();
}

void TweenColor::SetValue(Color v) {
    if (UIWidget* w = gameObject()->GetComponent<UIWidget>()) {
        w->SetColor(v);
    }
}

void TweenColor::OnUpdate(float f, bool) {
    SetValue(Color::LerpUnclamped(from, to, f));
}

TweenColor* TweenColor::Begin(GameObject* object, float duration, Color color) {
    if (object == nullptr) {
        return nullptr;
    }
    auto* tween = object->GetComponent<TweenColor>();
    if (tween == nullptr) {
        tween = object->AddComponent<TweenColor>();
    }
    // Starts from the colour shown now, or white when the object has no widget.
    tween->from = tween->value();
    tween->to = color;
    return BeginOn<TweenColor>(object, duration);
}

}  // namespace Engine
