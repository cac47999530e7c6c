/*
 * Turns presses, drags and wheel input into movement of the content, and keeps that content inside
 * the panel's clip region. Press records a plane and a start point, Drag projects the touch onto
 * that plane and moves by the difference, and Scroll only stores an impulse. LateUpdate then
 * spends the stored momentum and impulse once the press has ended, and reports when movement
 * stops. Movement goes through MoveAbsolute to MoveRelative, which changes the transform and clip
 * offset together, while RestrictWithinBounds corrects overshoot at once or through a SpringPanel.
 */
#include "engine/widgets/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/SpringPanel.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"

namespace Engine {
namespace {

void Raise(const UIScrollView::OnDragNotification& notification) {
    if (notification) {
        // Calls a copy, so a handler may replace or clear the notification while it is running
        // without destroying the callable being executed.
        UIScrollView::OnDragNotification copy = notification;
        copy();
    }
}

Vector2 RoundHalfEven(Vector2 v) {
    return {std::nearbyint(v.x), std::nearbyint(v.y)};
}

}  // namespace

// Copies the settings only. Notifications, momentum, cached bounds and press state start at their
// defaults, so a clone doesn't call the original's handlers or continue its drag.
UIScrollView::UIScrollView(const UIScrollView& other)
    : Cloneable(other),
      movement(other.movement),
      dragEffect(other.dragEffect),
      restrictWithinPanel(other.restrictWithinPanel),
      constrainOnDrag(other.constrainOnDrag),
      disableDragIfFits(other.disableDragIfFits),
      smoothDragStart(other.smoothDragStart),
      iOSDragEmulation(other.iOSDragEmulation),
      scrollWheelFactor(other.scrollWheelFactor),
      momentumAmount(other.momentumAmount),
      dampenStrength(other.dampenStrength),
      customMovement(other.customMovement),
      contentPivot(other.contentPivot) {}

UIPanel* UIScrollView::panel() const {
    return gameObject() != nullptr ? gameObject()->GetComponent<UIPanel>() : nullptr;
}

bool UIScrollView::canMoveHorizontally() const {
    return movement == Movement::Horizontal || movement == Movement::Unrestricted ||
           (movement == Movement::Custom && customMovement.x != 0.0f);
}

bool UIScrollView::canMoveVertically() const {
    return movement == Movement::Vertical || movement == Movement::Unrestricted ||
           (movement == Movement::Custom && customMovement.y != 0.0f);
}

// The bounds are relative to this object, so scrolling doesn't invalidate them; a change in the
// content does, and needs InvalidateBounds.
Bounds UIScrollView::bounds() {
    if (!boundsKnown) {
        boundsKnown = true;
        cachedBounds = UIWidget::CalculateRelativeWidgetBounds(transform(), transform());
    }
    return cachedBounds;
}

bool UIScrollView::shouldMoveHorizontally() {
    const UIPanel* p = panel();
    if (p == nullptr) {
        return false;
    }
    float size = bounds().size().x;
    if (p->clipping() == UIClipping::SoftClip) {
        // The soft border takes space on both sides: content 300 wide with a softness of 4 counts
        // as 308, which exceeds a 300 wide panel by 8. The rounding below ignores an excess of up
        // to half a unit.
        size += p->clipSoftness().x * 2.0f;
    }
    return std::nearbyint(size - p->width()) > 0.0f;
}

bool UIScrollView::shouldMoveVertically() {
    const UIPanel* p = panel();
    if (p == nullptr) {
        return false;
    }
    float size = bounds().size().y;
    if (p->clipping() == UIClipping::SoftClip) {
        size += p->clipSoftness().y * 2.0f;
    }
    return std::nearbyint(size - p->height()) > 0.0f;
}

bool UIScrollView::shouldMove() {
    if (!disableDragIfFits) {
        return true;
    }
    const UIPanel* p = panel();
    if (p == nullptr) {
        return false;
    }
    const Vector4 clip = p->finalClipRegion();
    const Bounds b = bounds();
    const float hx = clip.z == 0 ? static_cast<float>(Screen::width()) : clip.z * 0.5f;
    const float hy = clip.w == 0 ? static_cast<float>(Screen::height()) : clip.w * 0.5f;
    // The 0.001 tolerance keeps float noise from making content that exactly fits count as
    // overflowing. Only axes the view can move along are tested.
    if (canMoveHorizontally() &&
        (b.min().x + 0.001f < clip.x - hx || b.max().x - 0.001f > clip.x + hx)) {
        return true;
    }
    return canMoveVertically() && (b.min().y + 0.001f < clip.y - hy || b.max().y - 0.001f > clip.y + hy);
}

void UIScrollView::SetCurrentMomentum(Vector3 value) {
    momentum = value;
    moving = true;
}

// Returns true when a correction was applied or a spring was started, false when the content
// already fits or there is no panel. An axis passed as false is left uncorrected.
bool UIScrollView::RestrictWithinBounds(bool instant, bool horizontal, bool vertical) {
    UIPanel* p = panel();
    if (p == nullptr) {
        return false;
    }
    const Bounds b = bounds();
    Vector3 c = p->CalculateConstrainOffset({b.min().x, b.min().y}, {b.max().x, b.max().y});
    if (!horizontal) {
        c.x = 0;
    }
    if (!vertical) {
        c.y = 0;
    }
    // This is a squared length, so corrections shorter than about 0.32 units are ignored.
    if (c.sqrMagnitude() <= 0.1f) {
        return false;
    }
    if (instant || dragEffect != DragEffect::MomentumAndSpring) {
        MoveRelative(c);
        // Momentum is dropped only on axes that were corrected; otherwise it would push the
        // content out again on the next update, while the free axis keeps gliding.
        if (std::abs(c.x) > 0.01f) {
            momentum.x = 0;
        }
        if (std::abs(c.y) > 0.01f) {
            momentum.y = 0;
        }
        if (std::abs(c.z) > 0.01f) {
            momentum.z = 0;
        }
        scroll = 0.0f;
    } else {
        // The spring ends on whole units, so the content comes to rest at a rounded position.
        Vector3 to = transform()->localPosition() + c;
        to.x = std::nearbyint(to.x);
        to.y = std::nearbyint(to.y);
        SpringPanel::Begin(gameObject(), to, 8.0f);
    }
    return true;
}

void UIScrollView::DisableSpring() {
    if (auto* spring = gameObject()->GetComponent<SpringPanel>()) {
        spring->SetEnabled(false);
    }
}

// Places the content by fractions: x runs from 0 at the left to 1 at the right, y from 0 at the
// top to 1 at the bottom. Values outside 0 to 1 are clamped, and content with no width or no
// height is left where it is.
void UIScrollView::SetDragAmount(float x, float y, bool updateScrollbars) {
    UIPanel* p = panel();
    if (p == nullptr) {
        return;
    }
    DisableSpring();
    const Bounds b = bounds();
    if (b.min().x == b.max().x || b.min().y == b.max().y) {
        return;
    }
    const Vector4 clip = p->finalClipRegion();
    float cx = clip.x, cy = clip.y;
    const float hx = clip.z * 0.5f, hy = clip.w * 0.5f;
    // Range of the clip centre for which the window stays within the content. With content from 0
    // to 1000 and a window 300 wide it runs from 150 to 850, so x = 0.5 gives 500. Soft clipping
    // widens the range by the softness at each end.
    float left = b.min().x + hx, right = b.max().x - hx, bottom = b.min().y + hy, top = b.max().y - hy;
    if (p->clipping() == UIClipping::SoftClip) {
        const Vector2 s = p->clipSoftness();
        left -= s.x, right += s.x, bottom -= s.y, top += s.y;
    }
    const float ox = left + (right - left) * std::clamp(x, 0.0f, 1.0f);
    const float oy = top + (bottom - top) * std::clamp(y, 0.0f, 1.0f);
    // The object moves by cx - ox while the clip offset below changes by ox - cx, so the window
    // stays in place. With updateScrollbars set, only the clip offset changes.
    if (!updateScrollbars) {
        Vector3 pos = transform()->localPosition();
        if (canMoveHorizontally()) {
            pos.x += cx - ox;
        }
        if (canMoveVertically()) {
            pos.y += cy - oy;
        }
        transform()->SetLocalPosition(pos);
    }
    if (canMoveHorizontally()) {
        cx = ox;
    }
    if (canMoveVertically()) {
        cy = oy;
    }
    const Vector4 base = p->baseClipRegion();
    // SetClipOffset takes a distance from the base region's centre, so that centre is subtracted.
    p->SetClipOffset({cx - base.x, cy - base.y});
}

void UIScrollView::ResetPosition() {
    if (!isActiveAndEnabled()) {
        return;
    }
    InvalidateBounds();
    const Vector2 pv = PivotOffset(contentPivot);
    // The vertical pivot is flipped because SetDragAmount counts y from the top.
    SetDragAmount(pv.x, 1.0f - pv.y, false);
    SetDragAmount(pv.x, 1.0f - pv.y, true);
}

void UIScrollView::MoveRelative(Vector3 relative) {
    transform()->SetLocalPosition(transform()->localPosition() + relative);
    if (UIPanel* p = panel()) {
        const Vector2 offset = p->clipOffset();
        p->SetClipOffset({offset.x - relative.x, offset.y - relative.y});
    }
}

void UIScrollView::MoveAbsolute(Vector3 absolute) {
    // Subtracting the converted origin cancels this object's translation and leaves only the
    // rotated and scaled offset. Under a scale of 0.0015625, a world move of 0.1 becomes 64 units.
    const Vector3 a = transform()->InverseTransformPoint(absolute);
    const Vector3 b = transform()->InverseTransformPoint(Vector3::zero());
    MoveRelative(a - b);
}

// Filters a world offset in this object's own axes, then turns it back to world space, so a
// rotated view still scrolls along its own sides. Custom movement multiplies each axis by its
// weight.
Vector3 UIScrollView::KeepAllowedAxes(Vector3 offset) const {
    const Transform* t = transform();
    Vector3 local = t->InverseTransformDirection(offset);
    switch (movement) {
        case Movement::Horizontal:
            local.y = local.z = 0;
            break;
        case Movement::Vertical:
            local.x = local.z = 0;
            break;
        case Movement::Unrestricted:
            local.z = 0;
            break;
        case Movement::Custom:
            local = {local.x * customMovement.x, local.y * customMovement.y, 0};
            break;
    }
    return t->TransformDirection(local);
}

void UIScrollView::Press(bool isPressed) {
    if (UICamera::currentScheme() == UICamera::ControlScheme::Controller) {
        return;
    }
    if (smoothDragStart && isPressed) {
        dragStarted = false;
        dragStartOffset = {};
    }
    if (!isActiveAndEnabled()) {
        return;
    }
    // -10 means that no touch owns the drag; the release of the owning touch frees it for the next
    // Drag to claim.
    if (!isPressed && dragID == UICamera::currentTouchID()) {
        dragID = -10;
    }
    // Content may have changed since the last press, and shouldMove below depends on current
    // bounds.
    InvalidateBounds();
    moving = shouldMove();
    if (!moving) {
        return;
    }
    pressed = isPressed;
    if (!isPressed) {
        return;
    }
    // A new press stops any glide, wheel impulse or spring, so the content is held still under the
    // touch.
    momentum = {};
    scroll = 0.0f;
    DisableSpring();
    lastPos = UICamera::lastWorldPosition();
    // Drag intersects its ray with this plane, which passes through the pressed point and is
    // perpendicular to the view's z axis.
    planePoint = lastPos;
    planeNormal = transform()->rotation() * Vector3{0, 0, -1};
    if (UIPanel* p = panel()) {
        p->SetClipOffset(RoundHalfEven(p->clipOffset()));
    }
    Vector3 pos = transform()->localPosition();
    pos.x = std::nearbyint(pos.x);
    pos.y = std::nearbyint(pos.y);
    transform()->SetLocalPosition(pos);
    // Without smoothing the drag starts at the press itself; with it, the first Drag call starts
    // it and raises the notification.
    if (!smoothDragStart) {
        dragStarted = true;
        dragStartOffset = {};
        Raise(onDragStarted);
    }
}

void UIScrollView::Drag() {
    if (!pressed || UICamera::currentScheme() == UICamera::ControlScheme::Controller || !isActiveAndEnabled() ||
        !moving) {
        return;
    }
    UICamera::MouseOrTouch* touch = UICamera::currentTouch();
    Camera* camera = UICamera::currentCamera();
    if (touch == nullptr || camera == nullptr) {
        return;
    }
    if (dragID == -10) {
        dragID = touch->id;
    }
    touch->clickNotification = UICamera::ClickNotification::BasedOnDelta;
    if (smoothDragStart && !dragStarted) {
        dragStarted = true;
        // Distance covered before the first Drag is subtracted from later positions. If the touch
        // has already travelled 12 pixels, the content starts from rest instead of jumping by 12.
        dragStartOffset = touch->totalDelta;
        Raise(onDragStarted);
    }
    const Vector2 screen = smoothDragStart ? touch->pos - dragStartOffset : touch->pos;
    const Vector3 origin = camera->ScreenToWorldPoint({screen.x, screen.y, camera->nearClipPlane});
    const Vector3 direction = camera->transform()->forward();
    const float denominator = Vector3::Dot(planeNormal, direction);
    // A ray parallel to the plane has no usable intersection, and dividing would give a huge or
    // infinite distance.
    if (std::abs(denominator) < 1e-9f) {
        return;
    }
    const float distance = Vector3::Dot(planeNormal, planePoint - origin) / denominator;
    if (!std::isfinite(distance)) {
        return;
    }
    const Vector3 hit = origin + direction * distance;
    Vector3 offset = hit - lastPos;
    lastPos = hit;
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
        offset = KeepAllowedAxes(offset);
    }
    if (dragEffect == DragEffect::None) {
        momentum = {};
    } else {
        // Adds a share of this step to the momentum: with momentumAmount 35 it is 0.35 * 0.67,
        // about 0.23 of the offset.
        momentum = Vector3::LerpUnclamped(momentum, momentum + offset * (momentumAmount * 0.01f), 0.67f);
    }
    if (iOSDragEmulation && dragEffect == DragEffect::MomentumAndSpring) {
        UIPanel* p = panel();
        Vector3 c;
        if (p != nullptr) {
            const Bounds b = bounds();
            c = p->CalculateConstrainOffset({b.min().x, b.min().y}, {b.max().x, b.max().y});
        }
        if (movement == Movement::Horizontal) {
            c.y = 0;
        } else if (movement == Movement::Vertical) {
            c.x = 0;
        } else if (movement == Movement::Custom) {
            c = {c.x * customMovement.x, c.y * customMovement.y, c.z};
        }
        // Once the content is more than one unit past an edge, each step moves it half as far and
        // halves the momentum, which feels like resistance.
        if (c.magnitude() > 1.0f) {
            MoveAbsolute(offset * 0.5f);
            momentum = momentum * 0.5f;
        } else {
            MoveAbsolute(offset);
        }
    } else {
        MoveAbsolute(offset);
    }
    // Bounds are in this object's space, which just moved with the content.
    if (constrainOnDrag && restrictWithinPanel && panel() != nullptr && panel()->hasClipping() &&
        dragEffect != DragEffect::MomentumAndSpring) {
        RestrictWithinBounds(true, canMoveHorizontally(), canMoveVertically());
    }
}

