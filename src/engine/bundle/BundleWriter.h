#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/BundleManifest.h"

namespace Engine {

// Builds a bundle file: from calls (tests, tools) or from a bundle description in a source tree
// (docs/bundle-format.md), which the package builder calls. Not tied to any thread.
class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName);

    void AddDependency(std::string bundleName);
    // Each asset's data goes to the archive entry `file` (a relative path).
    void AddTexture(std::string name, std::string file, std::string imageBytes);
    void AddSprite(std::string name, SpriteDescription sprite);
    void AddTextAsset(std::string name, std::string file, std::string text);
    void AddAudioClip(std::string name, std::string file, std::string wavBytes);
    void AddShader(std::string name, std::string program);
    void AddMaterial(std::string name, MaterialDescription material);
    void AddPrefab(std::string name, std::string file, std::string prefabJson);
    void AddFont(std::string name, std::string file, std::string fontBytes, int face = 0);
    // Any description and any entry, unchecked: for tests of what the loader refuses.
    void AddAsset(AssetDescription asset);
    void AddEntry(std::string file, std::string bytes);
    // Replaces the generated manifest text; an empty text leaves the manifest out.
    void SetManifestText(std::string text);

    const BundleManifest& manifest() const { return manifestValue; }

    // Writes the archive (replacing the file); false with an error line naming the path.
    [[nodiscard]] bool Write(const std::string& path) const;

    // Reads the description at `descriptionPath` (a manifest whose "file" values are paths relative
    // to the description's folder, which must stay inside it) and writes the bundle to `outPath`.
    // False with an error line for a bad description, a missing or escaping file, or a failed write.
    [[nodiscard]] static bool WriteFromDescription(const std::string& descriptionPath,
                                                   const std::string& outPath);

private:
    BundleManifest manifestValue;
    std::map<std::string, std::string> files;
    std::string manifestOverride;
    bool overridden = false;
};

}  // namespace Engine
