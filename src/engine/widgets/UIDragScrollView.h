#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/widgets/UIEventReceiver.h"

namespace Engine {

class UIScrollView;

// On the touchable items of a scroll view: passes their press, drag and wheel to the scroll view
// (the one set, else the nearest above).
class UIDragScrollView : public Cloneable<UIDragScrollView, Behaviour>, public UIEventReceiver {
public:
    UIDragScrollView() = default;
    UIDragScrollView(const UIDragScrollView& other) : Cloneable(other), scrollView(other.scrollView) {}

    Handle<UIScrollView> scrollView;

    void OnPress(bool isPressed) override;
    void OnDrag(Vector2 delta) override;
    void OnScroll(float delta) override;

private:
    UIScrollView* Target();
};

}  // namespace Engine
