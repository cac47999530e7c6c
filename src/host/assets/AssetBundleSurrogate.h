#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/bundle/BundleManifest.h"
#include "engine/scene/Routine.h"
#include "host/assets/AssetManager.h"

namespace Engine {
class AssetBundle;
class AssetBundleCreateRequest;
class AssetBundleRequest;
class Object;
}  // namespace Engine

namespace GameCore {

// The record of one bundle in use: its loaded bundle or pending load, who holds it and a record
// per asset asked of it. Shared by the manager's cache and the routines working on it, so a
// routine outlives an unload safely; once unloaded (removed from the cache) a record loads nothing.
class AssetManager::AssetBundleSurrogate : public std::enable_shared_from_this<AssetBundleSurrogate> {
public:
    // One asset path asked of the bundle. Holds the asset weakly.
    class AssetSurrogate {
    public:
        AssetSurrogate(AssetBundleSurrogate* owner, std::string assetName, ::Engine::AssetType type);

        // Live and not destroyed.
        bool IsLoaded() const;
        // The live asset, else the pending request's asset, else a synchronous load; may be null.
        std::shared_ptr<::Engine::Object> Load();
        // Routine: an asynchronous engine load unless the asset is live or the bundle unloaded.
        static ::Engine::Routine LoadAsync(std::shared_ptr<AssetBundleSurrogate> bundle, std::string path);

        AssetBundleSurrogate* assetBundleSurrogate;
        std::string assetName;
        ::Engine::AssetType type;
        std::shared_ptr<::Engine::AssetBundleRequest> request;
        std::weak_ptr<::Engine::Object> assetRef;
    };

    AssetBundleSurrogate(AssetManager* manager, std::string name);
    ~AssetBundleSurrogate();
    AssetBundleSurrogate(const AssetBundleSurrogate&) = delete;
    AssetBundleSurrogate& operator=(const AssetBundleSurrogate&) = delete;

    // Dependencies first, then this bundle (taking a pending request's bundle at once). False with
    // an error line naming the first dependency that fails.
    bool Load();
    // Routine: dependencies then this bundle over frames; a second caller waits for the first.
    static ::Engine::Routine LoadAsync(std::shared_ptr<AssetBundleSurrogate> self);
    // Routine: LoadAsync, then the asset of `path` (lower case) over frames.
    static ::Engine::Routine LoadAssetAsync(std::shared_ptr<AssetBundleSurrogate> self, std::string path);

    void Retain() { ++referenceCount; }
    // True when nothing holds the record any more and it has no asset records. The count never
    // goes below zero: a release nobody retained for does nothing.
    bool Release();
    bool IsAlive();
    bool IsLoaded() const { return assetBundle != nullptr; }
    bool IsLoading() const { return isLoading; }
    // Closes the bundle, destroying every asset loaded from it, and logs it.
    void Unload();
    // Retains each direct dependency that has (or can be given) a record, once per dependency for
    // the life of this record.
    void RetainDepends();
    // Retains `dependency`, a new record this one depends on, unless it already did.
    void RetainDepend(AssetBundleSurrogate& dependency);
    // The dependency record was removed; a new record of it is retained again.
    void ForgetDepend(const std::string& dependency) { retainedDepends.erase(dependency); }
    bool HasRetained(const std::string& dependency) const { return retainedDepends.contains(dependency); }
    // The record of a lower-case asset path, created on first request.
    AssetSurrogate& GetAssetSurrogate(const std::string& path);
    // The record has left the manager's cache; it loads nothing from then on.
    void Detach() { detached = true; }
    bool IsDetached() const { return detached; }

    std::string name;
    AssetManager* manager;
    std::shared_ptr<::Engine::AssetBundleCreateRequest> request;
    std::shared_ptr<::Engine::AssetBundle> assetBundle;
    int referenceCount = 0;
    std::unordered_map<std::string, std::unique_ptr<AssetSurrogate>> assetCache;

private:
    bool isLoading = false;
    bool detached = false;
    // Dependencies this record holds a count on, so unloading releases exactly those.
    std::unordered_set<std::string> retainedDepends;
};

}  // namespace GameCore
