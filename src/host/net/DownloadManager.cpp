/*
 * Takes download requests, works out which of them need a transfer and moves those through a fixed
 * set of slots. Both Download overloads put a task at the back of the queue; Update, called every
 * frame, polls the tasks in the slots and has GetNextTask refill a slot once its task is done.
 * ValidateTask makes the last decision before a start: run the task, hang it on a running twin, or
 * finish it because the file is there. The progress getters read the slots and a flag that Update
 * sets, so they show the state as of its last call.
 */
#include "host/net/DownloadManager.h"

#include <utility>

#include "engine/base/Exception.h"
#include "host/files/Crypto.h"
#include "host/files/FileUtility.h"
#include "host/net/DownloadTask.h"
#include "host/net/FileWorkers.h"
#include "host/net/MultiDownloadTaskHolder.h"

namespace GameCore::Net {

namespace {

// Returned by reference so that ResetInstance can empty the pointer and the next Instance call
// builds a new manager with default settings.
std::unique_ptr<DownloadManager>& TheInstance() {
    static std::unique_ptr<DownloadManager> instance;
    return instance;
}

// "tmp" and "a" give "tmp/a", and so do "tmp/" and "a"; an empty root leaves the name relative.
std::string JoinPath(const std::string& root, const std::string& name) {
    if (root.empty() || root.back() == '/') {
        return root + name;
    }
    return root + "/" + name;
}

}  // namespace

DownloadManager::DownloadManager(std::int32_t _maxTaskCount, std::int32_t _bufferSize)
    : maxTaskCount(_maxTaskCount), bufferSize(_bufferSize) {
    // Checked before the casts below, where a negative count would turn into a huge unsigned size.
    if (maxTaskCount <= 0 || bufferSize <= 0) {
        throw Engine::Exception("DownloadManager: slots and buffer size must be positive, not " +
                                std::to_string(maxTaskCount) + " and " + std::to_string(bufferSize));
    }
    // Slot i of runningTasks goes with buffers[i], so both must keep the same length. The defaults
    // take 8 * 131072 bytes, 1 MiB in all.
    runningTasks.resize(static_cast<std::size_t>(maxTaskCount));
    for (std::int32_t i = 0; i < maxTaskCount; ++i) {
        buffers.push_back(std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(bufferSize)));
    }
    // Two file workers per slot (its download's writer, and the job that readies its next attempt
    // or moves its file while the writer winds down) and one more, so no download starts a thread
    // in a frame.
    FileWorkers::Shared().Reserve(2 * static_cast<std::size_t>(maxTaskCount) + 1);
}

DownloadManager::~DownloadManager() {
    // Transfers end with the manager; nobody is left to hear about it.
    for (auto& task : runningTasks) {
        if (task) {
            task->onComplete = nullptr;
            task->onNetworkError = nullptr;
            task->Dispose();
        }
    }
}

DownloadManager& DownloadManager::Instance() {
    auto& instance = TheInstance();
    if (!instance) {
        instance = std::make_unique<DownloadManager>(DefaultTaskCount, DefaultBufferSize);
    }
    return *instance;
}

void DownloadManager::ResetInstance() {
    TheInstance().reset();
}

std::int32_t DownloadManager::Download(const std::string& url, const std::string& fullpath,
                                       const std::optional<std::string>& md5, std::uint64_t size,
                                       OnRequestCompleteDelegate onComplete,
                                       OnNetworkErrorDelegate onNetworkError) {
    // Here onComplete runs before the caller has an id, and the size is not added to totalBytes.
    if (FileUtility::IsFileExist(fullpath)) {
        if (onComplete) {
            onComplete(200, std::nullopt);
        }
        return -1;
    }
    auto task = std::make_shared<DownloadTask>(url, fullpath, md5, size);
    // The limits are copied now, so later changes through the setters do not reach a task already
    // queued.
    task->stackTimeOut = stackTimeOut;
    task->timeout = timeout;
    task->maxRetryTime = retry;
    task->onComplete = std::move(onComplete);
    task->onNetworkError = std::move(onNetworkError);
    totalBytes += size;
    tasks.push_back(task);
    return task->id;
}

void DownloadManager::Download(std::shared_ptr<DownloadTask> task) {
    if (task) {
        tasks.push_back(std::move(task));
    }
}

std::shared_ptr<MultiDownloadTaskHolder> DownloadManager::BatchDownload(
    const std::vector<std::string>& url, const std::vector<std::string>& fullpath,
    const std::vector<std::string>& md5, const std::vector<std::uint64_t>& size,
    OnRequestCompleteDelegate onSingleTaskComplete, OnRequestCompleteDelegate onAllTaskComplete,
    OnNetworkErrorDelegate onNetworkError) {
    auto holder = MultiDownloadTaskHolder::Create(*this, url, fullpath, md5, size);
    if (!holder) {
        return nullptr;
    }
    holder->onNetworkError = std::move(onNetworkError);
    holder->onSingleTaskComplete = std::move(onSingleTaskComplete);
    holder->onAllTaskComplete = std::move(onAllTaskComplete);
    totalBytes += holder->GetTotalBytes();
    return holder;
}

