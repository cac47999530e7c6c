#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/assets/AssetManager.h"
#include "host/core/Task.h"
#include "host/core/TaskPool.h"

namespace GameCore {

// Loads a list of assets, at most four at once in its own pool, reporting each load, progress and
// completion, or the first failure. It retains the bundle of every path (once per path) when made
// and releases them all once, at completion or at the first failure. An empty list completes at
// Start: onProgress(0, 0), then onComplete. A list holding an empty path fails at Start with an
// error line: onError(""), nothing loaded.
// Either way the task ends done, so it never keeps a slot of the pool that runs it. After a
// failure the loads already running still report onLoad, onProgress or onError; queued ones never
// start.
class AssetManager::AssetsLoadTask : public Task, public std::enable_shared_from_this<AssetsLoadTask> {
public:
    AssetsLoadTask(AssetManager* manager, std::vector<std::string> assetPaths, OnAssetLoaded onLoad,
                   OnAssetLoadProgress onProgress, OnAllAssetsLoaded onComplete, OnAssetLoadError onError);

    void Start() override;

    AssetManager* manager;
    std::vector<std::string> assetPaths;
    TaskPool taskPool{4};
    OnAssetLoaded onLoad;
    OnAssetLoadProgress onProgress;
    OnAssetLoadError onError;
    OnAllAssetsLoaded onComplete;
    int total = 0;
    int current = 0;

private:
    void OnLoaded(const std::string& path);
    void OnError(const std::string& path);
    void ReleaseBundles();
    static ::Engine::Routine Progress(std::shared_ptr<AssetsLoadTask> self);

    bool released = false;
};

}  // namespace GameCore
