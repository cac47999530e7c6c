#pragma once

#include <memory>
#include <string>

#include "engine/bundle/AsyncOperation.h"

namespace Engine {

class AssetBundle;
class WorkerJob;
namespace detail {
struct PreparedBundle;
}

// An asynchronous bundle open (AssetBundle::LoadFromFileAsync): a worker opens the archive and
// checks its manifest; the first step after that registers the bundle. Main thread only.
class AssetBundleCreateRequest final : public AsyncOperation {
    struct Key {
        explicit Key() = default;
    };

public:
    AssetBundleCreateRequest(Key, std::string path, std::string reservationKey);
    ~AssetBundleCreateRequest() override;

    // Finishes the request at once if it is still pending; nullptr when the open failed.
    std::shared_ptr<AssetBundle> assetBundle();
    const std::string& path() const { return filePath; }

protected:
    void Step() override;

private:
    friend class AssetBundle;

    std::string filePath;
    std::string reservationKey;
    std::shared_ptr<detail::PreparedBundle> prepared;
    std::shared_ptr<WorkerJob> job;
    std::shared_ptr<AssetBundle> result;
};

}  // namespace Engine
