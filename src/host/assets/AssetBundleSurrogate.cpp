/*
 * Opens bundles and loads their assets, at once or over several frames, and keeps the records that
 * tell whether a bundle is still in use. A bundle record loads its dependencies through the
 * manager before opening its own file; an asset record then loads by name from the open bundle and
 * holds the result weakly. Both paths share the request and isLoading fields, and a synchronous
 * load takes over a pending request, so the routines check the state again after waiting. Unload
 * looks at neither reference counts nor live assets; callers must decide that first.
 */
#include "host/assets/AssetBundleSurrogate.h"

#include <vector>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"

namespace GameCore {

using AssetSurrogate = AssetManager::AssetBundleSurrogate::AssetSurrogate;

AssetSurrogate::AssetSurrogate(AssetBundleSurrogate* owner, std::string assetName, ::Engine::AssetType type)
    : assetBundleSurrogate(owner), assetName(std::move(assetName)), type(type) {}

// A live pointer is not enough: an object can be destroyed while references to it remain, and it
// then counts as not loaded.
bool AssetSurrogate::IsLoaded() const {
    std::shared_ptr<::Engine::Object> asset = assetRef.lock();
    return asset != nullptr && !asset->IsDestroyed();
}

std::shared_ptr<::Engine::Object> AssetSurrogate::Load() {
    std::shared_ptr<::Engine::Object> result = assetRef.lock();
    if (result != nullptr && !result->IsDestroyed()) {
        return result;
    }
    // A started request is used first. If there is none, or it gives null, the asset is loaded by
    // name, opening the bundle if needed. A failure returns null and clears the request, so a
    // later call tries afresh.
    result = request != nullptr ? request->asset() : nullptr;
    if (result == nullptr && assetBundleSurrogate->Load()) {
        result = assetBundleSurrogate->assetBundle->LoadAsset(assetName, type);
    }
    if (result != nullptr) {
        assetRef = result;
    }
    request.reset();
    return result;
}

::Engine::Routine AssetSurrogate::LoadAsync(std::shared_ptr<AssetBundleSurrogate> bundle, std::string path) {
    AssetSurrogate* asset = &bundle->GetAssetSurrogate(path);
    // This routine does not open the bundle; the bundle's own LoadAssetAsync does so before coming
    // here.
    if (asset->IsLoaded() || !bundle->IsLoaded()) {
        co_return;
    }
    // Routines waiting for the same path share one request.
    if (asset->request == nullptr) {
        asset->request = bundle->assetBundle->LoadAssetAsync(asset->assetName, asset->type);
    }
    while (true) {
        // The record may have gone with an unload while this routine waited; look it up again.
        asset = &bundle->GetAssetSurrogate(path);
        // No request here means that a synchronous Load has settled it or that the record was made
        // anew. Load covers both: it returns the live asset or fetches it.
        if (asset->request == nullptr || asset->request->isDone()) {
            asset->Load();
            co_return;
        }
        co_await ::Engine::WaitForNextFrame();
    }
}

AssetManager::AssetBundleSurrogate::AssetBundleSurrogate(AssetManager* manager, std::string name)
    : name(std::move(name)), manager(manager) {}

AssetManager::AssetBundleSurrogate::~AssetBundleSurrogate() = default;

bool AssetManager::AssetBundleSurrogate::Load() {
    if (detached) {
        return false;
    }
    if (!IsLoaded()) {
        // Tested before the dependencies are loaded, because with a needing b and b needing a each
        // load would lead back to the other without end.
        if (manager->DependsOnItself(name)) {
            ::Engine::Log::Error("AssetBundle " + name + " load failed");
            return false;
        }
        const std::vector<std::string> depends = manager->GetAssetBundleDepends(name);
        for (const std::string& depend : depends) {
            if (!manager->LoadAssetBundle(depend)) {
                ::Engine::Log::Error("AssetBundle " + depend + " load failed");
                return false;
            }
        }
        // A pending open is finished through its request instead of opening the same file a second
        // time.
        if (request != nullptr) {
            assetBundle = request->assetBundle();
        } else {
            const std::string path = manager->ResolveBundlePath(name);
            if (!path.empty()) {
                assetBundle = ::Engine::AssetBundle::LoadFromFile(path);
            }
        }
    }
    // Cleared even when the open failed: waiting routines leave their loop once isLoading is
    // false, and the routine that started the request sees that it was taken.
    request.reset();
    isLoading = false;
    return IsLoaded();
}

::Engine::Routine AssetManager::AssetBundleSurrogate::LoadAsync(std::shared_ptr<AssetBundleSurrogate> self) {
    if (self->IsLoaded()) {
        self->request.reset();
        self->isLoading = false;
        co_return;
    }
    // Another routine is already loading this bundle, so this one only waits for it. It ends the
    // same way on success and failure; callers find out through IsLoaded.
    if (self->isLoading) {
        while (self->isLoading) {
            co_await ::Engine::WaitForNextFrame();
        }
        co_return;
    }
    if (self->detached) {
        co_return;
    }
    if (self->manager->DependsOnItself(self->name)) {
        ::Engine::Log::Error("AssetBundle " + self->name + " load failed");
        co_return;
    }
    self->isLoading = true;
    const std::vector<std::string> depends = self->manager->GetAssetBundleDepends(self->name);
    for (const std::string& depend : depends) {
        ::Engine::Routine dependency = self->manager->LoadAssetBundleAsync(depend);
        co_await std::move(dependency);
        if (self->detached) {
            co_return;
        }
        if (!self->manager->IsAssetBundleLoaded(depend)) {
            ::Engine::Log::Error("AssetBundle " + depend + " load failed");
            self->isLoading = false;
            co_return;
        }
    }
    // A synchronous Load may have opened the bundle while the dependencies were awaited, and the
    // file must not be opened twice.
    if (self->IsLoaded()) {
        self->request.reset();
        self->isLoading = false;
        co_return;
    }
    if (self->request == nullptr) {
        const std::string path = self->manager->ResolveBundlePath(self->name);
        if (!path.empty()) {
            self->request = ::Engine::AssetBundle::LoadFromFileAsync(path);
        }
        if (self->request == nullptr) {
            self->isLoading = false;
            co_return;
        }
    }
    // The local copy keeps the request alive across the waits and allows the comparison after
    // them.
    std::shared_ptr<::Engine::AssetBundleCreateRequest> pending = self->request;
    // Plain frame waits: an awaiter holding a lambda by value trips GCC 12's coroutine temporaries.
    do {
        co_await ::Engine::WaitForNextFrame();
    } while (!pending->isDone());
    // A synchronous load or an unload took the request meanwhile and settled the record.
    if (self->request != pending) {
        co_return;
    }
    self->assetBundle = pending->assetBundle();
    self->isLoading = false;
    self->request.reset();
}

::Engine::Routine AssetManager::AssetBundleSurrogate::LoadAssetAsync(
    std::shared_ptr<AssetBundleSurrogate> self, std::string path) {
    ::Engine::Routine bundle = LoadAsync(self);
    co_await std::move(bundle);
    if (self->IsLoaded() && !self->detached) {
        ::Engine::Routine asset = AssetSurrogate::LoadAsync(self, path);
        co_await std::move(asset);
    }
}

// True means that nothing holds the bundle: the count is zero and no asset records are left. With
// a count of 1 and one cached record the count drops to 0 but the result is false. The count never
// goes below zero here.
bool AssetManager::AssetBundleSurrogate::Release() {
    if (referenceCount > 0) {
        --referenceCount;
    }
    return referenceCount <= 0 && assetCache.empty();
}

// Asset records are pruned only when no open is pending and the count is zero. Dead paths are
// gathered first because erasing inside the loop would invalidate its iterator.
bool AssetManager::AssetBundleSurrogate::IsAlive() {
    if (request != nullptr || referenceCount != 0) {
        return true;
    }
    std::vector<std::string> dead;
    for (const auto& [path, asset] : assetCache) {
        // An asset load under way keeps its record: the routine waiting on it reads it back.
        if (!asset->IsLoaded() && asset->request == nullptr) {
            dead.push_back(path);
        }
    }
    if (!dead.empty()) {
        manager->InvalidateResolved();
    }
    for (const std::string& path : dead) {
        assetCache.erase(path);
    }
    return !assetCache.empty();
}

void AssetManager::AssetBundleSurrogate::Unload() {
    // A pending open would register the bundle after its record is gone.
    if (request != nullptr) {
        std::shared_ptr<::Engine::AssetBundle> opened = request->assetBundle();
        // The request may hand back the bundle already held, which is unloaded below; the
        // comparison avoids unloading it twice.
        if (opened != nullptr && opened != assetBundle) {
            opened->Unload(true);
        }
        request.reset();
    }
    if (assetBundle != nullptr) {
        assetBundle->Unload(true);
        assetBundle.reset();
    }
    manager->InvalidateResolved();
    assetCache.clear();
    isLoading = false;
    ::Engine::Log::Info("AssetBundle " + name + " unloaded");
}

// Safe to repeat: dependencies already retained are skipped, and one without a record is passed
// over, so a later call can pick it up.
void AssetManager::AssetBundleSurrogate::RetainDepends() {
    const std::vector<std::string> depends = manager->GetAssetBundleDepends(name);
    for (const std::string& depend : depends) {
        if (retainedDepends.contains(depend)) {
            continue;
        }
        // Making the record may already have had it retained by this one (see RetainDepend).
        if (auto dependency = manager->GetAssetBundleSurrogate(depend)) {
            RetainDepend(*dependency);
        }
    }
}

void AssetManager::AssetBundleSurrogate::RetainDepend(AssetBundleSurrogate& dependency) {
    // The insert succeeds only the first time, so this bundle adds at most one to a dependency's
    // count, however often it is asked.
    if (retainedDepends.insert(dependency.name).second) {
        dependency.Retain();
    }
}

AssetSurrogate& AssetManager::AssetBundleSurrogate::GetAssetSurrogate(const std::string& path) {
    auto found = assetCache.find(path);
    if (found != assetCache.end()) {
        return *found->second;
    }
    // Records are keyed by the full path, while the bundle is asked for the last part:
    // "ui/icons/a.png" loads as "a.png". Two folders may thus hold equal names in separate
    // records. The type comes from the full path.
    std::size_t slash = path.rfind('/');
    std::string assetName = slash == std::string::npos ? path : path.substr(slash + 1);
    auto made = std::make_unique<AssetSurrogate>(this, std::move(assetName), AssetManager::AssetTypeOf(path));
    return *assetCache.emplace(path, std::move(made)).first->second;
}

}  // namespace GameCore
