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
namespace detail {
struct PendingDecode;
}

// An asynchronous asset load from a bundle: decodes run on the workers from the start; each step
// builds the next assets whose data is ready, in order, within the frame's LoadingBudget (at least
// one per frame); progress is the share built. Holds its bundle until done; an unloaded bundle
// ends it with null results. Main thread only.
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
    // Per item, the decode its build waits for.
    std::vector<std::shared_ptr<detail::PendingDecode>> waits;
    // Per item, whether what its parsed document refers to was started.
    std::vector<bool> expanded;
};

}  // namespace Engine
