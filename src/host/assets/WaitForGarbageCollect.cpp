/*
 * A wait driven by polling: the constructor starts the unload, and the first keepWaiting call that
 * finds it finished does the collecting and ends the wait.
 */
#include "host/assets/WaitForGarbageCollect.h"

#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "host/assets/AssetManager.h"

namespace GameCore {

WaitForGarbageCollect::WaitForGarbageCollect(AssetManager* assetManager)
    : assetManager(assetManager), unloadRequest(::Engine::AssetMemory::UnloadUnusedAssets()) {}

bool WaitForGarbageCollect::keepWaiting() {
    if (isDone) {
        return false;
    }
    // A null request counts as finished, so the collection still runs.
    if (unloadRequest != nullptr && !unloadRequest->isDone()) {
        return true;
    }
    if (assetManager != nullptr) {
        assetManager->RunEngineGarbageCollect();
        assetManager->Collect();
    }
    isDone = true;
    return false;
}

}  // namespace GameCore
