#pragma once

#include <string>
#include <string_view>

#include "engine/scene/Component.h"

namespace Engine {

// Renderers at and below this object sort as one unit by the group's layer and order, then
// among themselves by their own.
class SortingGroup : public Cloneable<SortingGroup, Component> {
public:
    SortingGroup() = default;
    SortingGroup(const SortingGroup& other) = default;

    bool enabled = true;
    int sortingOrder = 0;
    int sortingLayerID() const { return layerId; }
    void SetSortingLayerID(int id);
    std::string sortingLayerName() const;
    void SetSortingLayerName(std::string_view name);

private:
    int layerId = 0;
};

}  // namespace Engine
