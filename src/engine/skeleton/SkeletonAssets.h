#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

class Atlas;
class AnimationStateData;
class Material;
class SkeletonData;
class Texture2D;

// A text atlas with a texture and material per page. An asset (MakeObject); holds its pages'
// textures and materials strongly. Main thread only.
class AtlasAsset : public Object {
public:
    using PageTextures = std::function<std::shared_ptr<Texture2D>(std::string_view pageName)>;

    // nullptr with an error line when the text does not parse or a page has no texture.
    static std::shared_ptr<AtlasAsset> Create(std::string name, std::string_view text, const PageTextures& textures);
    static std::shared_ptr<AtlasAsset> Create(std::string name, std::shared_ptr<Atlas> atlas, const PageTextures& textures);

    explicit AtlasAsset(std::string name) : Object(std::move(name)) {}

    std::shared_ptr<Atlas> atlas;
    // One per page, in page order.
    std::vector<std::shared_ptr<Material>> materials;

    const std::shared_ptr<Atlas>& GetAtlas() const { return atlas; }
};

// A skeleton export with the atlases its attachments come from and the scale from its pixels to
// world units. The data is read on first use and kept. An asset; main thread only.
class SkeletonDataAsset : public Object {
public:
    explicit SkeletonDataAsset(std::string name) : Object(std::move(name)) {}

    std::vector<std::shared_ptr<AtlasAsset>> atlasAssets;
    std::string skeletonJson;
    float scale = 0.01f;
    float defaultMix = 0.2f;

    // nullptr (with an error line unless quiet) when the export cannot be read.
    std::shared_ptr<SkeletonData> GetSkeletonData(bool quiet);
    std::shared_ptr<AnimationStateData> GetAnimationStateData();
    // Takes data read elsewhere (a bundle's worker); the JSON is not read again.
    void SetSkeletonData(std::shared_ptr<SkeletonData> data);
    void Clear();

private:
    std::shared_ptr<SkeletonData> data;
    std::shared_ptr<AnimationStateData> stateData;
    bool failed = false;
};

}  // namespace Engine
