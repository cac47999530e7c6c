#pragma once

#include "engine/base/Vector2.h"

namespace Engine {

class GameObject;

// What a component on a touched object can hear from the UI camera. Components derive from it
// beside their component base; the camera calls every enabled one on the object, in component
// order. All calls happen in the frame's input step, on the main thread.
class UIEventReceiver {
public:
    virtual ~UIEventReceiver() = default;

    virtual void OnHover(bool isOver) { (void)isOver; }
    virtual void OnPress(bool isPressed) { (void)isPressed; }
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}
    virtual void OnSelect(bool selected) { (void)selected; }
    virtual void OnDragStart() {}
    virtual void OnDrag(Vector2 delta) { (void)delta; }
    virtual void OnDragOver(GameObject* dragged) { (void)dragged; }
    virtual void OnDragOut(GameObject* dragged) { (void)dragged; }
    virtual void OnDragEnd() {}
    virtual void OnDrop(GameObject* dropped) { (void)dropped; }
    virtual void OnScroll(float delta) { (void)delta; }
};

}  // namespace Engine
