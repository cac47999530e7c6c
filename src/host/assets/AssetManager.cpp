/*
 * Turns asset paths into loaded assets by way of the bundles that contain them. Two tables read
 * from the config lead from a lower-case asset path to its bundle and from a bundle to its
 * dependencies; the bundle's record in assetBundleCache then does the loading and counting. Init
 * has to run first, since the tables and the file manager are empty before it. Synchronous getters
 * meet in LoadTyped, which remembers resolved paths, while asynchronous loads use routines or the
 * StartAssetLoad and SettleAssetLoad pair. Records stay cached until an unload or a collect
 * removes them, and a removal must also invalidate the remembered paths, which hold raw pointers
 * into the records.
 */
#include "host/assets/AssetManager.h"

#include <algorithm>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Prefab.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "host/assets/AssetBundleSurrogate.h"
#include "host/assets/AssetsLoadTask.h"
#include "host/assets/WaitForGarbageCollect.h"
#include "host/core/EngineServices.h"
#include "host/core/TaskPool.h"
#include "host/files/FileUtility.h"
#include "host/files/VirtualFileManager.h"

namespace GameCore {
namespace {

const EngineServices& Access() {
    return EngineServices::Installed();
}

// Tests the same A to Z range that ToLower changes, so a text without a hit equals its own
// lower-case form and needs no copy.
bool HasUpper(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// "stem.hash.ext" names the virtual file "stem.ext"; names with fewer dots are their own.
std::string VirtualNameOf(const std::string& bundleFileName) {
    // For "ui.3f2a.ab" the last dot is at 7 and the one before it at 2, which gives "ui" + ".ab" =
    // "ui.ab". "ui.ab" has no second dot and comes back unchanged. A dot at 0 is ruled out first
    // because last - 1 would wrap round to the largest index.
    std::size_t last = bundleFileName.rfind('.');
    if (last == std::string::npos || last == 0) {
        return bundleFileName;
    }
    std::size_t second = bundleFileName.rfind('.', last - 1);
    if (second == std::string::npos) {
        return bundleFileName;
    }
    return bundleFileName.substr(0, second) + bundleFileName.substr(last);
}

// GetAssetBundleDepends returns a reference, so an unlisted bundle needs an empty list that
// outlives the call.
const std::vector<std::string> NoDepends;

}  // namespace

// Shortcut from a lower-case asset path to its bundle record and asset record, sparing LoadTyped
// the table and cache lookups on repeated requests. It owns neither record.
struct AssetManager::ResolvedCache {
    struct Entry {
        AssetBundleSurrogate* record = nullptr;
        AssetBundleSurrogate::AssetSurrogate* asset = nullptr;
        // The value of resolvedGeneration when the entry was stored. The two pointers above may be
        // followed only while both still match; after an invalidation they can point at destroyed
        // records.
        std::uint64_t generation = 0;
        // The last object a type check let through, and that check: an asset record only ever
        // yields objects of one kind, so the same object need not be checked again.
        const ::Engine::Object* accepted = nullptr;
        // Kept next to the object because acceptance holds for one type only: an object let
        // through as a sprite says nothing about a request for a prefab.
        bool (*acceptedBy)(const ::Engine::Object&) = nullptr;
    };
    std::unordered_map<std::string, Entry> entries;
};

AssetManager::AssetManager() : resolved(std::make_unique<ResolvedCache>()) {}

AssetManager::~AssetManager() {
    // Routines still working on a record must find it detached, not loading into a dead manager.
    for (auto& [name, record] : assetBundleCache) {
        record->Detach();
    }
}

// The services are fetched before the config is read, because the config itself is found through
// the file manager. A missing task pool does not fail Init; only LoadAssetsAsync needs it here.
bool AssetManager::Init(GameEngine* gameEngine) {
    BaseManager::Init(gameEngine);
    // The table lookups below need the virtual file manager's own; another file manager is none.
    fileManager = dynamic_cast<VirtualFileManager*>(Access().fileManager ? Access().fileManager(gameEngine) : nullptr);
    mainTaskPool = Access().mainTaskPool ? Access().mainTaskPool(gameEngine) : nullptr;
    return InitAssetBundleConfig();
}

// Fills both tables and returns false when the config is missing, cannot be parsed, or lists a
// bundle or an asset twice. Entries stored before a duplicate was met stay in the tables.
bool AssetManager::InitAssetBundleConfig() {
    const std::string path = fileManager != nullptr ? fileManager->SearchFile(ConfigFilename) : "";
    ::Engine::Log::Info("ConfigPath: " + path);
    std::optional<AssetBundleConfig> config;
    if (!path.empty()) {
        std::string error;
        config = AssetBundleConfig::Parse(FileUtility::ReadTextFromFile(path), error);
        if (!config) {
            ::Engine::Log::Error("AssetManager::InitAssetBundleConfig: cannot parse \"" + path +
                                 "\": " + error);
        }
    }
    if (!config) {
        ::Engine::Log::Error("Config Is Null");
        return false;
    }
    ::Engine::Log::Info("Config Bundle Count: " + std::to_string(config->bundle.size()));
    for (AssetBundleEntryConfig& entry : config->bundle) {
        if (name2bundle.contains(entry.filename)) {
            ::Engine::Log::Error("AssetManager::InitAssetBundleConfig: bundle \"" + entry.filename +
                                 "\" is listed twice");
            return false;
        }
        // The key is copied from the file name before the entry is moved into the value, so from
        // here on the name must be read from `stored`, not from `entry`.
        auto& stored = name2bundle.emplace(entry.filename, std::move(entry)).first->second;
        for (const std::string& asset : stored.asset) {
            // Paths are stored as the config gives them, while lookups use the lower-case form, so
            // a key has to be lower case to be found. An asset may belong to one bundle only,
            // since the table leads to a single file.
            if (!asset2bundle.emplace(asset, stored.filename).second) {
                ::Engine::Log::Error("AssetManager::InitAssetBundleConfig: asset \"" + asset + "\" of \"" +
                                     stored.filename + "\" is already in \"" + asset2bundle[asset] + "\"");
                return false;
            }
        }
    }
    return true;
}

// The tables are emptied first because a second read over the old entries would stop at the first
// bundle as listed twice. Bundle records already in the cache, with their counts and loaded
// assets, stay as they are.
void AssetManager::ReloadAssetConfig() {
    InvalidateResolved();
    name2bundle.clear();
    asset2bundle.clear();
    (void)InitAssetBundleConfig();
}

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale
// and multi-byte characters survive.
std::string AssetManager::ToLower(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

::Engine::AssetType AssetManager::AssetTypeOf(const std::string& lowerPath) {
    using ::Engine::AssetType;
    if (lowerPath.starts_with("prefab")) {
        return AssetType::Prefab;
    }
    if (lowerPath.starts_with("sprite")) {
        return AssetType::Sprite;
    }
    if (lowerPath.starts_with("texture")) {
        return AssetType::Texture2D;
    }
    if (lowerPath.starts_with("audio")) {
        return AssetType::AudioClip;
    }
    if (lowerPath.starts_with("shader")) {
        return AssetType::Shader;
    }
    // Has to be tested before "skeleton", which is a prefix of it: "skeletonatlas/hero" would
    // otherwise be taken for SkeletonData.
    if (lowerPath.starts_with("skeletonatlas")) {
        return AssetType::SkeletonAtlas;
    }
    if (lowerPath.starts_with("skeleton")) {
        return AssetType::SkeletonData;
    }
    return AssetType::Any;
}

// Asks the table only; the bundle's file may still be absent, which is what IsAssetExist checks.
bool AssetManager::HasAsset(const std::string& path) const {
    return asset2bundle.contains(ToLower(path));
}

bool AssetManager::IsAssetExist(const std::string& path) {
    auto found = asset2bundle.find(ToLower(path));
    return found != asset2bundle.end() && fileManager != nullptr &&
           !fileManager->SearchFile(found->second).empty();
}

// A pure query: it searches the cache without creating a record, so asking about an asset neither
// loads nor retains anything. The asset counts as loaded only while it is live, even if its record
// exists.
bool AssetManager::IsAssetLoaded(const std::string& path) const {
    const std::string lower = ToLower(path);
    auto bundle = asset2bundle.find(lower);
    if (bundle == asset2bundle.end()) {
        return false;
    }
    auto record = assetBundleCache.find(bundle->second);
    if (record == assetBundleCache.end()) {
        return false;
    }
    auto asset = record->second->assetCache.find(lower);
    return asset != record->second->assetCache.end() && asset->second->IsLoaded();
}

// Creates the bundle's record when there is none, which also retains its dependencies, but does
// not open the bundle. Nothing is counted when the path is unknown or the file cannot be found.
void AssetManager::RetainAssetBundleByAsset(const std::string& path) {
    auto bundle = asset2bundle.find(ToLower(path));
    if (bundle == asset2bundle.end()) {
        return;
    }
    if (auto record = GetAssetBundleSurrogate(bundle->second)) {
        record->Retain();
    }
}

// Looks in the cache only, so a release never creates a record. The bundle is not unloaded here
// even when the count reaches zero; a later Collect does that.
void AssetManager::ReleaseAssetBundleByAsset(const std::string& path) {
    auto bundle = asset2bundle.find(ToLower(path));
    if (bundle == asset2bundle.end()) {
        return;
    }
    auto record = assetBundleCache.find(bundle->second);
    if (record != assetBundleCache.end()) {
        (void)record->second->Release();
    }
}

// Walks the dependency tree depth first, the bundle itself before its dependencies, and fills
// `files` or `names` according to byVirtualFile; the other pointer may be null. A bundle reached
// by two routes is listed twice. For two bundles that depend on each other the walk visits A, B, A
// at depths 0 to 2 and stops at 3, as the table has two entries.
void AssetManager::CollectMissing(const std::string& bundleFileName, bool byVirtualFile,
                                  std::vector<std::shared_ptr<const VirtualFile>>* files,
                                  std::vector<std::string>* names, int depth) {
    // A path through the tree visits each bundle once unless the table has a cycle.
    if (depth > static_cast<int>(name2bundle.size()) || fileManager == nullptr) {
        return;
    }
    if (byVirtualFile) {
        // The two modes test different names: this one searches for the bundle's full file name,
        // the other for the name without its middle part. A file present only as "ui.ab" is
        // therefore missing here for "ui.3f2a.ab" but not in the other mode.
        if (fileManager->SearchFile(bundleFileName).empty()) {
            files->push_back(fileManager->GetVirtualFileByVirtualName(VirtualNameOf(bundleFileName)));
        }
    } else if (fileManager->SearchFile(VirtualNameOf(bundleFileName)).empty()) {
        names->push_back(bundleFileName);
        ::Engine::Log::Info("[RecursivelyGetNotExistDependBundleFileNames] added to list: " + bundleFileName);
    }
    for (const std::string& depend : GetAssetBundleDepends(bundleFileName)) {
        CollectMissing(depend, byVirtualFile, files, names, depth + 1);
    }
}

// An unknown path gives an empty list, the same answer as for a bundle with nothing missing;
// HasAsset tells the two apart.
std::vector<std::shared_ptr<const VirtualFile>> AssetManager::GetNotExistDependBundleVirtualFiles(
    const std::string& path) {
    std::vector<std::shared_ptr<const VirtualFile>> files;
    auto bundle = asset2bundle.find(ToLower(path));
    if (bundle != asset2bundle.end()) {
        CollectMissing(bundle->second, true, &files, nullptr, 0);
    }
    return files;
}

std::vector<std::string> AssetManager::GetNotExistDependBundleFileNames(const std::string& path) {
    std::vector<std::string> names;
    auto bundle = asset2bundle.find(ToLower(path));
    if (bundle != asset2bundle.end()) {
        CollectMissing(bundle->second, false, nullptr, &names, 0);
    }
    return names;
}

// Pins a bundle in two ways: strong references keep its assets live, and one count keeps its
// record. Both are taken only after a successful load, so a failed attempt leaves no pin and can
// be repeated. A second call for a pinned bundle returns early and adds no count.
void AssetManager::LoadAssetBundlePersistent(const std::string& bundleName) {
    const std::string path =
        fileManager != nullptr ? fileManager->GetRealPathByVirtualName("assetBundles/" + bundleName) : "";
    if (persistentCache.contains(path)) {
        return;
    }
    auto record = GetAssetBundleSurrogate(path);
    if (record == nullptr || !record->Load()) {
        return;
    }
    persistentCache.emplace(path, record->assetBundle->LoadAllAssets());
    record->Retain();
}

void AssetManager::ClearPersistentBundle(const std::string& bundleName) {
    const std::string path =
        fileManager != nullptr ? fileManager->GetRealPathByVirtualName("assetBundles/" + bundleName) : "";
    // The erase drops the asset references and also shows whether a pin existed. Without that
    // check a repeated call would give back a count that belongs to another holder.
    if (persistentCache.erase(path) == 0) {
        return;
    }
    auto record = assetBundleCache.find(path);
    if (record != assetBundleCache.end()) {
        (void)record->second->Release();
    }
}

// Returns the cached record or makes one, and null when the bundle's file cannot be found. A new
// record is not loaded yet.
std::shared_ptr<AssetManager::AssetBundleSurrogate> AssetManager::GetAssetBundleSurrogate(
    const std::string& bundleFileName) {
    auto found = assetBundleCache.find(bundleFileName);
    if (found != assetBundleCache.end()) {
        return found->second;
    }
    if (fileManager == nullptr || fileManager->SearchFile(bundleFileName).empty()) {
        return nullptr;
    }
    auto record = std::make_shared<AssetBundleSurrogate>(this, bundleFileName);
    // Cached before its dependencies are retained, so a table with a cycle ends instead of recursing.
    assetBundleCache.emplace(bundleFileName, record);
    // Records made while this bundle's file was missing (a content update delivering it late)
    // hold it like any other dependency, or Collect would unload it under them.
    for (auto& [name, other] : assetBundleCache) {
        // For example, C lists B but was made while B's file was missing, so it holds no count on
        // B. When B gets its record, C takes that count here. Records that already retained B are
        // skipped.
        if (other != record && !other->HasRetained(bundleFileName)) {
            const std::vector<std::string>& depends = GetAssetBundleDepends(name);
            if (std::find(depends.begin(), depends.end(), bundleFileName) != depends.end()) {
                other->RetainDepend(*record);
            }
        }
    }
    // Dependencies without a record can get one during this call, so making one record may fill
    // the cache with its whole dependency tree.
    record->RetainDepends();
    return record;
}

// The reference points into name2bundle and is valid only until the tables are cleared by
// ReloadAssetConfig.
const std::vector<std::string>& AssetManager::GetAssetBundleDepends(const std::string& bundleFileName) const {
    auto found = name2bundle.find(bundleFileName);
    return found != name2bundle.end() ? found->second.depend : NoDepends;
}

// Searches the dependencies for a way back to the bundle, with an explicit stack instead of
// recursion. With A to B and B to A the answer for A is true. With A to B, B to C and C to B it is
// false for A, and the set of seen names ends the inner cycle.
bool AssetManager::DependsOnItself(const std::string& bundleFileName) const {
    std::vector<const std::string*> pending;
    std::unordered_set<std::string> seen;
    for (const std::string& depend : GetAssetBundleDepends(bundleFileName)) {
        pending.push_back(&depend);
    }
    while (!pending.empty()) {
        // The reference is to a string in the table, not to the stack slot, so it stays valid
        // after the pop.
        const std::string& next = *pending.back();
        pending.pop_back();
        if (next == bundleFileName) {
            return true;
        }
        if (seen.insert(next).second) {
            for (const std::string& depend : GetAssetBundleDepends(next)) {
                pending.push_back(&depend);
            }
        }
    }
    return false;
}

// Removes one record, then any dependency that nothing else holds. Without `force` a record still
// alive is left alone; with it, counts and live assets are ignored for this bundle.
void AssetManager::UnloadAssetBundle(const std::string& bundleFileName, bool force) {
    auto found = assetBundleCache.find(bundleFileName);
    if (found == assetBundleCache.end()) {
        return;
    }
    // This copy keeps the record alive after it is erased from the cache, as its list of retained
    // dependencies is still read below.
    std::shared_ptr<AssetBundleSurrogate> record = found->second;
    if (!force && record->IsAlive()) {
        return;
    }
    // Comes before the unload, so no remembered path can lead to a record that is about to go.
    InvalidateResolved();
    record->Unload();
    // Erasing before the recursion below is what ends a dependency cycle: coming back to this name
    // finds nothing and returns.
    assetBundleCache.erase(bundleFileName);
    record->Detach();
    for (auto& [name, other] : assetBundleCache) {
        other->ForgetDepend(bundleFileName);
    }
    // A pin whose assets were just destroyed would otherwise block pinning the bundle again.
    persistentCache.erase(bundleFileName);
    // Only records still in the cache: making one here would only unload it again, and never ends
    // for a table with a cycle.
    const std::vector<std::string> depends = GetAssetBundleDepends(bundleFileName);
    for (const std::string& depend : depends) {
        auto dependency = assetBundleCache.find(depend);
        // Only counts this record really took are given back. If A and C both retain B, its count
        // is 2; unloading A brings it to 1 and B stays, and unloading C later brings it to 0 and
        // can unload B too.
        if (dependency != assetBundleCache.end() && record->HasRetained(depend) &&
            dependency->second->Release()) {
            UnloadAssetBundle(depend, force);
        }
    }
}

// Works on a copy of the names, because an unload erases from the map and may take dependencies
// with it. Each name is looked up again for the same reason: an earlier step may have removed it.
void AssetManager::Collect() {
    std::vector<std::string> names;
    names.reserve(assetBundleCache.size());
    for (const auto& [name, record] : assetBundleCache) {
        names.push_back(name);
    }
    for (const std::string& name : names) {
        auto found = assetBundleCache.find(name);
        if (found != assetBundleCache.end() && !found->second->IsAlive()) {
            UnloadAssetBundle(name, false);
        }
    }
}

// Unloads whatever the cache holds, regardless of counts and live assets. Names already removed as
// dependencies of an earlier one are ignored by UnloadAssetBundle.
void AssetManager::CollectForce() {
    std::vector<std::string> names;
    names.reserve(assetBundleCache.size());
    for (const auto& [name, record] : assetBundleCache) {
        names.push_back(name);
    }
    for (const std::string& name : names) {
        UnloadAssetBundle(name, true);
    }
}

// A path found under "assets/" is joined to the data path with "!": "assets/a.ab" becomes the data
// path followed by "!assets/a.ab". Other results come back unchanged, including the empty one for
// a file not found.
std::string AssetManager::ResolveBundlePath(const std::string& bundleFileName) {
    std::string found = fileManager != nullptr ? fileManager->SearchFile(bundleFileName) : "";
    if (found.starts_with("assets/")) {
        return ::Engine::Application::dataPath() + "!" + found;
    }
    return found;
}

bool AssetManager::LoadAssetBundle(const std::string& bundleFileName) {
    auto record = GetAssetBundleSurrogate(bundleFileName);
    return record != nullptr && record->Load();
}

// Not a pure query: when the file exists, a bundle without a record gets one, and its dependencies
// are retained.
bool AssetManager::IsAssetBundleLoaded(const std::string& bundleFileName) {
    auto record = GetAssetBundleSurrogate(bundleFileName);
    return record != nullptr && record->IsLoaded();
}

::Engine::Routine AssetManager::LoadBundleRoutine(AssetManager* manager, std::string bundleFileName) {
    // The name is a by-value parameter because the routine can outlive the call that made it; a
    // reference could dangle after the first suspension. The manager is a plain pointer and has to
    // outlive the routine's use of it.
    auto record = manager->GetAssetBundleSurrogate(bundleFileName);
    if (record == nullptr || record->IsLoaded()) {
        co_return;
    }
    ::Engine::Routine load = AssetBundleSurrogate::LoadAsync(record);
    co_await std::move(load);
}

::Engine::Routine AssetManager::LoadAssetBundleAsync(const std::string& bundleFileName) {
    return LoadBundleRoutine(this, bundleFileName);
}

::Engine::Routine AssetManager::LoadAssetRoutine(AssetManager* manager, std::string path) {
    // Ends without a result in all cases, so a caller finds out whether the load worked by asking
    // IsAssetLoaded afterwards. An unknown path is logged; a bundle whose file is missing just
    // ends the routine.
    const std::string lower = ToLower(path);
    auto bundle = manager->asset2bundle.find(lower);
    if (bundle == manager->asset2bundle.end()) {
        ::Engine::Log::Error("cannot find assetBundleName for " + path);
        co_return;
    }
    auto record = manager->GetAssetBundleSurrogate(bundle->second);
    if (record == nullptr) {
        co_return;
    }
    ::Engine::Routine load = AssetBundleSurrogate::LoadAssetAsync(record, lower);
    co_await std::move(load);
}

::Engine::Routine AssetManager::LoadAssetAsync(const std::string& path) {
    return LoadAssetRoutine(this, path);
}

// One polling step of an asset load. False means the bundle is not loaded yet and the call should
// be repeated; true means there is nothing more to start, either because a request is running, the
// asset is live, or the load cannot happen. It does not load the bundle itself, so that must be
// started elsewhere.
bool AssetManager::StartAssetLoad(const std::string& path) {
    const std::string lower = ToLower(path);
    auto bundle = asset2bundle.find(lower);
    if (bundle == asset2bundle.end()) {
        return true;
    }
    auto found = assetBundleCache.find(bundle->second);
    if (found == assetBundleCache.end()) {
        // Without a record, waiting makes sense only while the bundle's file can be found;
        // otherwise the answer is true, so the caller does not wait for a bundle that cannot load.
        return fileManager == nullptr || fileManager->SearchFile(bundle->second).empty();
    }
    if (found->second->IsDetached()) {
        return true;
    }
    if (!found->second->IsLoaded()) {
        return false;
    }
    AssetBundleSurrogate& record = *found->second;
    AssetBundleSurrogate::AssetSurrogate& asset = record.GetAssetSurrogate(lower);
    // Both tests are needed: a live asset needs no request, and replacing a pending one would lose
    // its result and load the asset twice.
    if (!asset.IsLoaded() && asset.request == nullptr) {
        asset.request = record.assetBundle->LoadAssetAsync(asset.assetName, asset.type);
    }
    return true;
}

// The second polling step, used after StartAssetLoad returned true. False means the request is
// still running. True means no request is pending any more, which includes failed and unknown
// assets, so success has to be checked separately.
bool AssetManager::SettleAssetLoad(const std::string& path) {
    const std::string lower = ToLower(path);
    auto bundle = asset2bundle.find(lower);
    auto found =
        bundle != asset2bundle.end() ? assetBundleCache.find(bundle->second) : assetBundleCache.end();
    if (found == assetBundleCache.end()) {
        return true;
    }
    auto asset = found->second->assetCache.find(lower);
    if (asset == found->second->assetCache.end() || asset->second->request == nullptr) {
        return true;
    }
    AssetBundleSurrogate::AssetSurrogate& record = *asset->second;
    if (!record.request->isDone()) {
        return false;
    }
    // Only the request's result: a failed load is not tried again here.
    if (std::shared_ptr<::Engine::Object> loaded = record.request->asset()) {
        record.assetRef = loaded;
    }
    // Dropped even when the request gave no asset, so that a later StartAssetLoad can issue a new
    // one.
    record.request.reset();
    return true;
}

// Shared path of the typed getters and GetAsset. `accepts` decides whether the object has the
// wanted type; null accepts any object. A missing asset and one of the wrong type both end in a
// logged error and a null result.
std::shared_ptr<::Engine::Object> AssetManager::LoadTyped(const std::string& path,
                                                          bool (*accepts)(const ::Engine::Object&)) {
    // Lower-case paths, the usual case, are looked up without a copy.
    std::string lowered;
    // `lowered` is declared outside so that the reference stays valid: it names either the
    // caller's string or this copy.
    const std::string& lower = HasUpper(path) ? (lowered = ToLower(path)) : path;
    std::shared_ptr<::Engine::Object> result;
    auto known = resolved->entries.find(lower);
    if (known != resolved->entries.end() && known->second.generation == resolvedGeneration) {
        ResolvedCache::Entry& entry = known->second;
        // Load is called even for a remembered path, because the record can outlive its open
        // bundle, for instance after CloseBundlesKeepingAssets.
        if (entry.record->Load()) {
            result = entry.asset->Load();
        }
        if (result != nullptr && accepts != nullptr) {
            // Repeated requests for the same live object end here without a type check. Both parts
            // must match, since another getter passes another check.
            if (result.get() == entry.accepted && accepts == entry.acceptedBy) {
                return result;
            }
            if (accepts(*result)) {
                entry.accepted = result.get();
                entry.acceptedBy = accepts;
                return result;
            }
        }
    } else {
        auto bundle = asset2bundle.find(lower);
        if (bundle == asset2bundle.end()) {
            ::Engine::Log::Error("cannot find assetBundleName for " + path);
            return nullptr;
        }
        std::shared_ptr<AssetBundleSurrogate> record = GetAssetBundleSurrogate(bundle->second);
        if (record != nullptr && record->Load()) {
            AssetBundleSurrogate::AssetSurrogate& asset = record->GetAssetSurrogate(lower);
            result = asset.Load();
            // Loading may have pruned or unloaded records; remember only what is still current.
            const std::uint64_t generation = resolvedGeneration;
            // The address is compared because a replaced asset record would have the same path but
            // be a different object, and the entry must not keep the old pointer.
            if (assetBundleCache.contains(bundle->second) && &record->GetAssetSurrogate(lower) == &asset) {
                resolved->entries[lower] = {record.get(), &asset, generation};
            }
        }
    }
    // Also reached from the remembered path when the object was not accepted there, so a wrong
    // type is turned into null in one place.
    if (result != nullptr && accepts != nullptr && !accepts(*result)) {
        result.reset();
    }
    if (result == nullptr) {
        auto bundle = asset2bundle.find(lower);
        ::Engine::Log::Error("cannot find asset for " + path + " at " +
                             (bundle != asset2bundle.end() ? bundle->second : std::string()));
    }
    return result;
}

// The lambda captures nothing and so converts to the plain function pointer LoadTyped stores and
// compares. The static cast is valid because LoadTyped returns only null or an object that passed
// this dynamic_cast.
template <class T>
std::shared_ptr<T> AssetManager::GetTyped(const std::string& path) {
    return std::static_pointer_cast<T>(LoadTyped(
        path, [](const ::Engine::Object& object) { return dynamic_cast<const T*>(&object) != nullptr; }));
}

std::shared_ptr<::Engine::Prefab> AssetManager::GetPrefab(const std::string& path) {
    return GetTyped<::Engine::Prefab>(path);
}

std::shared_ptr<::Engine::Texture2D> AssetManager::GetTexture2D(const std::string& path) {
    return GetTyped<::Engine::Texture2D>(path);
}

std::shared_ptr<::Engine::Shader> AssetManager::GetShader(const std::string& path) {
    return GetTyped<::Engine::Shader>(path);
}

std::shared_ptr<::Engine::Sprite> AssetManager::GetSprite(const std::string& path) {
    return GetTyped<::Engine::Sprite>(path);
}

std::shared_ptr<::Engine::AudioClip> AssetManager::GetAudioClip(const std::string& path) {
    return GetTyped<::Engine::AudioClip>(path);
}

std::shared_ptr<::Engine::Object> AssetManager::GetAsset(const std::string& path) {
    return LoadTyped(path, nullptr);
}

// Only queues the work; the callbacks come from the task later. Without a pool none of them is
// called, not even onError.
void AssetManager::LoadAssetsAsync(const std::vector<std::string>& assetPaths, OnAssetLoaded onLoad,
                                   OnAssetLoadProgress onProgress, OnAllAssetsLoaded onComplete,
                                   OnAssetLoadError onError) {
    if (mainTaskPool == nullptr) {
        ::Engine::Log::Error("AssetManager::LoadAssetsAsync: there is no task pool");
        return;
    }
    mainTaskPool->AddTask(std::make_shared<AssetsLoadTask>(this, assetPaths, std::move(onLoad),
                                                           std::move(onProgress), std::move(onComplete),
                                                           std::move(onError)));
}

// Does nothing when the host has installed no collection service.
void AssetManager::RunEngineGarbageCollect() {
    if (Access().garbageCollect) {
        Access().garbageCollect(engine);
    }
}

::Engine::Routine AssetManager::GarbageCollectRoutine(AssetManager* manager, OnAllAssetsLoaded onComplete) {
    // The wait object lives in the routine's frame and is asked once per frame. If it has nothing
    // to wait for at the first question, onComplete runs without a frame in between.
    WaitForGarbageCollect wait(manager);
    while (wait.keepWaiting()) {
        co_await ::Engine::WaitForNextFrame();
    }
    if (onComplete) {
        onComplete();
    }
}

void AssetManager::GarbageCollect(OnAllAssetsLoaded onComplete) {
    StartCoroutine(GarbageCollectRoutine(this, std::move(onComplete)));
}

// Closes the open bundles but leaves the assets loaded from them in place. The records stay cached
// with their counts and asset records, so remembered paths remain valid; a record merely counts as
// not loaded until its next Load.
void AssetManager::CloseBundlesKeepingAssets() {
    for (auto& [name, record] : assetBundleCache) {
        if (record->assetBundle) {
            record->assetBundle->Unload(false);
            record->assetBundle.reset();
        }
    }
}

}  // namespace GameCore
