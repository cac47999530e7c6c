// The asset table "assetBundles/asset.json" as it arrives from a package or a content update. Bad
// input must give no table and a reason, never a crash or an exception.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/assets/AssetBundleConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // A refusal always says why; the manager logs the reason.
    if (!GameCore::AssetBundleConfig::Parse(text, error) && error.empty()) {
        __builtin_trap();
    }
    return 0;
}
