/*
 * Holds shared assets in one map keyed by path, created on first use.
 */
#include "engine/base/BuiltInResources.h"

#include <map>

namespace Engine {

namespace {
// The transparent comparison lets Load search with a string_view without building a string.
std::map<std::string, std::shared_ptr<Object>, std::less<>>& table() {
    static std::map<std::string, std::shared_ptr<Object>, std::less<>> assets;
    return assets;
}
}  // namespace

void BuiltInResources::Add(std::string path, std::shared_ptr<Object> asset) {
    if (asset == nullptr) {
        table().erase(path);
        return;
    }
    table().insert_or_assign(std::move(path), std::move(asset));
}

std::shared_ptr<Object> BuiltInResources::Load(std::string_view path) {
    const auto found = table().find(path);
    // The caller shares ownership, so an asset it holds outlives removal from the table.
    return found == table().end() ? nullptr : found->second;
}

void BuiltInResources::Clear() { table().clear(); }

}  // namespace Engine