void UIScrollView::Scroll(float delta) {
    if (!isActiveAndEnabled() || scrollWheelFactor == 0.0f) {
        return;
    }
    DisableSpring();
    moving = moving || shouldMove();
    // Turning the wheel the other way discards the impulse left from the old direction, so the
    // view reverses at once.
    if ((scroll < 0.0f) != (delta < 0.0f)) {
        scroll = 0.0f;
    }
    scroll += delta * scrollWheelFactor;
}

// Feeds one component of the pan into the single scroll value. Custom movement prefers x and uses
// y only when the x weight is zero.
void UIScrollView::OnPan(Vector2 delta) {
    if (movement == Movement::Vertical) {
        Scroll(delta.y);
    } else if (movement == Movement::Horizontal || movement == Movement::Unrestricted) {
        Scroll(delta.x);
    } else if (customMovement.x != 0.0f) {
        Scroll(delta.x);
    } else if (customMovement.y != 0.0f) {
        Scroll(delta.y);
    }
}

Vector3 UIScrollView::WheelDirection() const {
    const float s = scroll * 0.05f;
    switch (movement) {
        case Movement::Horizontal:
            return {s, 0, 0};
        case Movement::Vertical:
            return {0, s, 0};
        case Movement::Unrestricted:
            return {s, s, 0};
        case Movement::Custom:
            return {s * customMovement.x, s * customMovement.y, 0};
    }
    return {};
}

