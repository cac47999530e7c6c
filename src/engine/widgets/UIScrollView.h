#pragma once

#include <functional>

#include "engine/base/Bounds.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {

class UIPanel;

// Scrolls the content of the panel on its object: moving the content moves this object and shifts
// the panel's clip offset the other way, so the visible window stays put. Drags move it along the
// allowed axes (half speed past an edge with iOSDragEmulation), a release leaves momentum that
// dampens, the wheel adds an impulse, and content out of bounds springs back. Press, Drag, Scroll
// and OnPan are what UIDragScrollView forwards from the items; they are virtual so game scroll
// views replace them. Owned by its scene object; main thread only.
class UIScrollView : public Cloneable<UIScrollView, Behaviour> {
public:
    enum class Movement { Horizontal = 0, Vertical = 1, Unrestricted = 2, Custom = 3 };
    enum class DragEffect { None = 0, Momentum = 1, MomentumAndSpring = 2 };
    using OnDragNotification = std::function<void()>;

    UIScrollView() = default;
    UIScrollView(const UIScrollView& other);

    Movement movement = Movement::Horizontal;
    DragEffect dragEffect = DragEffect::MomentumAndSpring;
    bool restrictWithinPanel = true;
    bool constrainOnDrag = false;
    bool disableDragIfFits = false;
    bool smoothDragStart = true;
    bool iOSDragEmulation = true;
    float scrollWheelFactor = 0.25f;
    float momentumAmount = 35.0f;
    float dampenStrength = 9.0f;
    Vector2 customMovement{1, 0};
    UIPivot contentPivot = UIPivot::TopLeft;
    OnDragNotification onDragStarted;
    OnDragNotification onDragFinished;
    OnDragNotification onMomentumMove;
    OnDragNotification onStoppedMoving;

    UIPanel* panel() const;
    bool isDragging() const { return pressed && dragStarted; }
    bool canMoveHorizontally() const;
    bool canMoveVertically() const;
    // Of the active widgets below, in this object's space; cached until InvalidateBounds or a press.
    virtual Bounds bounds();
    virtual bool shouldMoveHorizontally();
    virtual bool shouldMoveVertically();
    virtual bool shouldMove();
    Vector3 currentMomentum() const { return momentum; }
    void SetCurrentMomentum(Vector3 value);

    bool RestrictWithinBounds(bool instant) { return RestrictWithinBounds(instant, true, true); }
    bool RestrictWithinBounds(bool instant, bool horizontal, bool vertical);
    void DisableSpring();
    virtual void SetDragAmount(float x, float y, bool updateScrollbars);
    void InvalidateBounds() { boundsKnown = false; }
    void ResetPosition();
    virtual void MoveRelative(Vector3 relative);
    void MoveAbsolute(Vector3 absolute);

    virtual void Press(bool isPressed);
    virtual void Drag();
    virtual void Scroll(float delta);
    virtual void OnPan(Vector2 delta);

    // The nearest enabled scroll view on the object or above it.
    static UIScrollView* Find(GameObject* object);

protected:
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Run-time state, shared with scroll views that replace the handlers.
    Vector3 planePoint;
    Vector3 planeNormal{0, 0, -1};
    Vector3 lastPos;
    bool pressed = false;
    Vector3 momentum;
    float scroll = 0.0f;
    Bounds cachedBounds;
    bool boundsKnown = false;
    bool moving = false;
    int dragID = -10;
    Vector2 dragStartOffset;
    bool dragStarted = false;

private:
    Vector3 WheelDirection() const;
    Vector3 KeepAllowedAxes(Vector3 worldOffset) const;
};

}  // namespace Engine
