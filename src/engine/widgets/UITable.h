#pragma once

#include <functional>
#include <vector>

#include "engine/base/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {

class Transform;

// Lays its children out in a grid of `columns` (0: one row), each cell as wide as the widest
// child of its column and as tall as the tallest of its row, with `padding` around every cell,
// rows going down (or up) from the table's origin, then moved so the table's pivot sits on the
// origin. Inactive children take no cell while hideInactive is set. Lays out at start and
// whenever Reposition is called (or, once, at the next Update after repositionNow is set).
class UITable : public Cloneable<UITable, Behaviour> {
public:
    enum class Direction { Down = 0, Up = 1 };
    enum class Sorting { None = 0, Alphabetic = 1, Horizontal = 2, Vertical = 3 };

    UITable() = default;
    UITable(const UITable& other)
        : Cloneable(other),
          columns(other.columns),
          direction(other.direction),
          sorting(other.sorting),
          pivot(other.pivot),
          hideInactive(other.hideInactive),
          padding(other.padding) {}

    int columns = 0;
    Direction direction = Direction::Down;
    Sorting sorting = Sorting::None;
    UIPivot pivot = UIPivot::TopLeft;
    bool hideInactive = true;
    Vector2 padding;
    bool repositionNow = false;
    std::function<void()> onReposition;

    // The children that take cells, in layout order.
    std::vector<Transform*> GetChildList() const;
    void Reposition();

protected:
    void Start() override;
    void Update() override;
};

}  // namespace Engine
