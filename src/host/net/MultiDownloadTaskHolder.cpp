/*
 * Builds one DownloadTask per url, queues each on the manager and turns their results into
 * per-file and whole-batch callbacks. Results come back by index through lambdas that hold the
 * holder strongly. Each report first stores the task's byte count, so the batch's byte total and
 * progress still include a task that has since gone. The public callbacks are empty while Create
 * runs; the caller sets them on the holder it gets back.
 */
#include "host/net/MultiDownloadTaskHolder.h"

#include <limits>

#include "engine/base/Log.h"
#include "host/net/DownloadManager.h"
#include "host/net/DownloadTask.h"

namespace GameCore::Net {

std::shared_ptr<MultiDownloadTaskHolder> MultiDownloadTaskHolder::Create(
    DownloadManager& manager, const std::vector<std::string>& url, const std::vector<std::string>& fullpath,
    const std::vector<std::string>& md5, const std::vector<std::uint64_t>& size) {
    // Checked before anything is queued, so a refused batch leaves no tasks behind. Empty md5 or
    // size means none was given, and surplus entries are ignored; 3 urls with 3 paths and 2
    // digests return nullptr.
    if (fullpath.size() < url.size() || (!md5.empty() && md5.size() < url.size()) ||
        (!size.empty() && size.size() < url.size())) {
        Engine::Log::Error("MultiDownloadTaskHolder: " + std::to_string(url.size()) + " urls but " +
                           std::to_string(fullpath.size()) + " paths, " + std::to_string(md5.size()) +
                           " digests and " + std::to_string(size.size()) + " sizes");
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<MultiDownloadTaskHolder> holder(new MultiDownloadTaskHolder());
    for (std::size_t i = 0; i < url.size(); ++i) {
        std::optional<std::string> digest = md5.empty() ? std::nullopt : std::optional<std::string>(md5[i]);
        std::uint64_t bytes = size.empty() ? 0 : size[i];
        auto task = std::make_shared<DownloadTask>(url[i], fullpath[i], digest, bytes);
        task->onComplete = [holder, i](std::int64_t code, const std::optional<std::string>& data) {
            holder->OnSingleComplete(i, code, data);
        };
        task->onNetworkError = [holder, i](std::int64_t code, const std::string& error) {
            holder->OnSingleFail(i, code, error);
        };
        // The entry must be in taskList before Download, because the callbacks look it up by
        // index.
        holder->taskList.push_back({task, 0});
        holder->totalBytes += bytes;
        task->maxRetryTime = manager.MaxRetryTime();
        task->timeout = manager.Timeout();
        manager.Download(task);
    }
    return holder;
}

std::shared_ptr<DownloadTask> MultiDownloadTaskHolder::GetTask(std::size_t index) const {
    return index < taskList.size() ? taskList[index].task.lock() : nullptr;
}

std::uint64_t MultiDownloadTaskHolder::GetDownloadedBytes() const {
    std::uint64_t bytes = 0;
    for (const Entry& entry : taskList) {
        auto task = entry.task.lock();
        // A task that went without reporting counts as 0.
        bytes += task ? task->GetDownloadedBytes() : entry.reportedBytes;
    }
    return bytes;
}

float MultiDownloadTaskHolder::GetProgress() const {
    if (totalBytes == 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(static_cast<double>(GetDownloadedBytes()) / static_cast<double>(totalBytes));
}

void MultiDownloadTaskHolder::OnSingleComplete(std::size_t index, std::int64_t code,
                                               const std::optional<std::string>& data) {
    Remember(index);
    ++downloadedCount;
    if (onSingleTaskComplete) {
        onSingleTaskComplete(code, data);
    }
    // Failures don't raise downloadedCount: with 3 files and one failure it stops at 2 and the
    // all-done callback stays silent. The 200 is fixed, not taken from a response.
    if (downloadedCount >= Count() && onAllTaskComplete) {
        onAllTaskComplete(200, std::nullopt);
    }
}

void MultiDownloadTaskHolder::OnSingleFail(std::size_t index, std::int64_t code, const std::string& error) {
    Remember(index);
    if (onNetworkError) {
        onNetworkError(code, error);
    }
    for (const Entry& entry : taskList) {
        auto task = entry.task.lock();
        if (task && !task->IsDone() && !task->IsStarted()) {
            task->Dispose();
        }
    }
}

void MultiDownloadTaskHolder::Remember(std::size_t index) {
    if (auto task = taskList[index].task.lock()) {
        taskList[index].reportedBytes = task->GetDownloadedBytes();
    }
}

}  // namespace GameCore::Net
