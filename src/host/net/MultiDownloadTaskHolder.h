#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/net/WebRequestTask.h"

namespace GameCore::Net {

class DownloadManager;
class DownloadTask;

// The tasks of one batch, turned into per-file and all-done callbacks. The first failure cancels
// every task of the batch not yet started; running ones finish. Each task's callbacks hold the
// holder, so it lives while scripts or any of its tasks still refer to it; it holds its tasks
// weakly, keeping the bytes of those already gone, so nothing forms a cycle.
class MultiDownloadTaskHolder {
public:
    // Builds the batch's tasks and queues them on manager; see DownloadManager::BatchDownload.
    static std::shared_ptr<MultiDownloadTaskHolder> Create(DownloadManager& manager,
                                                           const std::vector<std::string>& url,
                                                           const std::vector<std::string>& fullpath,
                                                           const std::vector<std::string>& md5,
                                                           const std::vector<std::uint64_t>& size);

    std::int32_t Count() const { return static_cast<std::int32_t>(taskList.size()); }
    std::int32_t DownloadedCount() const { return downloadedCount; }
    std::uint64_t GetDownloadedBytes() const;
    std::uint64_t GetTotalBytes() const { return totalBytes; }
    // NaN when no size was declared.
    float GetProgress() const;
    // The task at index while it exists (queued, running or still referred to); else nullptr.
    std::shared_ptr<DownloadTask> GetTask(std::size_t index) const;

    OnRequestCompleteDelegate onAllTaskComplete;
    OnNetworkErrorDelegate onNetworkError;
    OnRequestCompleteDelegate onSingleTaskComplete;

private:
    MultiDownloadTaskHolder() = default;

    struct Entry {
        std::weak_ptr<DownloadTask> task;
        // Bytes the task had when it reported, for once it is gone.
        std::uint64_t reportedBytes = 0;
    };

    void OnSingleComplete(std::size_t index, std::int64_t code, const std::optional<std::string>& data);
    void OnSingleFail(std::size_t index, std::int64_t code, const std::string& error);
    void Remember(std::size_t index);

    std::vector<Entry> taskList;
    std::uint64_t totalBytes = 0;
    std::int32_t downloadedCount = 0;
};

}  // namespace GameCore::Net
