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
// Each frame it starts the engine loads of the paths ahead of its slots whose bundles are loaded,
// so their decodes run on the workers meanwhile, and refills a slot as soon as its load finishes,
// while the frame's loading budget lasts: many small assets finish in one frame.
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
    // One frame's work: read-ahead, then slots refilled while loads finish at once.
    void Turn();
    void ReadAhead();
    // Hands results of read-ahead loads no slot took to their asset records; true when none is
    // left pending.
    bool SettleReadAhead();

    // Read-ahead stays this many paths ahead of the loads reported. Loaded assets stay in memory
    // anyway, so this only bounds the work wasted when a load fails early.
    static constexpr std::size_t readAheadWindow = 256;

    bool released = false;
    std::size_t readAhead = 0;
    int finished = 0;
};

}  // namespace GameCore
