#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The project's sorting layers, drawn in list order ("Default", id 0, is always there). Layers
// are added at start-up by the game's settings; tests reset them. Main thread only.
struct SortingLayer {
    int id = 0;
    std::string name;
    // Position in the draw order.
    int value = 0;

    static std::vector<SortingLayer> layers();
    // Appended after the others (drawn above them); an existing name returns its id.
    static int Add(std::string name);
    // -1 for an unknown name.
    static int NameToID(std::string_view name);
    // "" for an unknown id.
    static std::string IDToName(int id);
    static bool IsValid(int id);
    // 0 for an unknown id, as for the default layer.
    static int GetLayerValueFromID(int id);
    static int GetLayerValueFromName(std::string_view name);
    static void Reset();
};

}  // namespace Engine
