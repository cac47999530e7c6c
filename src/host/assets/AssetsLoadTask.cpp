/*
 * Runs a list of asset loads as one task. The constructor takes a hold on each path's bundle;
 * Start queues one AssetLoadTask per path and leaves the frame work to the Progress routine, whose
 * Turn starts engine loads ahead of the slots and updates the pool. The slots report through
 * OnLoaded and OnError, which move the counters, give the bundle holds back and mark the task
 * done. Progress then goes on until no load started ahead is pending.
 */
#include "host/assets/AssetsLoadTask.h"

#include "engine/base/Log.h"
#include "engine/bundle/LoadingBudget.h"
#include "host/assets/AssetLoadTask.h"

namespace GameCore {

AssetManager::AssetsLoadTask::AssetsLoadTask(AssetManager* manager, std::vector<std::string> assetPaths,
                                             OnAssetLoaded onLoad, OnAssetLoadProgress onProgress,
                                             OnAllAssetsLoaded onComplete, OnAssetLoadError onError)
    : manager(manager),
      assetPaths(std::move(assetPaths)),
      onLoad(std::move(onLoad)),
      onProgress(std::move(onProgress)),
      onError(std::move(onError)),
      onComplete(std::move(onComplete)),
      total(static_cast<int>(this->assetPaths.size())) {
    // The holds are taken here rather than in Start, so a Collect that runs while the task is
    // still queued finds the bundles held.
    if (manager != nullptr) {
        for (const std::string& path : this->assetPaths) {
            manager->RetainAssetBundleByAsset(path);
        }
    }
}

void AssetManager::AssetsLoadTask::Start() {
    if (total < 1) {
        if (onProgress) {
            onProgress(0, 0);
        }
        SetIsDone(true);
        if (onComplete) {
            onComplete();
        }
        return;
    }
    for (std::size_t i = 0; i < assetPaths.size(); ++i) {
        if (assetPaths[i].empty()) {
            ::Engine::Log::Error("AssetsLoadTask::Start: empty asset path at index " + std::to_string(i));
            OnError("");
            return;
        }
    }
    if (manager == nullptr) {
        OnError(assetPaths.front());
        return;
    }
    // The slot tasks sit in a pool this object owns, so a shared pointer in their callbacks would
    // form a cycle and keep both alive.
    std::weak_ptr<AssetsLoadTask> weak = weak_from_this();
    for (const std::string& path : assetPaths) {
        auto task = std::make_shared<AssetLoadTask>(
            manager, path,
            [weak](const std::string& loaded) {
                if (auto self = weak.lock()) {
                    self->OnLoaded(loaded);
                }
            },
            [weak](const std::string& failed) {
                if (auto self = weak.lock()) {
                    self->OnError(failed);
                }
            });
        task->SetOwner(weak);
        taskPool.AddTask(std::move(task));
    }
    // The routine's shared pointer keeps this task alive until its read-ahead is settled, even if
    // nothing else holds it any more.
    manager->StartRoutine(Progress(shared_from_this()));
}

::Engine::Routine AssetManager::AssetsLoadTask::Progress(std::shared_ptr<AssetsLoadTask> self) {
    if (self->onProgress) {
        self->onProgress(self->total, 0);
    }
    while (!self->IsDone()) {
        self->Turn();
        co_await ::Engine::WaitForNextFrame();
    }
    while (!self->SettleReadAhead()) {
        co_await ::Engine::WaitForNextFrame();
    }
}

void AssetManager::AssetsLoadTask::Turn() {
    ::Engine::LoadingBudget::Scope charge;
    for (;;) {
        const int before = finished;
        ReadAhead();
        taskPool.Update();
        // Another pass is worth making only if this one ended a load and so freed a slot;
        // otherwise the work waits for the next frame.
        if (IsDone() || finished == before || ::Engine::LoadingBudget::Exhausted()) {
            return;
        }
    }
}

void AssetManager::AssetsLoadTask::ReadAhead() {
    // With 10 loads reported and a window of 256, indexes up to 265 may start. A refused path
    // leaves readAhead in place, so the next call tries it again.
    while (readAhead < assetPaths.size() && readAhead < static_cast<std::size_t>(current) + readAheadWindow) {
        // A path whose bundle is still loading waits for the slot that loads it.
        if (!manager->StartAssetLoad(assetPaths[readAhead])) {
            return;
        }
        ++readAhead;
        if (::Engine::LoadingBudget::Exhausted()) {
            return;
        }
    }
}

bool AssetManager::AssetsLoadTask::SettleReadAhead() {
    bool settled = true;
    for (std::size_t i = 0; i < readAhead; ++i) {
        // The call stands left of the && so that each started load is settled in this pass, even
        // when an earlier one is still pending.
        settled = manager->SettleAssetLoad(assetPaths[i]) && settled;
    }
    return settled;
}

void AssetManager::AssetsLoadTask::OnLoaded(const std::string& path) {
    ++finished;
    if (onLoad) {
        onLoad(path);
    }
    ++current;
    if (onProgress) {
        onProgress(total, current);
    }
    if (current >= total && !IsDone()) {
        // The holds go back before onComplete, so a Collect made in that callback no longer meets
        // them.
        ReleaseBundles();
        if (onComplete) {
            onComplete();
        }
        SetIsDone(true);
    }
}

void AssetManager::AssetsLoadTask::OnError(const std::string& path) {
    ++finished;
    if (!IsDone()) {
        ReleaseBundles();
    }
    if (onError) {
        onError(path);
    }
    SetIsDone(true);
}

void AssetManager::AssetsLoadTask::ReleaseBundles() {
    if (released || manager == nullptr) {
        return;
    }
    released = true;
    for (const std::string& path : assetPaths) {
        manager->ReleaseAssetBundleByAsset(path);
    }
}

}  // namespace GameCore
