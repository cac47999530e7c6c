#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/WebRequestTask.h"

namespace GameCore::Net {

class DownloadTask;
class MultiDownloadTaskHolder;

// The process-wide download scheduler: a FIFO queue and maxTaskCount slots, each with a chunk
// buffer allocated once. Update starts queued tasks in free slots and polls running ones; it does
// not pump the HTTP client, so transfers move exactly once per frame, in the frame's network step
// (HttpClient::PumpInstance), which runs before Update. Requests for a file that is already being
// fetched wait for that transfer; files already present succeed at once. Main thread only.
class DownloadManager {
public:
    static constexpr std::int32_t DefaultTaskCount = 8;
    static constexpr std::int32_t DefaultBufferSize = 0x20000;

    DownloadManager(std::int32_t _maxTaskCount, std::int32_t _bufferSize);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    static DownloadManager& Instance();
    // Drops the singleton (its tasks are disposed without callbacks); tests only.
    static void ResetInstance();

    void SetTempDownloadRoot(std::optional<std::string> root) { temproot = std::move(root); }
    // The task id, or -1 when fullpath already exists (onComplete has then run with 200 and nil).
    std::int32_t Download(const std::string& url, const std::string& fullpath,
                          const std::optional<std::string>& md5, std::uint64_t size,
                          OnRequestCompleteDelegate onComplete, OnNetworkErrorDelegate onNetworkError);
    // Queues a prepared task as it is: no path check, no totals.
    void Download(std::shared_ptr<DownloadTask> task);
    // Empty md5 or size arrays mean none. nullptr with an error line when an array is shorter than url.
    std::shared_ptr<MultiDownloadTaskHolder> BatchDownload(const std::vector<std::string>& url,
                                                           const std::vector<std::string>& fullpath,
                                                           const std::vector<std::string>& md5,
                                                           const std::vector<std::uint64_t>& size,
                                                           OnRequestCompleteDelegate onSingleTaskComplete,
                                                           OnRequestCompleteDelegate onAllTaskComplete,
                                                           OnNetworkErrorDelegate onNetworkError);
    void StopDownload(std::int32_t id);
    void Update();

    std::shared_ptr<DownloadTask> GetDownloadingTaskById(std::int32_t id) const;
    std::uint64_t GetDownloadedBytes() const;
    float GetDownloadProgress() const;
    std::uint64_t GetTotalDownloadedBytes() const { return downloadedBytes; }
    std::uint64_t GetTotalBytes() const { return totalBytes; }
    bool IsDownloading() const { return isDownloading; }

    std::int32_t Timeout() const { return timeout; }
    void SetTimeout(std::int32_t seconds) { timeout = seconds; }
    std::int32_t MaxRetryTime() const { return retry; }
    void SetMaxRetryTime(std::int32_t count) { retry = count; }
    float StackTimeOut() const { return stackTimeOut; }
    void SetStackTimeOut(float seconds) { stackTimeOut = seconds; }

    std::int32_t GetMaxTaskCount() const { return maxTaskCount; }
    std::size_t QueuedCount() const { return tasks.size(); }

private:
    friend class MultiDownloadTaskHolder;

    std::shared_ptr<DownloadTask> GetNextTask(std::size_t slot);
    bool ValidateTask(const std::shared_ptr<DownloadTask>& task);

    std::deque<std::shared_ptr<DownloadTask>> tasks;
    std::vector<std::shared_ptr<DownloadTask>> runningTasks;
    std::int32_t maxTaskCount;
    std::int32_t bufferSize;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> buffers;
    std::int32_t timeout = 0;
    std::int32_t retry = 0;
    float stackTimeOut = 10.0f;
    std::optional<std::string> temproot;
    std::uint64_t downloadedBytes = 0;
    std::uint64_t totalBytes = 0;
    bool isDownloading = false;
};

}  // namespace GameCore::Net
