#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/WebRequestTask.h"

namespace GameCore::Net {

class DynamicDownloadHandler;

// One file fetched by GET into a partial file (temppath, or beside the final path with ".part"),
// hashed while it streams and moved over its final path only once complete, verified and flushed
// to disk. A resumable download (no declared size, or one above 100 KiB) continues a partial file
// left by an earlier attempt with a "Range" request, rebuilding the digest from the bytes on disk.
// Without a digest the file is checked by its declared size, and a resume names the first answer's
// validator in "If-Range" (kept beside the partial file) or starts over. Hashing, flushing and the
// move run off the main thread; the task completes on a later frame. Main thread only.
class DownloadTask : public WebRequestTask {
public:
    // Files of 1 to this many bytes always download from the start.
    static constexpr std::uint64_t ResumableSizeThreshold = 102400;

    DownloadTask(std::string _url, std::string _fullpath, std::optional<std::string> _md5CheckCode,
                 std::uint64_t size);
    ~DownloadTask() override;

    void SetAllowFileResumeFromBreakPoint(bool allow) { allowFileResumeFromBreakPoint = allow; }
    bool GetAllowFileResumeFromBreakPoint() const { return allowFileResumeFromBreakPoint; }
    void SetDownloadPath(std::optional<std::string> path) { temppath = std::move(path); }
    void SetAllocBuffer(std::shared_ptr<std::vector<std::uint8_t>> buffer) {
        preAllocbuffer = std::move(buffer);
    }
    // Bytes of this attempt plus the offset it resumed from.
    std::uint64_t GetDownloadedBytes();
    std::uint64_t GetTotalBytes() const { return totalSize; }
    // Offset the current (or last) attempt continued from.
    std::int64_t GetFileStartIndex() const { return fileStartIndex; }
    // Where the bytes go before they are verified.
    std::string PartialPath() const { return temppath ? *temppath : fullpath + ".part"; }
    // Where the validator of a partial file without a digest is kept.
    std::string ValidatorPath() const { return PartialPath() + ".validator"; }

    void Start() override;

    // Lower-case hex; nullopt skips the check.
    std::optional<std::string> md5CheckCode;
    std::string fullpath;
    // nullopt writes straight to fullpath.
    std::optional<std::string> temppath;

protected:
    std::shared_ptr<Engine::DownloadHandler> GetDownloadHandler() override;
    void DisposeRequest() override;
    bool CheckBytes() override;
    void OnRequestIsError() override;
    void OnSuccess() override;
    void OnFail() override;
    void ConfigureRequest(Engine::HttpRequest& next) override;
    bool RequestHasError() const override;
    std::string RequestErrorText() const override;
    bool ResultReady() override;
    bool PollBackground() override;
    bool Preparing() const override { return preparing != nullptr; }

private:
    struct MoveJob;
    struct PrepareJob;
    struct ValidatorJob;

    // Sends the attempt once the worker has looked at the partial file.
    void SendPrepared(const PrepareJob& job);
    bool CheckLength();
    void StartMove();
    void Complete();
    // Marks the partial file and its validator for deletion before the next attempt.
    void DeletePartial();
    void FlushDeletion();
    void SaveValidator();
    // Sees the last validator write through once it is done.
    void TakeValidatorWrite();
    void RefreshFromRequest();
    DynamicDownloadHandler* Handler() const;

    std::shared_ptr<std::vector<std::uint8_t>> preAllocbuffer;
    std::uint64_t downloadedBytes = 0;
    std::int64_t fileStartIndex = 0;
    std::uint64_t totalSize = 0;
    bool allowFileResumeFromBreakPoint = false;
    // The file could not be written or moved; reported in place of the request's text.
    std::string fileError;
    // The request is done and its result was put off to a later frame.
    bool awaitingResult = false;
    // Validator of the partial file of an unchecked download; "" when unknown.
    std::string validator;
    bool validatorSaved = false;
    // Length of a verified partial file whose move failed: a retry moves it again.
    std::optional<std::int64_t> verifiedLength;
    std::shared_ptr<MoveJob> moving;
    std::shared_ptr<PrepareJob> preparing;
    bool partialDeletion = false;
    std::shared_ptr<ValidatorJob> validatorWrite;
    std::int64_t successCode = 0;
};

}  // namespace GameCore::Net
