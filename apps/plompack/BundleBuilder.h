#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "PackBuilder.h"

namespace PlomPack {

// Turns the bundle descriptions of a source tree (every bundles/**/bundle.json) into bundle files
// and the asset table "assetBundles/asset.json" that names their assets and dependencies.
// Throws std::runtime_error with a message for the user on any failure.
class BundleBuilder {
public:
    // A bundle built from one description.
    struct Bundle {
        // The description's "name", as other descriptions depend on it.
        std::string name;
        // The table entry's file name below the "assetBundles" group: name + ".bundle".
        std::string fileName;
        // The description's source path.
        std::string description;
        // The built bundle, in the work folder.
        std::filesystem::path file;
        std::vector<std::string> dependencies;
        // Lower-case asset paths: type word / bundle name / asset name.
        std::vector<std::string> assets;
    };

    static constexpr const char* SourceFolder = "bundles";
    static constexpr const char* DescriptionName = "bundle.json";
    // Group path and category of bundles and of the asset table in the file table.
    static constexpr const char* StoreFolder = "assetBundles";
    static constexpr const char* AssetTableName = "asset.json";

    // Whether a source path (relative, "/"-separated) is bundle input rather than a content file.
    static bool IsBundleSource(const std::string& relative);

    // Bundles in the order of their descriptions' paths; `sources` are the tree's relative paths,
    // `work` a scratch folder that receives the bundle files. The same tree gives the same bytes.
    // Every image, WAV and prefab a description names is checked as the host will read it, a
    // prefab's component types against Engine::ComponentRegistry.
    static std::vector<Bundle> Build(const std::filesystem::path& source,
                                     const std::vector<std::string>& sources,
                                     const std::filesystem::path& work, const Progress& progress = nullptr);

    // The asset table; realPaths[i] is where bundles[i] is stored, relative to assets/.
    static std::string AssetTable(const std::vector<Bundle>& bundles,
                                  const std::vector<std::string>& realPaths);
};

}  // namespace PlomPack
