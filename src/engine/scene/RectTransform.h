#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/scene/Transform.h"

namespace Engine {

enum class RectAxis { Horizontal, Vertical };

// A transform placed in its parent's rectangle: anchors (fractions of the parent rect), a pivot
// (fraction of its own rect) and a size delta (own size minus the anchors' span). The local
// position stays the source of truth; anchoredPosition is the pivot's offset from the anchor
// reference point. A parent without a rect counts as a zero-size rect at its origin. When a rect
// changes size, anchors or pivot, rect transforms below it keep their anchored positions.
class RectTransform : public Transform {
public:
    RectTransform();
    ~RectTransform() override;

    Vector2 anchorMin() const { return anchorMinValue; }
    void SetAnchorMin(Vector2 value);
    Vector2 anchorMax() const { return anchorMaxValue; }
    void SetAnchorMax(Vector2 value);
    Vector2 pivot() const { return pivotValue; }
    void SetPivot(Vector2 value);
    Vector2 sizeDelta() const { return sizeDeltaValue; }
    void SetSizeDelta(Vector2 value);

    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 value);
    // Own rect in local space: position is -pivot * size.
    Rect rect() const;
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);

    RectTransform(const RectTransform& other);
    std::shared_ptr<Component> Clone() const override;

private:
    template <class Change>
    void ChangeKeepingDescendants(Change change);
    Rect ParentRect() const;
    Vector2 AnchorReference() const;

    Vector2 anchorMinValue{0.5f, 0.5f};
    Vector2 anchorMaxValue{0.5f, 0.5f};
    Vector2 pivotValue{0.5f, 0.5f};
    Vector2 sizeDeltaValue{100.0f, 100.0f};
};

}  // namespace Engine
