#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/bundle/BundleManifest.h"

namespace Engine::detail {

// A name (same bundle, `defaultType`) or {"asset", "type", "bundle"}; false with a reason.
bool ParseReference(const nlohmann::ordered_json& value, AssetType defaultType, AssetReference& out,
                    std::string& error);

}  // namespace Engine::detail
