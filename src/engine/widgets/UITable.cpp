/*
 * Places child transforms in rows and columns sized from their widget bounds, then shifts them all
 * so the pivot lands on the origin. A layout runs in three passes over one ordered child list:
 * measure, place, shift. Changing a setting moves nothing by itself; Start, a direct Reposition or
 * the repositionNow flag does.
 */
#include "engine/widgets/UITable.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Engine {

std::vector<Transform*> UITable::GetChildList() const {
    std::vector<Transform*> list;
    const Transform* t = transform();
    for (std::size_t i = 0; t != nullptr && i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        if (!hideInactive || child->gameObject()->activeSelf()) {
            list.push_back(child);
        }
    }
    switch (sorting) {
        case Sorting::Alphabetic:
            // The sorts are stable, so children with equal keys keep their sibling order and do
            // not swap between layouts.
            std::stable_sort(list.begin(), list.end(),
                             [](Transform* a, Transform* b) { return a->gameObject()->name < b->gameObject()->name; });
            break;
        case Sorting::Horizontal:
            std::stable_sort(list.begin(), list.end(),
                             [](Transform* a, Transform* b) { return a->localPosition().x < b->localPosition().x; });
            break;
        case Sorting::Vertical:
            // Larger y comes first, so the list reads from top to bottom.
            std::stable_sort(list.begin(), list.end(),
                             [](Transform* a, Transform* b) { return a->localPosition().y > b->localPosition().y; });
            break;
        case Sorting::None:
            break;
    }
    return list;
}

void UITable::Reposition() {
    // Cleared first, so a callback that sets it again gets another layout at the next Update.
    repositionNow = false;
    const std::vector<Transform*> children = GetChildList();
    const std::size_t count = children.size();
    if (count != 0) {
        const std::size_t cols = columns > 0 ? static_cast<std::size_t>(columns) : count;
        // Rounds up: 5 children in 2 columns give (5 + 2 - 1) / 2 = 3 rows, the last one partly
        // filled.
        const std::size_t rows = (count + cols - 1) / cols;
        std::vector<Bounds> bounds(count);
        std::vector<float> widths(cols, 0.0f), heights(rows, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            // All cells are measured before any child moves, since a column's width depends on
            // every row.
            bounds[i] = UIWidget::CalculateRelativeWidgetBounds(children[i], children[i]);
            widths[i % cols] = std::max(widths[i % cols], bounds[i].size().x);
            heights[i / cols] = std::max(heights[i / cols], bounds[i].size().y);
        }
        const float down = direction == Direction::Down ? -1.0f : 1.0f;
        float y = 0.0f, left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        for (std::size_t row = 0; row < rows; ++row) {
            float x = 0.0f;
            for (std::size_t col = 0; col < cols && row * cols + col < count; ++col) {
                const std::size_t i = row * cols + col;
                const Bounds& b = bounds[i];
                Vector3 p = children[i]->localPosition();
                // Subtracting the bounds' minimum lines up the child's visible edge, wherever its
                // own pivot is. With x 0, padding 4 and a minimum of -50, the child goes to 54.
                p.x = x + padding.x - b.min().x;
                p.y = down < 0 ? y - padding.y - b.max().y : y + padding.y - b.min().y;
                children[i]->SetLocalPosition(p);
                x += widths[col] + padding.x * 2.0f;
            }
            right = std::max(right, x);
            y += down * (heights[row] + padding.y * 2.0f);
        }
        // Going down, y has ended at or below zero and is the bottom; going up, it is the top.
        top = down < 0 ? 0.0f : y;
        bottom = down < 0 ? y : 0.0f;
        // Move everything so the chosen pivot of the laid-out area sits on the table's origin.
        const Vector2 offset = PivotOffset(pivot);
        // An area 200 wide and 100 tall, laid downwards, with offset (0.5, 0.5) shifts by -100 and
        // +50.
        const float shiftX = -(left + (right - left) * offset.x);
        const float shiftY = -(bottom + (top - bottom) * offset.y);
        if (shiftX != 0.0f || shiftY != 0.0f) {
            for (Transform* child : children) {
                Vector3 p = child->localPosition();
                child->SetLocalPosition({p.x + shiftX, p.y + shiftY, p.z});
            }
        }
    }
    if (onReposition) {
        // Calls a copy, so the callback may replace or clear onReposition while it runs.
        std::function<void()> callback = onReposition;
        callback();
    }
}

void UITable::Start() {
    Reposition();
}

void UITable::Update() {
    if (repositionNow) {
        Reposition();
    }
}

}  // namespace Engine