// Looks in the queue first, then in the slots; an id found in neither is ignored. A queued task is
// disposed but keeps its place until GetNextTask pops it.
void DownloadManager::StopDownload(std::int32_t id) {
    for (const auto& task : tasks) {
        if (task->id == id) {
            task->Dispose();
            // Leaves at once, because a callback that queues a download would invalidate the
            // loop's iterator.
            return;
        }
    }
    for (auto& slot : runningTasks) {
        if (slot && slot->id == id) {
            // Emptied first: a callback of the suspension may start or stop other downloads.
            std::shared_ptr<DownloadTask> task = std::move(slot);
            slot.reset();
            task->Dispose();
            return;
        }
    }
}

void DownloadManager::Update() {
    for (std::size_t i = 0; i < runningTasks.size(); ++i) {
        // The copy keeps the task alive if a callback inside its Update calls StopDownload and
        // empties the slot.
        std::shared_ptr<DownloadTask> task = runningTasks[i];
        if (!task) {
            runningTasks[i] = GetNextTask(i);
        } else if (!task->IsDone()) {
            task->Update();
        } else {
            if (task->IsSuccess) {
                // Includes the part a resumed download already had on disk: 600 bytes kept and 400
                // fetched add 1000.
                downloadedBytes += task->GetDownloadedBytes();
            }
            runningTasks[i].reset();
            runningTasks[i] = GetNextTask(i);
        }
    }
    // Worked out after the slots are refilled. Until the first Update after a Download call, an
    // idle manager still reports no download and a progress of 1.
    isDownloading = false;
    for (const auto& task : runningTasks) {
        isDownloading = isDownloading || task != nullptr;
    }
}

// Searches the slots only, so a task still in the queue gives nullptr.
std::shared_ptr<DownloadTask> DownloadManager::GetDownloadingTaskById(std::int32_t id) const {
    for (const auto& task : runningTasks) {
        if (task && task->id == id) {
            return task;
        }
    }
    return nullptr;
}

std::uint64_t DownloadManager::GetDownloadedBytes() const {
    if (!isDownloading) {
        return 0;
    }
    std::uint64_t bytes = 0;
    for (const auto& task : runningTasks) {
        if (task) {
            bytes += task->GetDownloadedBytes();
        }
    }
    return bytes;
}

// Covers the tasks now in slots, not the queue, so it can fall when a new one starts. Tasks at 50
// of 100 and 100 of 300 bytes give 150 / 400 = 0.375; if no size is known the result is 0.
float DownloadManager::GetDownloadProgress() const {
    if (!isDownloading) {
        return 1.0f;
    }
    std::uint64_t bytes = 0;
    std::uint64_t sizes = 0;
    for (const auto& task : runningTasks) {
        if (task) {
            bytes += task->GetDownloadedBytes();
            sizes += task->GetTotalBytes();
        }
    }
    return sizes == 0 ? 0.0f : static_cast<float>(static_cast<double>(bytes) / static_cast<double>(sizes));
}

std::shared_ptr<DownloadTask> DownloadManager::GetNextTask(std::size_t slot) {
    std::shared_ptr<DownloadTask> task;
    // Keeps going past tasks that need no transfer, so they do not cost the slot a frame.
    while (!task) {
        if (tasks.empty()) {
            return nullptr;
        }
        std::shared_ptr<DownloadTask> front = std::move(tasks.front());
        // Popped before validation, whose onComplete callback may itself add to the queue.
        tasks.pop_front();
        if (ValidateTask(front)) {
            task = std::move(front);
        }
    }
    task->SetAllocBuffer(buffers[slot]);
    if (temproot) {
        // The name depends only on the target path and the expected digest, so a later attempt at
        // the same file finds its partial data, while a changed digest gets a new partial file. It
        // must be set before Start, which hands the partial path to a worker.
        task->temppath = JoinPath(*temproot, Crypto::md5(task->fullpath) + task->md5CheckCode.value_or(""));
    }
    task->Start();
    return task;
}

// True means the caller must start the task; false means it is invalid, waits on another task or
// has already been answered.
bool DownloadManager::ValidateTask(const std::shared_ptr<DownloadTask>& task) {
    if (!task->IsValidate()) {
        return false;
    }
    // Both path and digest must match; two tasks without a digest count as equal. The waiter takes
    // no slot and is told the outcome by the running task.
    for (const auto& running : runningTasks) {
        // A finished task has already handed out its outcome; a late waiter would hear nothing.
        if (running && running != task && !running->IsDone() && running->fullpath == task->fullpath &&
            running->md5CheckCode == task->md5CheckCode) {
            running->AppendWaitingTask(task);
            return false;
        }
    }
    // Looked up again because the file may have arrived while the task was queued, and a task
    // queued ready-made has not been checked before.
    if (FileUtility::IsFileExist(task->fullpath)) {
        if (task->onComplete) {
            task->onComplete(200, std::nullopt);
        }
        return false;
    }
    return true;
}

}  // namespace GameCore::Net
