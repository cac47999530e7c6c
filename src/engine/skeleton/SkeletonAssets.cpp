/*
 * Turns atlas text and textures into one material per page, and skeleton JSON into skeleton data
 * on first request. An atlas asset is complete once created, while the skeleton asset stays unread
 * until its data or animation state data is asked for. Both results are then cached, with a flag
 * that remembers a failed read.
 */
#include "engine/skeleton/SkeletonAssets.h"

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/skeleton/SkeletonMeshGenerator.h"

namespace Engine {

// The name goes to the parser first and is moved only afterwards, so this order must stay.
std::shared_ptr<AtlasAsset> AtlasAsset::Create(std::string name, std::string_view text, const PageTextures& textures) {
    auto atlas = Atlas::Parse(text, name);
    if (atlas == nullptr) {
        return nullptr;
    }
    return Create(std::move(name), std::move(atlas), textures);
}

std::shared_ptr<AtlasAsset> AtlasAsset::Create(std::string name, std::shared_ptr<Atlas> atlas, const PageTextures& textures) {
    auto asset = MakeObject<AtlasAsset>(std::move(name));
    for (const auto& page : atlas->pages()) {
        std::shared_ptr<Texture2D> texture = textures ? textures(page->name) : nullptr;
        if (texture == nullptr) {
            Log::Error("AtlasAsset::Create: " + asset->name + ": no texture for page \"" + page->name + "\"");
            return nullptr;
        }
        texture->filterMode = page->filter;
        texture->wrapMode = page->wrap;
        // The material is kept by both the atlas page and the asset, so the atlas passed in is
        // changed here.
        page->material = SkeletonShaders::NewPageMaterial(texture, page->pma);
        page->material->name = asset->name + " " + page->name;
        asset->materials.push_back(page->material);
    }
    asset->atlas = std::move(atlas);
    return asset;
}

std::shared_ptr<SkeletonData> SkeletonDataAsset::GetSkeletonData(bool quiet) {
    // A failed read is remembered too: the JSON is not parsed again until Clear or SetSkeletonData
    // resets the flag.
    if (data != nullptr || failed) {
        if (data == nullptr && !quiet) {
            Log::Error("SkeletonDataAsset::GetSkeletonData: " + name + " could not be read");
        }
        return data;
    }
    std::vector<std::shared_ptr<Atlas>> atlases;
    for (const auto& asset : atlasAssets) {
        if (asset != nullptr) {
            atlases.push_back(asset->atlas);
        }
    }
    SkeletonJson reader(SkeletonJson::FromAtlases(std::move(atlases)));
    reader.scale = scale;
    reader.logErrors = !quiet;
    data = reader.Read(skeletonJson, name);
    failed = data == nullptr;
    return data;
}

std::shared_ptr<AnimationStateData> SkeletonDataAsset::GetAnimationStateData() {
    if (stateData == nullptr) {
        auto skeletonData = GetSkeletonData(false);
        if (skeletonData == nullptr) {
            return nullptr;
        }
        stateData = std::make_shared<AnimationStateData>(skeletonData);
        // Copied once, so a later change of the asset's defaultMix reaches the state data only
        // after it is rebuilt.
        stateData->defaultMix = defaultMix;
    }
    return stateData;
}

void SkeletonDataAsset::SetSkeletonData(std::shared_ptr<SkeletonData> source) {
    data = std::move(source);
    // The old state data was built from the former skeleton data, so it is dropped and made again
    // on demand.
    stateData = nullptr;
    failed = data == nullptr;
}

void SkeletonDataAsset::Clear() {
    data = nullptr;
    stateData = nullptr;
    failed = false;
}

}  // namespace Engine
