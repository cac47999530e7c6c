#pragma once

#include <cstddef>
#include <memory>

namespace Engine {

class AsyncOperation;
class Object;

// The engine's hold on assets loaded from bundles. A loaded asset stays in memory after its last
// user lets go (so loading it again is cheap) until UnloadUnusedAssets frees every asset that
// nothing but this table holds; assets that only hold each other go in the same pass.
// Main thread only.
class AssetMemory {
public:
    static void Track(std::shared_ptr<Object> asset);
    // Lets go of one asset (a bundle unloading it).
    static void Forget(const Object* asset);
    // Frees unused assets at the operation's first step (the next frame); poll isDone.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
    // The same work at once; returns how many assets were freed.
    static std::size_t UnloadUnusedAssetsImmediate();
    static std::size_t trackedCount();
    static void Reset();
};

}  // namespace Engine
