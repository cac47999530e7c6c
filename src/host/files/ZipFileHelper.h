#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace GameCore {

// Unpacks a zip archive into a folder on a worker thread while scripts poll the four public
// values, each published as a whole (no ordering between them). One extraction at a time.
// Entries that would land outside the target (absolute, "..", symbolic links) refuse the whole
// archive before anything is written.
class ZipFileHelper {
public:
    std::atomic<bool> IsCompleteFlag{false};
    std::atomic<bool> IsExtractErrorFlag{false};
    std::atomic<std::int64_t> extractedCount{0};
    std::atomic<std::int64_t> totalCount{0};

    ZipFileHelper() = default;
    // Waits for a running worker, which uses this object.
    ~ZipFileHelper();
    ZipFileHelper(const ZipFileHelper&) = delete;
    ZipFileHelper& operator=(const ZipFileHelper&) = delete;

    static ZipFileHelper& Instance();
    // Tests: waits for the shared instance's worker and starts afresh.
    static void ResetInstance();

    // Returns at once. Refused while an extraction is still running: the complete flag is cleared,
    // the error flag set and ErrorMsg and the log say why. Each entry is written beside its
    // target and renamed over it once its data ended with the right size and CRC.
    void ExtractZip(const std::string& zipToExtract, const std::string& targetDirectory);
    // Blocks until the current worker, if any, has ended.
    void Wait();
    // Main thread: ErrorMsg of the last failure.
    std::string GetErrorMsg() const;
    // Called on the worker right after each progress report is published (tools and tests); set
    // it only while no extraction runs.
    using ProgressListener = std::function<void(std::int64_t extracted, std::int64_t total)>;
    void SetProgressListener(ProgressListener listener) { progressListener = std::move(listener); }

protected:
    std::string ErrorMsg;

private:
    void Run(std::string zipToExtract, std::string targetDirectory);
    // endsRun: the worker's own failure, which frees the helper before the flag shows.
    void Fail(const std::string& message, bool endsRun = true);
    void Report(std::int64_t extracted, std::int64_t total);

    mutable std::mutex errorMutex;
    ProgressListener progressListener;
    std::atomic<bool> running{false};
    std::thread worker;
};

}  // namespace GameCore
