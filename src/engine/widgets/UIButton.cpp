/*
 * Drives a button's colour and click list from pointer events and its enabled state. The event
 * handlers check isEnabled and then go through SetState, which picks the colour for the state and
 * sets it at once or starts a tween. The target's own colour must be captured before the first
 * tint, so the lifecycle methods and SetState call CaptureDefault early. One static pointer,
 * shared by all buttons, marks the one whose click list is running.
 */
#include "engine/widgets/UIButton.h"

#include "engine/scene/GameObject.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIWidget.h"
#include "engine/widgets/WidgetTweens.h"

namespace Engine {
namespace {

UIButton*& Current() {
    static UIButton* button = nullptr;
    return button;
}

}  // namespace

// State, captured default colour and running tween are left at their initial values, so the copy
// captures the colour from its own target.
UIButton::UIButton(const UIButton& other)
    : Cloneable(other),
      tweenTarget(other.tweenTarget),
      hover(other.hover),
      pressed(other.pressed),
      disabledColor(other.disabledColor),
      duration(other.duration),
      enabledByButton(other.enabledByButton) {}

UIButton* UIButton::current() {
    return Current();
}

UIWidget* UIButton::target() const {
    if (UIWidget* w = tweenTarget.Get()) {
        return w;
    }
    return gameObject() != nullptr ? gameObject()->GetComponent<UIWidget>() : nullptr;
}

// Captures once. Until a target is found it stays unknown, and a later call tries again.
void UIButton::CaptureDefault() {
    if (!defaultKnown) {
        if (UIWidget* w = target()) {
            defaultColorValue = w->color();
            defaultKnown = true;
        }
    }
}

Color UIButton::defaultColor() {
    CaptureDefault();
    return defaultColorValue;
}

void UIButton::SetDefaultColor(Color value) {
    defaultColorValue = value;
    defaultKnown = true;
}

// A collider on the object decides over enabledByButton, so switching the collider directly also
// switches the button; the flag counts only without one.
bool UIButton::isEnabled() const {
    if (!enabled()) {
        return false;
    }
    const BoxCollider* box = gameObject() != nullptr ? gameObject()->GetComponent<BoxCollider>() : nullptr;
    return box != nullptr ? box->enabled : enabledByButton;
}

void UIButton::SetIsEnabled(bool value) {
    enabledByButton = value;
    if (BoxCollider* box = gameObject() != nullptr ? gameObject()->GetComponent<BoxCollider>() : nullptr) {
        box->enabled = value;
    }
    SetState(value ? State::Normal : State::Disabled, false);
}

void UIButton::SetState(State value, bool instant) {
    CaptureDefault();
    stateValue = value;
    UIWidget* w = target();
    if (w == nullptr) {
        return;
    }
    Color c = defaultColorValue;
    switch (value) {
        case State::Hover:
            c = hover;
            break;
        case State::Pressed:
            c = pressed;
            break;
        case State::Disabled:
            c = disabledColor;
            break;
        case State::Normal:
            break;
    }
    // Ends the previous tween first, or it would go on writing its colour over the new one.
    tint.Kill();
    if (instant || duration <= 0.0f) {
        w->SetColor(c);
    } else {
        tint = DOColor(w, c, duration);
    }
}

void UIButton::OnHover(bool isOver) {
    if (isEnabled()) {
        SetState(isOver ? State::Hover : State::Normal, false);
    }
}

void UIButton::OnPress(bool isPressed) {
    if (isEnabled()) {
        SetState(isPressed ? State::Pressed : State::Normal, false);
    }
}

void UIButton::OnDragOver(GameObject*) {
    if (isEnabled()) {
        SetState(State::Pressed, false);
    }
}

void UIButton::OnDragOut(GameObject*) {
    if (isEnabled()) {
        SetState(State::Normal, false);
    }
}

void UIButton::OnClick() {
    // Drops a click that arrives while any button's list is running, including a nested click on
    // this one.
    if (Current() != nullptr || !isEnabled()) {
        return;
    }
    Current() = this;
    EventDelegate::Execute(onClick);
    Current() = nullptr;
}

void UIButton::Start() {
    CaptureDefault();
    if (!isEnabled()) {
        SetState(State::Disabled, true);
    }
}

void UIButton::OnEnable() {
    CaptureDefault();
    // Instant, so a button that appears does not fade in from an old tint.
    SetState(isEnabled() ? State::Normal : State::Disabled, true);
}

void UIButton::OnDisable() {
    tint.Kill();
    // Without a captured colour the stored value is just the initial white, which must not be
    // painted on the target.
    if (defaultKnown) {
        if (UIWidget* w = target()) {
            w->SetColor(defaultColorValue);
        }
    }
    stateValue = State::Normal;
}

void UIButton::OnDestroy() {
    // Stops the tween with the button, as the target may be a widget on another object that lives
    // on.
    tint.Kill();
}

}  // namespace Engine
