/*
 * Passes each UI event on an object to a callback slot, giving the listener's own object first and
 * then the event's value. Callers set the slots they need on the listener that Get finds or adds,
 * and an empty slot does nothing.
 */
#include "engine/widgets/UIEventListener.h"

#include "engine/scene/GameObject.h"

namespace Engine {
namespace {

// A copy first: the callback may replace itself.
template <class F, class... Args>
void Call(const F& slot, Args... args) {
    if (slot) {
        // Assigning to a std::function destroys the callable it holds, captures included, so
        // running the slot directly could pull them away in mid-call.
        F copy = slot;
        copy(args...);
    }
}

}  // namespace

UIEventListener* UIEventListener::Get(GameObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    // Repeated calls share one listener, so assigning a slot again replaces the earlier callback.
    if (auto* existing = object->GetComponent<UIEventListener>()) {
        return existing;
    }
    return object->AddComponent<UIEventListener>();
}

void UIEventListener::OnClick() { Call(onClick, gameObject()); }
void UIEventListener::OnDoubleClick() { Call(onDoubleClick, gameObject()); }
void UIEventListener::OnHover(bool isOver) { Call(onHover, gameObject(), isOver); }
void UIEventListener::OnPress(bool isPressed) { Call(onPress, gameObject(), isPressed); }
void UIEventListener::OnSelect(bool selected) { Call(onSelect, gameObject(), selected); }
void UIEventListener::OnScroll(float delta) { Call(onScroll, gameObject(), delta); }
void UIEventListener::OnDragStart() { Call(onDragStart, gameObject()); }
void UIEventListener::OnDrag(Vector2 delta) { Call(onDrag, gameObject(), delta); }
void UIEventListener::OnDragOver(GameObject* dragged) { Call(onDragOver, gameObject(), dragged); }
void UIEventListener::OnDragOut(GameObject* dragged) { Call(onDragOut, gameObject(), dragged); }
void UIEventListener::OnDragEnd() { Call(onDragEnd, gameObject()); }
void UIEventListener::OnDrop(GameObject* dropped) { Call(onDrop, gameObject(), dropped); }

}  // namespace Engine
