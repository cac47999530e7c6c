#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bundle/BundleManifest.h"
#include "engine/scene/Routine.h"
#include "host/assets/AssetBundleConfig.h"
#include "host/core/BaseManager.h"
#include "host/core/IAssetManager.h"

namespace Engine {
class Object;
class Prefab;
class Shader;
}  // namespace Engine

namespace GameCore {

class TaskPool;
class VirtualFile;
class VirtualFileManager;

// Knows which bundle holds which asset path (the asset table) and which bundles each depends on,
// keeps one record per bundle in use with a count of its holders (dependent records, multi-asset
// loads, pins), loads assets synchronously and over frames, and unloads bundles nothing holds when
// asked to collect. Records hold assets weakly: the caller's shared pointer keeps an asset in
// memory. Owned by the engine for the whole process; routines run on the engine's entry
// behaviour. Main thread only.
class AssetManager : public BaseManager, public IAssetManager {
public:
    class AssetBundleSurrogate;
    class AssetLoadTask;
    class AssetsLoadTask;

    // Null callbacks are skipped. The path passed back is the path as the caller gave it.
    using OnAssetLoaded = std::function<void(const std::string& assetPath)>;
    using OnAssetLoadError = std::function<void(const std::string& assetPath)>;
    using OnAssetLoadProgress = std::function<void(int total, int current)>;
    using OnAllAssetsLoaded = std::function<void()>;

    static constexpr const char* ConfigFilename = "assetBundles/asset.json";

    AssetManager();
    ~AssetManager() override;

    // Remembers the engine, takes its file manager and main task pool from the engine's services and
    // reads the table. False
    // with an error line when the table is missing or not a document, or repeats a name.
    bool Init(GameEngine* engine) override;
    // False with an error line as Init; entries read before a repeated name stay.
    bool InitAssetBundleConfig();
    // Rebuilds both maps from the table; records already made stay.
    void ReloadAssetConfig();

    bool HasAsset(const std::string& path) const override;
    // The file of the path's bundle can be found.
    bool IsAssetExist(const std::string& path);
    // The path's bundle has a record and the asset's record holds a live asset.
    bool IsAssetLoaded(const std::string& path) const override;
    void RetainAssetBundleByAsset(const std::string& path);
    void ReleaseAssetBundleByAsset(const std::string& path);
    // Bundles of the path's dependency tree missing on disk, depth first, each bundle before its
    // dependencies; an entry is null where the file table has no record for the bundle.
    std::vector<std::shared_ptr<const VirtualFile>> GetNotExistDependBundleVirtualFiles(
        const std::string& path);
    std::vector<std::string> GetNotExistDependBundleFileNames(const std::string& path);
    // `bundleName` is below the "assetBundles/" folder. Pinning loads every asset of the bundle and
    // holds them strongly; a second pin of the same bundle does nothing.
    void LoadAssetBundlePersistent(const std::string& bundleName);
    void ClearPersistentBundle(const std::string& bundleName);
    // Unloads every bundle that is not alive; CollectForce unloads every bundle, destroying its
    // assets even where still in use.
    void Collect();
    void CollectForce();

    // Synchronous typed loads: null with an error line for an unknown path, a bundle that does not
    // load, an absent asset or one of another type.
    std::shared_ptr<::Engine::Prefab> GetPrefab(const std::string& path) override;
    std::shared_ptr<::Engine::Texture2D> GetTexture2D(const std::string& path) override;
    std::shared_ptr<::Engine::Shader> GetShader(const std::string& path);
    std::shared_ptr<::Engine::Sprite> GetSprite(const std::string& path) override;
    std::shared_ptr<::Engine::AudioClip> GetAudioClip(const std::string& path) override;
    std::shared_ptr<::Engine::Object> GetAsset(const std::string& path) override;

    // Queues one multi-asset load in the engine's main task pool; every callback may be null. An
    // empty list, or one holding an empty path, still ends: see AssetsLoadTask.
    void LoadAssetsAsync(const std::vector<std::string>& assetPaths, OnAssetLoaded onLoad,
                         OnAssetLoadProgress onProgress, OnAllAssetsLoaded onComplete,
                         OnAssetLoadError onError);
    // Frees unreferenced assets, runs the engine's collection and Collect, then calls onComplete
    // once. Nothing happens without an entry behaviour.
    void GarbageCollect(OnAllAssetsLoaded onComplete);

