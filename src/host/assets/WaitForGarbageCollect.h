#pragma once

#include <memory>

namespace Engine {
class AsyncOperation;
}

namespace GameCore {

class AssetManager;

// The wait of the collection routine: made, it starts the engine's unloading of unreferenced
// assets; polled once a frame, it waits for that to finish, then runs the engine's collection and
// the manager's Collect once. Main thread only.
class WaitForGarbageCollect {
public:
    explicit WaitForGarbageCollect(AssetManager* assetManager);

    // True while the wait goes on.
    bool keepWaiting();

    AssetManager* assetManager;
    std::shared_ptr<::Engine::AsyncOperation> unloadRequest;
    bool isDone = false;
};

}  // namespace GameCore
