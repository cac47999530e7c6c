#pragma once

#include <functional>
#include <string>

#include "engine/base/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/widgets/UIEventReceiver.h"

namespace Engine {

// Callbacks for the UI camera's events on one object, for scripts and code that would rather not
// derive a component. Each callback gets the object (and the event's value); unset ones are
// skipped. Get adds one to an object that has none.
class UIEventListener : public Cloneable<UIEventListener, Behaviour>, public UIEventReceiver {
public:
    using VoidDelegate = std::function<void(GameObject*)>;
    using BoolDelegate = std::function<void(GameObject*, bool)>;
    using FloatDelegate = std::function<void(GameObject*, float)>;
    using VectorDelegate = std::function<void(GameObject*, Vector2)>;
    using ObjectDelegate = std::function<void(GameObject*, GameObject*)>;

    UIEventListener() = default;
    // Callbacks capture their targets, so copies start without them; parameter is kept.
    UIEventListener(const UIEventListener& other) : Cloneable(other), parameter(other.parameter) {}

    // Free for the listener's owner (a popup list keeps the item's text here).
    std::string parameter;

    VoidDelegate onClick;
    VoidDelegate onDoubleClick;
    BoolDelegate onHover;
    BoolDelegate onPress;
    BoolDelegate onSelect;
    FloatDelegate onScroll;
    VoidDelegate onDragStart;
    VectorDelegate onDrag;
    ObjectDelegate onDragOver;
    ObjectDelegate onDragOut;
    VoidDelegate onDragEnd;
    ObjectDelegate onDrop;

    // The listener on the object, added when there is none; nullptr for a null object.
    static UIEventListener* Get(GameObject* object);

    void OnClick() override;
    void OnDoubleClick() override;
    void OnHover(bool isOver) override;
    void OnPress(bool isPressed) override;
    void OnSelect(bool selected) override;
    void OnScroll(float delta) override;
    void OnDragStart() override;
    void OnDrag(Vector2 delta) override;
    void OnDragOver(GameObject* dragged) override;
    void OnDragOut(GameObject* dragged) override;
    void OnDragEnd() override;
    void OnDrop(GameObject* dropped) override;
};

}  // namespace Engine
