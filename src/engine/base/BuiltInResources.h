#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Object.h"

namespace Engine {

// Assets shipped inside the host itself, found by path (profiles, default materials). The host
// fills the table at start; scripts and components only look things up. Main thread only.
class BuiltInResources {
public:
    // Replaces what `path` held; a null object removes the entry.
    static void Add(std::string path, std::shared_ptr<Object> asset);
    // The asset at `path`, or nullptr.
    static std::shared_ptr<Object> Load(std::string_view path);
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(Load(path));
    }
    static void Clear();
};

}  // namespace Engine
