#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AsyncOperation.h"
#include "engine/bundle/BundleManifest.h"

namespace Engine {

class AssetBundle;
class Object;

// An asynchronous asset load from a bundle: one asset per step, progress the share loaded.
// Holds its bundle until done; an unloaded bundle ends it with null results. Main thread only.
class AssetBundleRequest final : public AsyncOperation {
    struct Key {
        explicit Key() = default;
    };

public:
    struct Item {
        std::string name;
        AssetType type = AssetType::Any;
    };
    AssetBundleRequest(Key, std::shared_ptr<AssetBundle> bundle, std::vector<Item> items);
    ~AssetBundleRequest() override;

    // Finishes the request at once if it is still pending. The first asset asked for (nullptr when
    // it failed), and every asset that loaded.
    std::shared_ptr<Object> asset();
    std::vector<std::shared_ptr<Object>> allAssets();

protected:
    void Step() override;

private:
    friend class AssetBundle;

    std::shared_ptr<AssetBundle> bundle;
    std::vector<Item> items;
    std::size_t next = 0;
    std::vector<std::shared_ptr<Object>> results;
};

}  // namespace Engine
