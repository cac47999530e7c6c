#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/base/Object.h"
#include "engine/bundle/BundleManifest.h"

namespace Engine {

class AssetBundleCreateRequest;
class AtlasAsset;
class AssetBundleRequest;
class AudioClip;
class Material;
class Prefab;
class Font;
class Shader;
class SkeletonDataAsset;
class Sprite;
class TextAsset;
class UIAtlas;
class Texture2D;

namespace detail {
class ZipReader;
struct DecodedEntry;
struct PendingDecode;
struct PreparedBundle;
}  // namespace detail

// A bundle file opened for loading assets: a zip archive with a "manifest.json" naming each asset
// (docs/bundle-format.md). Assets load on first request and are then kept weakly here (strongly by
// AssetMemory until unused); references to other bundles resolve through the loaded bundles named
// in the manifest's dependencies, which must be loaded first. One path and one bundle name are
// open at a time. The archive is read entry by entry from its file; opens and decodes for
// asynchronous loads run on the worker pool, objects are built on the main thread. Shared through
// std::shared_ptr; the process-wide list of loaded bundles holds each until Unload. Main thread only.
class AssetBundle : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    AssetBundle(Key, std::string path, BundleManifest manifest, std::shared_ptr<detail::ZipReader> archive);
    ~AssetBundle() override;

    // A packaged name under "assets/" (also as "<data path>!assets/..."), or a file path.
    // nullptr with an error line for a missing or damaged file, a bad manifest, a manifest naming an
    // absent entry, or a path or bundle name already open; nothing stays registered then.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    // Opens the file on a worker; the first frame's step after that registers the bundle. nullptr
    // with an error line when the path is already open or being opened; other failures end the
    // request with a null bundle.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    // By manifest name; nullptr when none is loaded.
    static std::shared_ptr<AssetBundle> FindLoaded(std::string_view bundleName);
    static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    const std::string& path() const { return filePath; }
    const BundleManifest& manifest() const { return manifestValue; }
    bool isLoaded() const { return archive != nullptr; }

    // Names are matched without regard to ASCII case; Any takes the first asset of that name.
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;

    // The asset, loading it on first request. nullptr (with an error line unless the bundle simply
    // has no such asset) for a damaged entry, a reference that does not resolve or an unloaded
    // bundle.
    std::shared_ptr<Object> LoadAsset(std::string_view assetName, AssetType type = AssetType::Any);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName);
    std::vector<std::shared_ptr<Object>> LoadAllAssets();

    // Decodes start on the workers at once; from the next frame on each step builds the assets whose
    // data is ready, within the frame's LoadingBudget. nullptr when the bundle is unloaded.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName,
                                                       AssetType type = AssetType::Any);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

    // Closes the archive and leaves the list of loaded bundles. With unloadAllLoadedObjects every
    // asset loaded from it is destroyed at once (even where still in use); otherwise they stay
    // usable, but loading them again from a new bundle makes new copies. Shaders belong to the
    // shader registry and are never destroyed here.
    void Unload(bool unloadAllLoadedObjects);

    // Live assets loaded from this bundle.
    std::size_t loadedAssetCount() const;

    // Closes every bundle without destroying assets and clears the path and name reservations (tests).
    static void ResetAll();

protected:
    // Destroying the bundle object unloads it, keeping its assets.
    void OnDestroyObject() override;

private:
    friend class AssetBundleCreateRequest;
    friend class AssetBundleRequest;

    struct Entry {
        const AssetDescription* description;
        std::weak_ptr<Object> loaded;
        bool loading = false;
        // The next entry of the same name, chained so a lookup chases no extra list.
        std::size_t nextSameName = noEntry;
        // A decode started for an asynchronous load, taken by the first build of this entry.
        std::shared_ptr<detail::PendingDecode> pending;
    };
    // References are followed this deep when starting decodes ahead of a load.
    static constexpr int maxPrefetchDepth = 8;
    static constexpr std::size_t noEntry = static_cast<std::size_t>(-1);
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    // Registers a fully checked bundle; false (nothing registered) on a name conflict.
    static std::shared_ptr<AssetBundle> Open(const std::string& path, detail::PreparedBundle prepared,
                                             const std::string& place);
    static bool Reserve(const std::string& key, const std::string& place, const std::string& path);
    static void Release(const std::string& key);

    Entry* FindEntry(std::string_view assetName, AssetType type);
    std::shared_ptr<Object> Build(Entry& entry);
    std::shared_ptr<Object> Resolve(const AssetReference& reference, const AssetDescription& from);
    // Starts the decodes an entry's build will need (its own file, or what it refers to) unless
    // they run already; the last of them, or nullptr when nothing is to decode.
    std::shared_ptr<detail::PendingDecode> Prefetch(Entry& entry, int depth);
    std::shared_ptr<detail::PendingDecode> FollowReference(const AssetReference& reference, const Entry& from,
                                                           int depth);
    // Starts the decodes of what a decoded prefab document refers to; one still running, or
    // nullptr when none is.
    std::shared_ptr<detail::PendingDecode> PrefetchReferences(std::string_view assetName, AssetType type);
    // The entry's data: the pending decode's (waiting for it) or read and decoded here.
    bool TakeDecoded(Entry& entry, detail::DecodedEntry& out);
    void CancelDecodes();

    std::string filePath;
    std::string reservationKey;
    BundleManifest manifestValue;
    std::shared_ptr<detail::ZipReader> archive;
    std::vector<Entry> entries;
    // Lower-cased name to the first of its entries in manifest order.
    std::unordered_map<std::string, std::size_t, TransparentHash, std::equal_to<>> byName;
};

template <class T>
std::shared_ptr<T> AssetBundle::LoadAsset(std::string_view assetName) {
    constexpr AssetType type = std::is_same_v<T, Texture2D>   ? AssetType::Texture2D
                               : std::is_same_v<T, Sprite>    ? AssetType::Sprite
                               : std::is_same_v<T, TextAsset> ? AssetType::TextAsset
                               : std::is_same_v<T, AudioClip> ? AssetType::AudioClip
                               : std::is_same_v<T, Shader>    ? AssetType::Shader
                               : std::is_same_v<T, Material>  ? AssetType::Material
                               : std::is_same_v<T, Prefab>    ? AssetType::Prefab
                               : std::is_same_v<T, UIAtlas>   ? AssetType::UIAtlas
                               : std::is_same_v<T, Font>      ? AssetType::Font
                               : std::is_same_v<T, AtlasAsset> ? AssetType::SkeletonAtlas
                               : std::is_same_v<T, SkeletonDataAsset> ? AssetType::SkeletonData
                                                              : AssetType::Any;
    return std::dynamic_pointer_cast<T>(LoadAsset(assetName, type));
}

}  // namespace Engine