void UIScrollView::LateUpdate() {
    if (!moving) {
        return;
    }
    const float dt = Time::unscaledDeltaTime();
    if (pressed) {
        // Drag does the moving while pressed, so the dampened step is discarded. The momentum
        // still decays, and holding still before the release leaves little or no throw.
        scroll = 0.0f;
        (void)SpringMath::Dampen(momentum, 9.0f, dt);
        return;
    }
    if (momentum.magnitude() > 0.0001f || std::abs(scroll) > 0.0001f) {
        // The wheel impulse feeds into momentum each frame while it fades towards zero, so a notch
        // produces a short push that then glides like a drag.
        momentum -= transform()->TransformDirection(WheelDirection());
        scroll = SpringMath::Lerp(scroll, 0.0f, 20.0f, dt);
        MoveAbsolute(SpringMath::Dampen(momentum, dampenStrength, dt));
        // Tests for None rather than hasClipping, so a panel that constrains without clipping is
        // also kept in bounds.
        if (restrictWithinPanel && panel() != nullptr && panel()->clipping() != UIClipping::None) {
            RestrictWithinBounds(false, canMoveHorizontally(), canMoveVertically());
        }
        Raise(onMomentumMove);
        return;
    }
    scroll = 0.0f;
    momentum = {};
    // An active spring is still moving the content, so onStoppedMoving waits until the spring is
    // disabled.
    if (const auto* spring = gameObject()->GetComponent<SpringPanel>(); spring != nullptr && spring->enabled()) {
        return;
    }
    moving = false;
    Raise(onStoppedMoving);
}

UIScrollView* UIScrollView::Find(GameObject* object) {
    for (UIScrollView* view : object != nullptr ? object->GetComponentsInParent<UIScrollView>() : std::vector<UIScrollView*>{}) {
        if (view->enabled()) {
            return view;
        }
    }
    return nullptr;
}

void UIScrollView::Awake() {
    UIPanel* p = panel();
    if (p != nullptr && p->clipping() == UIClipping::None) {
        // LateUpdate skips restriction for a panel without clipping, so such a panel gets the mode
        // that constrains but draws everything.
        p->SetClipping(UIClipping::ConstrainButDontClip);
    }
}

void UIScrollView::OnDisable() {
    // Ends the press, so after the view is enabled again Drag does nothing until a new Press.
    pressed = false;
}

}  // namespace Engine
