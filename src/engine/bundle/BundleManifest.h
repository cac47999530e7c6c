#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector4.h"

namespace Engine {

// The engine types a bundle holds; Any matches every one of them.
enum class AssetType { Any, Texture2D, Sprite, TextAsset, AudioClip, Shader, Material, Prefab, UIAtlas, Font, SkeletonAtlas, SkeletonData };

// "Texture2D", "Sprite" ...; the name of Any is "Object".
std::string_view AssetTypeName(AssetType type);
// nullopt for an unknown name.
std::optional<AssetType> ParseAssetType(std::string_view name);

// An asset named from inside a bundle: {"asset": "logo", "type": "Sprite", "bundle": "common"}.
// An empty bundle means the bundle holding the reference.
struct AssetReference {
    std::string bundle;
    std::string asset;
    AssetType type = AssetType::Any;
};

struct SpriteDescription {
    AssetReference texture;
    // Unset: the whole texture.
    std::optional<Rect> rect;
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    Vector4 border;
};

struct MaterialDescription {
    // Either a shader asset of a bundle or a registered program by name.
    std::optional<AssetReference> shaderAsset;
    std::string shaderName;
    std::optional<int> renderQueue;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, Color>> colors;
    std::vector<std::pair<std::string, Vector4>> vectors;
    std::vector<std::pair<std::string, AssetReference>> textures;
    std::vector<std::string> keywords;
};

// A text atlas: its pages' textures by page name.
struct SkeletonAtlasDescription {
    std::vector<std::pair<std::string, AssetReference>> textures;
};

// A skeleton export and the atlases its attachments come from.
struct SkeletonDataDescription {
    std::vector<AssetReference> atlases;
    float scale = 0.01f;
    float defaultMix = 0.2f;
};

struct AssetDescription {
    std::string name;
    AssetType type = AssetType::Any;
    // Archive entry with the data: textures, text assets, audio clips, prefabs, fonts, atlases and skeletons.
    std::string file;
    // Fonts: the face of a font collection (TTC).
    int face = 0;
    // Shaders: the registered program's name.
    std::string program;
    SpriteDescription sprite;
    MaterialDescription material;
    // UI atlases: the page texture (the document is `file`).
    AssetReference atlasPage;
    SkeletonAtlasDescription skeletonAtlas;
    SkeletonDataDescription skeletonData;
};

// The "manifest.json" of a bundle archive (docs/bundle-format.md). Parse checks the document's
// shape only; whether entries and references exist is the loader's question.
struct BundleManifest {
    static constexpr int currentFormat = 1;
    static constexpr const char* entryName = "manifest.json";

    int format = currentFormat;
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<AssetDescription> assets;

    // False with a reason in `error` ("assets[2]: unknown type \"Mesh\""); `out` is then reset.
    [[nodiscard]] static bool Parse(std::string_view text, BundleManifest& out, std::string& error);
    std::string ToJson() const;
};

}  // namespace Engine
