/*
 * Derives a rectangle and anchored position from anchors, pivot, size delta and the rectangles
 * above. Nothing derived is cached: rect() asks ParentRect(), which asks the parent's rect(), up
 * to the first parent that is not a RectTransform. Setters that change a rect go through
 * ChangeKeepingDescendants, which reads the positions below, applies the change, then writes them
 * back.
 */
#include "engine/scene/RectTransform.h"

#include <utility>
#include <vector>

namespace Engine {
namespace {

// Rect transforms below, with their anchored positions, stopping at plain transforms.
void CollectAnchored(const Transform* transform, std::vector<std::pair<RectTransform*, Vector2>>& out) {
    // A plain transform gives its children a zero rect whatever happens above it, so nothing below
    // it needs saving.
    for (std::size_t i = 0; i < transform->childCount(); ++i) {
        if (auto* child = dynamic_cast<RectTransform*>(transform->GetChild(i))) {
            out.emplace_back(child, child->anchoredPosition());
            CollectAnchored(child, out);
        }
    }
}

}  // namespace

// The saved pointers are raw, so change must not destroy a descendant.
template <class Change>
void RectTransform::ChangeKeepingDescendants(Change change) {
    std::vector<std::pair<RectTransform*, Vector2>> saved;
    CollectAnchored(this, saved);
    change();
    // Rects are computed from the chain on demand, so every saved position can be put back in any order.
    for (const auto& [child, anchored] : saved) {
        child->SetAnchoredPosition(anchored);
    }
}

RectTransform::RectTransform() = default;

RectTransform::RectTransform(const RectTransform& other)
    : Transform(other),
      anchorMinValue(other.anchorMinValue),
      anchorMaxValue(other.anchorMaxValue),
      pivotValue(other.pivotValue),
      sizeDeltaValue(other.sizeDeltaValue) {}

RectTransform::~RectTransform() = default;

std::shared_ptr<Component> RectTransform::Clone() const { return MakeObject<RectTransform>(*this); }

Rect RectTransform::ParentRect() const {
    if (const auto* parentRect = dynamic_cast<const RectTransform*>(parent())) {
        return parentRect->rect();
    }
    return {};
}

Vector2 RectTransform::AnchorReference() const {
    Rect parentRect = ParentRect();
    // The pivot picks a point between the anchors: anchors 0 and 1 with pivot 0.25 give 0.25,
    // which in a parent rect starting at -100 with width 200 is -50.
    Vector2 anchor = {anchorMinValue.x + (anchorMaxValue.x - anchorMinValue.x) * pivotValue.x,
                      anchorMinValue.y + (anchorMaxValue.y - anchorMinValue.y) * pivotValue.y};
    return {parentRect.x + parentRect.width * anchor.x, parentRect.y + parentRect.height * anchor.y};
}

Vector2 RectTransform::anchoredPosition() const {
    Vector3 position = localPosition();
    Vector2 reference = AnchorReference();
    return {position.x - reference.x, position.y - reference.y};
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
    Vector2 reference = AnchorReference();
    Vector3 position = localPosition();
    SetLocalPosition({reference.x + value.x, reference.y + value.y, position.z});
}

Rect RectTransform::rect() const {
    Rect parentRect = ParentRect();
    // Parent width 200, anchors 0 to 1 and delta -20 give 180; with equal anchors the delta alone
    // is the size.
    float width = parentRect.width * (anchorMaxValue.x - anchorMinValue.x) + sizeDeltaValue.x;
    float height = parentRect.height * (anchorMaxValue.y - anchorMinValue.y) + sizeDeltaValue.y;
    return {-pivotValue.x * width, -pivotValue.y * height, width, height};
}

// Changing anchors or pivot keeps the anchored position, as layouts expect.
void RectTransform::SetAnchorMin(Vector2 value) {
    // Read before the change, because the reference point moves with the anchors.
    Vector2 anchored = anchoredPosition();
    ChangeKeepingDescendants([&] { anchorMinValue = value; });
    SetAnchoredPosition(anchored);
}

void RectTransform::SetAnchorMax(Vector2 value) {
    Vector2 anchored = anchoredPosition();
    ChangeKeepingDescendants([&] { anchorMaxValue = value; });
    SetAnchoredPosition(anchored);
}

void RectTransform::SetPivot(Vector2 value) {
    Vector2 anchored = anchoredPosition();
    ChangeKeepingDescendants([&] { pivotValue = value; });
    SetAnchoredPosition(anchored);
}

void RectTransform::SetSizeDelta(Vector2 value) {
    // The size delta plays no part in this transform's own anchor reference, so only descendants
    // need restoring.
    ChangeKeepingDescendants([&] { sizeDeltaValue = value; });
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    Rect parentRect = ParentRect();
    Vector2 delta = sizeDeltaValue;
    if (axis == RectAxis::Horizontal) {
        // Inverts rect(): for size 150, parent width 200 and anchors 0.25 to 0.75 the span is 100,
        // so the delta becomes 50.
        delta.x = size - parentRect.width * (anchorMaxValue.x - anchorMinValue.x);
    } else {
        delta.y = size - parentRect.height * (anchorMaxValue.y - anchorMinValue.y);
    }
    SetSizeDelta(delta);
}

}  // namespace Engine
