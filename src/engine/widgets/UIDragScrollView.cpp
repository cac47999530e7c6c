/*
 * Relays press, drag and wheel events to a scroll view, as long as this component is active and
 * enabled.
 */
#include "engine/widgets/UIDragScrollView.h"

#include "engine/widgets/UIScrollView.h"

namespace Engine {

// A view that was found is cached in the public handle; while the handle gives null, each event
// searches again.
UIScrollView* UIDragScrollView::Target() {
    if (UIScrollView* view = scrollView.Get()) {
        return view;
    }
    UIScrollView* found = UIScrollView::Find(gameObject());
    scrollView = Handle<UIScrollView>(found);
    return found;
}

void UIDragScrollView::OnPress(bool isPressed) {
    if (UIScrollView* view = Target(); view != nullptr && isActiveAndEnabled()) {
        view->Press(isPressed);
    }
}

void UIDragScrollView::OnDrag(Vector2) {
    if (UIScrollView* view = Target(); view != nullptr && isActiveAndEnabled()) {
        view->Drag();
    }
}

void UIDragScrollView::OnScroll(float delta) {
    if (UIScrollView* view = Target(); view != nullptr && isActiveAndEnabled()) {
        view->Scroll(delta);
    }
}

}  // namespace Engine
