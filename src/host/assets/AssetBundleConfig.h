#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GameCore {

// One bundle of the asset table: its file name as the virtual file system finds it, the asset
// paths packed in it and the file names of the bundles it directly depends on.
struct AssetBundleEntryConfig {
    std::string filename;
    std::vector<std::string> asset;
    std::vector<std::string> depend;
};

// The asset table "assetBundles/asset.json". Missing members take empty defaults; unknown ones
// are ignored.
struct AssetBundleConfig {
    std::vector<AssetBundleEntryConfig> bundle;

    // nullopt, with the reason in `error`, for text that is not such a document.
    static std::optional<AssetBundleConfig> Parse(std::string_view text, std::string& error);
};

}  // namespace GameCore