    bool LoadAssetBundle(const std::string& bundleFileName);
    bool IsAssetBundleLoaded(const std::string& bundleFileName);
    ::Engine::Routine LoadAssetBundleAsync(const std::string& bundleFileName);
    ::Engine::Routine LoadAssetAsync(const std::string& path);

    // Read-ahead for multi-asset loads: starts the engine's asynchronous load of the path's asset
    // when its bundle is loaded. False while the bundle is not loaded yet (it may be later); true
    // once started, already loaded or never loadable.
    bool StartAssetLoad(const std::string& path);
    // Takes a finished load started by StartAssetLoad into its asset record, as the asset routine
    // would. False while that load is still running.
    bool SettleAssetLoad(const std::string& path);

    // The record of a bundle in use, created (with its dependencies retained) when the file can be
    // found; null otherwise. A new record is also retained by every record already made that
    // depends on it (a dependency whose file arrived late), once each.
    std::shared_ptr<AssetBundleSurrogate> GetAssetBundleSurrogate(const std::string& bundleFileName);
    const std::vector<std::string>& GetAssetBundleDepends(const std::string& bundleFileName) const;
    // The bundle is reachable from its own dependencies (a bad table); such a bundle never loads.
    bool DependsOnItself(const std::string& bundleFileName) const;
    void UnloadAssetBundle(const std::string& bundleFileName, bool force);
    // The path the engine opens for a bundle file name: the search result, packaged files as
    // "<data path>!assets/..."; "" when the file cannot be found.
    std::string ResolveBundlePath(const std::string& bundleFileName);
    // Records were removed or the table changed: the getters' remembered lookups are stale.
    void InvalidateResolved() { ++resolvedGeneration; }
    // The engine's full collection of unreferenced host objects, when the engine installed one.
    void RunEngineGarbageCollect();
    // A retired manager closes its bundles, keeping the assets scenes and scripts still use, so its
    // successor can open the same files.
    void CloseBundlesKeepingAssets();
    // Starts a routine on the engine's entry behaviour (nothing without one).
    ::Engine::Coroutine StartRoutine(::Engine::Routine routine) { return StartCoroutine(std::move(routine)); }

    VirtualFileManager* FileManager() const { return fileManager; }
    TaskPool* MainTaskPool() const { return mainTaskPool; }

    // The engine type an asset path asks for, from its leading word.
    static ::Engine::AssetType AssetTypeOf(const std::string& lowerPath);
    static std::string ToLower(const std::string& text);

    // Read only: they change through the operations above, which keep the getters' remembered
    // lookups in step.
    const std::unordered_map<std::string, AssetBundleEntryConfig>& Name2Bundle() const { return name2bundle; }
    const std::unordered_map<std::string, std::string>& Asset2Bundle() const { return asset2bundle; }
    const std::unordered_map<std::string, std::shared_ptr<AssetBundleSurrogate>>& AssetBundleCache() const {
        return assetBundleCache;
    }
    const std::unordered_map<std::string, std::vector<std::shared_ptr<::Engine::Object>>>& PersistentCache() const {
        return persistentCache;
    }

private:
    std::unordered_map<std::string, AssetBundleEntryConfig> name2bundle;
    std::unordered_map<std::string, std::string> asset2bundle;
    std::unordered_map<std::string, std::shared_ptr<AssetBundleSurrogate>> assetBundleCache;
    std::unordered_map<std::string, std::vector<std::shared_ptr<::Engine::Object>>> persistentCache;

    template <class T>
    std::shared_ptr<T> GetTyped(const std::string& path);
    std::shared_ptr<::Engine::Object> LoadTyped(const std::string& path,
                                                bool (*accepts)(const ::Engine::Object&));
    void CollectMissing(const std::string& bundleFileName, bool byVirtualFile,
                        std::vector<std::shared_ptr<const VirtualFile>>* files,
                        std::vector<std::string>* names, int depth);
    static ::Engine::Routine LoadBundleRoutine(AssetManager* manager, std::string bundleFileName);
    static ::Engine::Routine LoadAssetRoutine(AssetManager* manager, std::string path);
    static ::Engine::Routine GarbageCollectRoutine(AssetManager* manager, OnAllAssetsLoaded onComplete);

    VirtualFileManager* fileManager = nullptr;
    TaskPool* mainTaskPool = nullptr;
    // Path to its bundle and asset record, so a getter of a loaded asset costs one lookup; valid
    // while the generation is unchanged, since records only go away through an invalidation.
    struct ResolvedCache;
    std::unique_ptr<ResolvedCache> resolved;
    std::uint64_t resolvedGeneration = 0;
};

}  // namespace GameCore
