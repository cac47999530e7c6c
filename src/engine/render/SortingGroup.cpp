/*
 * Stores the group's sorting layer as an id, checking each change against SortingLayer's list. A
 * refused id or name leaves the previous layer in place.
 */
#include "engine/render/SortingGroup.h"

#include "engine/base/Log.h"
#include "engine/render/SortingLayer.h"

namespace Engine {

void SortingGroup::SetSortingLayerID(int id) {
    if (!SortingLayer::IsValid(id)) {
        Log::Error("SortingGroup::SetSortingLayerID: no sorting layer with id " + std::to_string(id));
        return;
    }
    layerId = id;
}

std::string SortingGroup::sortingLayerName() const { return SortingLayer::IDToName(layerId); }

void SortingGroup::SetSortingLayerName(std::string_view name) {
    const int id = SortingLayer::NameToID(name);
    // Unknown names give -1, while 0 is the default layer and must be accepted.
    if (id < 0) {
        Log::Error("SortingGroup::SetSortingLayerName: no sorting layer named \"" + std::string(name) + "\"");
        return;
    }
    layerId = id;
}

}  // namespace Engine
