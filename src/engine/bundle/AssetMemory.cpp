/*
 * Keeps one strong reference per loaded asset in a process-wide table keyed by object address.
 * Assets enter through Track and leave through Forget, Reset or a sweep that drops those nothing
 * else holds. The sweep runs at once or as a queued operation whose single step calls it.
 */
#include "engine/bundle/AssetMemory.h"

#include <unordered_map>
#include <vector>

#include "engine/base/Object.h"
#include "engine/bundle/AsyncOperation.h"

namespace Engine {
namespace {

using HeldMap = std::unordered_map<const Object*, std::shared_ptr<Object>>;

HeldMap& Held() {
    static HeldMap held;
    return held;
}

class UnloadUnusedOperation final : public AsyncOperation {
public:
    static std::shared_ptr<UnloadUnusedOperation> Start() {
        auto operation = std::make_shared<UnloadUnusedOperation>();
        Enqueue(operation);
        return operation;
    }

protected:
    void Step() override {
        AssetMemory::UnloadUnusedAssetsImmediate();
        Finish();
    }
};

}  // namespace

void AssetMemory::Track(std::shared_ptr<Object> asset) {
    if (!asset) {
        return;
    }
    // Read before the move below, which may empty the pointer. An asset already in the table keeps
    // its first entry.
    const Object* key = asset.get();
    Held().try_emplace(key, std::move(asset));
}

void AssetMemory::Forget(const Object* asset) {
    Held().erase(asset);
}

std::shared_ptr<AsyncOperation> AssetMemory::UnloadUnusedAssets() {
    return UnloadUnusedOperation::Start();
}

std::size_t AssetMemory::UnloadUnusedAssetsImmediate() {
    std::size_t freed = 0;
    // Freeing a sprite can leave its texture unused, so repeat until a pass frees nothing.
    for (bool again = true; again;) {
        again = false;
        std::vector<std::shared_ptr<Object>> unused;
        auto& held = Held();
        for (auto it = held.begin(); it != held.end();) {
            // A count of 1 is the table's own reference; a destroyed object goes whatever its
            // count. For a sprite holding a texture, pass one frees the sprite, pass two the
            // texture, pass three finds nothing, and the result is 2.
            if (it->second.use_count() == 1 || it->second->IsDestroyed()) {
                unused.push_back(std::move(it->second));
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        freed += unused.size();
        again = !unused.empty();
        // Released here, outside the table, since a destructor may reach back into it.
        unused.clear();
    }
    return freed;
}

std::size_t AssetMemory::trackedCount() {
    return Held().size();
}

void AssetMemory::Reset() {
    HeldMap held;
    held.swap(Held());
}

}  // namespace Engine
