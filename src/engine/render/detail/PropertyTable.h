/*
 * Stores material property values in four separate lists, one per value type, each kept sorted by
 * id. Set and Get both find their place by binary search, which works only while that order holds.
 * An id is unique within a list, but the lists do not check one another.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector4.h"

namespace Engine {
// A declaration is enough, as shared_ptr can hold an incomplete type.
class Texture;
}

namespace Engine::detail {

// Property values by id. Few properties per material, so sorted vectors beat maps here.
template <class Value>
class PropertyList {
public:
    void Set(int id, Value value) {
        auto it = Find(id);
        if (it != items.end() && it->first == id) {
            it->second = std::move(value);
        } else {
            // The search stopped at the first larger id, so inserting here keeps the order: 7
            // added to 2, 5, 9 goes before 9.
            items.insert(it, {id, std::move(value)});
        }
    }
    // Returns null for an unset id. The pointer goes stale once Set inserts or Clear runs.
    const Value* Get(int id) const {
        auto it = std::lower_bound(items.begin(), items.end(), id,
                                   [](const auto& item, int key) { return item.first < key; });
        return it != items.end() && it->first == id ? &it->second : nullptr;
    }
    bool empty() const { return items.empty(); }
    void Clear() { items.clear(); }
    const std::vector<std::pair<int, Value>>& entries() const { return items; }

private:
    auto Find(int id) {
        return std::lower_bound(items.begin(), items.end(), id,
                                [](const auto& item, int key) { return item.first < key; });
    }
    std::vector<std::pair<int, Value>> items;
};

struct PropertyTable {
    PropertyList<float> floats;
    PropertyList<Color> colors;
    PropertyList<Vector4> vectors;
    PropertyList<std::shared_ptr<Texture>> textures;

    bool empty() const { return floats.empty() && colors.empty() && vectors.empty() && textures.empty(); }
    void Clear() {
        floats.Clear();
        colors.Clear();
        vectors.Clear();
        textures.Clear();
    }
};

}  // namespace Engine::detail
