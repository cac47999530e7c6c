/*
 * Keeps the process-wide list of sorting layers, where the id identifies a layer and the value
 * gives its place in the draw order. Lookups scan the list from the front, and the name versions
 * go through the id.
 */
#include "engine/render/SortingLayer.h"

namespace Engine {

namespace {

std::vector<SortingLayer>& List() {
    static std::vector<SortingLayer> list{{0, "Default", 0}};
    return list;
}

int nextId = 1;

}  // namespace

std::vector<SortingLayer> SortingLayer::layers() { return List(); }

int SortingLayer::Add(std::string name) {
    const int existing = NameToID(name);
    if (existing >= 0) {
        return existing;
    }
    const int id = nextId++;
    // The size before the append becomes the value: with only "Default" present, the first added
    // layer gets id 1 and value 1.
    List().push_back({id, std::move(name), static_cast<int>(List().size())});
    return id;
}

int SortingLayer::NameToID(std::string_view name) {
    for (const SortingLayer& layer : List()) {
        if (layer.name == name) {
            return layer.id;
        }
    }
    return -1;
}

std::string SortingLayer::IDToName(int id) {
    for (const SortingLayer& layer : List()) {
        if (layer.id == id) {
            return layer.name;
        }
    }
    return {};
}

bool SortingLayer::IsValid(int id) { return !IDToName(id).empty(); }

int SortingLayer::GetLayerValueFromID(int id) {
    for (const SortingLayer& layer : List()) {
        if (layer.id == id) {
            return layer.value;
        }
    }
    return 0;
}

int SortingLayer::GetLayerValueFromName(std::string_view name) {
    const int id = NameToID(name);
    return id >= 0 ? GetLayerValueFromID(id) : 0;
}

// Numbering restarts too, so an id stored before a reset may mean another layer afterwards.
void SortingLayer::Reset() {
    List() = {{0, "Default", 0}};
    nextId = 1;
}

}  // namespace Engine
