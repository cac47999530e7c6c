#pragma once

#include <memory>
#include <string>

#include "host/assets/AssetManager.h"
#include "host/core/Task.h"

namespace GameCore {

// Loads one asset over frames once a pool starts it, then calls onLoaded or onError with the
// path as given. Done when its routine ends; an empty path or a missing manager is done at Start
// without a callback. Without an entry behaviour no routine runs and the task never ends.
class AssetManager::AssetLoadTask : public Task, public std::enable_shared_from_this<AssetLoadTask> {
public:
    AssetLoadTask(AssetManager* manager, std::string assetPath, OnAssetLoaded onLoaded,
                  OnAssetLoadError onError);

    void Start() override;
    // Kept alive while this task runs (not while it waits in a queue), so a multi-asset load
    // that already ended still hears from the loads it started.
    void SetOwner(std::weak_ptr<const void> value) { owner = std::move(value); }

    AssetManager* manager;
    std::string assetPath;
    OnAssetLoaded onLoaded;
    OnAssetLoadError onError;

private:
    static ::Engine::Routine Run(std::shared_ptr<AssetLoadTask> self);

    std::weak_ptr<const void> owner;
};

}  // namespace GameCore
