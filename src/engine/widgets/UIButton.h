#pragma once

#include <vector>

#include "engine/base/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/tween/Tweener.h"
#include "engine/widgets/EventDelegate.h"
#include "engine/widgets/UIEventReceiver.h"

namespace Engine {

class UIWidget;

// A clickable widget: tints its target widget (its own by default) for hover, press and the
// disabled state, and runs its onClick list on a click. isEnabled switches the collider on the
// object, so a disabled button takes no touches. The handlers are virtual so that game buttons
// extend them. Owned by its scene object; main thread only.
class UIButton : public Cloneable<UIButton, Behaviour>, public UIEventReceiver {
public:
    enum class State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    UIButton() = default;
    // The click list is not copied: its entries capture their owners.
    UIButton(const UIButton& other);

    // The widget tinted; nullptr: the widget on this object.
    Handle<UIWidget> tweenTarget;
    Color hover{225 / 255.0f, 200 / 255.0f, 150 / 255.0f, 1.0f};
    Color pressed{183 / 255.0f, 163 / 255.0f, 123 / 255.0f, 1.0f};
    Color disabledColor{0.5f, 0.5f, 0.5f, 1.0f};
    // Seconds a tint takes.
    float duration = 0.2f;
    std::vector<EventDelegate> onClick;

    bool isEnabled() const;
    void SetIsEnabled(bool value);
    State state() const { return stateValue; }
    void SetState(State value, bool instant);
    // The colour the target had when the button started.
    Color defaultColor();
    void SetDefaultColor(Color value);

    // The button running its onClick list, else nullptr.
    static UIButton* current();

    void OnHover(bool isOver) override;
    void OnPress(bool isPressed) override;
    void OnClick() override;
    void OnDragOver(GameObject* dragged) override;
    void OnDragOut(GameObject* dragged) override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    UIWidget* target() const;
    void CaptureDefault();

    State stateValue = State::Normal;
    Color defaultColorValue = Color::white();
    bool defaultKnown = false;
    bool enabledByButton = true;
    Tweener tint;
};

}  // namespace Engine
