/*
 * Runs one asset load as a routine. Start hands Run to the manager; Run waits for the manager's
 * load, reports through one of the two callbacks and marks the task done.
 */
#include "host/assets/AssetLoadTask.h"

namespace GameCore {

AssetManager::AssetLoadTask::AssetLoadTask(AssetManager* manager, std::string assetPath,
                                           OnAssetLoaded onLoaded, OnAssetLoadError onError)
    : manager(manager),
      assetPath(std::move(assetPath)),
      onLoaded(std::move(onLoaded)),
      onError(std::move(onError)) {}

void AssetManager::AssetLoadTask::Start() {
    if (manager == nullptr || assetPath.empty()) {
        SetIsDone(true);
        return;
    }
    // shared_from_this requires the task to be owned by a shared_ptr already.
    manager->StartRoutine(Run(shared_from_this()));
}

::Engine::Routine AssetManager::AssetLoadTask::Run(std::shared_ptr<AssetLoadTask> self) {
    std::shared_ptr<const void> hold = self->owner.lock();
    ::Engine::Routine load = self->manager->LoadAssetAsync(self->assetPath);
    co_await std::move(load);
    // The load routine yields no result, so success is read from the manager.
    if (self->manager->IsAssetLoaded(self->assetPath)) {
        if (self->onLoaded) {
            self->onLoaded(self->assetPath);
        }
    } else if (self->onError) {
        self->onError(self->assetPath);
    }
    self->SetIsDone(true);
}

}  // namespace GameCore
