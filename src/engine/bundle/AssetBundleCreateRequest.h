#pragma once

#include <memory>
#include <string>

#include "engine/bundle/AsyncOperation.h"

namespace Engine {

class AssetBundle;

// An asynchronous bundle open (AssetBundle::LoadFromFileAsync): the file is read at its first
// step (progress 0.5) and opened at its second. Main thread only.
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
    std::string bytes;
    bool read = false;
    std::shared_ptr<AssetBundle> result;
};

}  // namespace Engine
