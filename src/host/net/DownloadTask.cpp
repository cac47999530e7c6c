#include "host/net/DownloadTask.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/http/HttpRequest.h"
#include "host/net/DynamicDownloadHandler.h"
#include "host/net/FileWorkers.h"

namespace GameCore::Net {

namespace {

constexpr long RangeNotSatisfiable = 416;

std::string SystemText(const std::string& what, const std::string& path);

// Deleting a leftover must not end the frame: a failure is logged and the download goes on. The
// last name of a large file frees its blocks inside unlink (160 ms for 512 MiB); held open, the
// name goes at once and the blocks go with the last close, on a worker.
void DeleteIfPresent(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Engine::Log::Error(SystemText("DownloadTask: cannot delete", path));
    }
    if (fd >= 0) {
        FileWorkers::Shared().Run([fd] { ::close(fd); });
    }
}

std::string SystemText(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Makes a rename in the folder survive a power cut.
void SyncFolder(const std::string& folder) {
    int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// Copies across file systems: a flushed copy beside the target, renamed over it.
std::string CopyIntoPlace(const std::string& from, const std::string& to) {
    std::string copy = to + ".XXXXXX";
    int out = ::mkstemp(copy.data());
    if (out < 0) {
        return SystemText("cannot create a copy beside", to);
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    std::string error = in < 0 ? SystemText("cannot open", from) : "";
    std::vector<char> buffer(1 << 20);
    while (error.empty()) {
        ssize_t count = ::read(in, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = SystemText("cannot read", from);
            break;
        }
        if (count == 0) {
            break;
        }
        for (ssize_t done = 0; done < count && error.empty();) {
            ssize_t wrote = ::write(out, buffer.data() + done, static_cast<std::size_t>(count - done));
            if (wrote < 0 && errno != EINTR) {
                error = SystemText("cannot write", copy);
            }
            done += wrote > 0 ? wrote : 0;
        }
    }
    if (in >= 0) {
        ::close(in);
    }
    if (error.empty() && ::fsync(out) != 0) {
        error = SystemText("cannot flush", copy);
    }
    if (::close(out) != 0 && error.empty()) {
        error = SystemText("cannot close", copy);
    }
    if (error.empty() && ::rename(copy.c_str(), to.c_str()) != 0) {
        error = SystemText("cannot rename", copy);
    }
    if (!error.empty()) {
        ::unlink(copy.c_str());
        return error;
    }
    ::unlink(from.c_str());
    return "";
}

// Runs on a worker: a rename, or a copy when the partial file lies on another file system, then
// the folder is flushed so the new name survives a power cut. "" or why it failed.
std::string MoveIntoPlace(const std::string& from, const std::string& to) {
    std::string folder = std::filesystem::path(to).parent_path().string();
    std::error_code ignored;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ignored);
    }
    std::string error;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (errno != EXDEV) {
            return SystemText("cannot rename to \"" + to + "\":", from);
        }
        error = CopyIntoPlace(from, to);
    }
    if (error.empty()) {
        SyncFolder(folder);
    }
    return error;
}

// "bytes 0-99/200" gives 200; nullopt without a total.
std::optional<std::uint64_t> ContentRangeTotal(const std::string& value) {
    std::size_t slash = value.rfind('/');
    if (value.rfind("bytes ", 0) != 0 || slash == std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    const char* first = value.data() + slash + 1;
    const char* last = value.data() + value.size();
    auto [end, failure] = std::from_chars(first, last, total);
    if (failure != std::errc() || end != last) {
        return std::nullopt;
    }
    return total;
}

}  // namespace

// Writes (or, when there is none, deletes) the validator beside the partial file.
struct DownloadTask::ValidatorJob {
    std::atomic<bool> done{false};
    bool failed = false;
    // The write before this one, which must land first.
    std::shared_ptr<ValidatorJob> after;

    // Worker: waits for the writes before this one.
    void Wait() {
        if (after) {
            after->WaitDone();
            after.reset();
        }
    }
    void WaitDone() const {
        while (!done.load(std::memory_order_acquire)) {
            done.wait(false, std::memory_order_acquire);
        }
    }
};

// What an attempt needs to know of the partial file before it is sent, found out on a worker: a
// look-up, a read or a delete in the folder the moves rename out of waits for them, and deleting a
// large file frees all of its blocks before it returns.
struct DownloadTask::PrepareJob {
    // Asked.
    std::string partial;
    std::string validatorPath;
    bool allowResume = false;
    bool hasDigest = false;
    bool knowsValidator = false;
    std::optional<std::int64_t> verifiedLength;
    // The last attempt left a partial file that must not be continued.
    bool deleteFirst = false;
    // A validator still being written, which this job must read after.
    std::shared_ptr<ValidatorJob> validatorWrite;
    // Found.
    std::atomic<bool> done{false};
    bool verified = false;
    bool partialExists = false;
    std::int64_t partialLength = 0;
    std::string validator;
    // The partial file (and its validator) were deleted: no resume allowed, or no validator.
    bool deleted = false;
    // Deletions that failed, logged on the main thread.
    std::vector<std::string> warnings;

    void Delete(const std::string& path) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            warnings.push_back(SystemText("DownloadTask: cannot delete", path));
        }
    }
    void DeletePartial() {
        Delete(partial);
        Delete(validatorPath);
        deleted = true;
    }

    void Run() {
        if (validatorWrite) {
            validatorWrite->WaitDone();
        }
        if (deleteFirst) {
            Delete(partial);
            Delete(validatorPath);
        }
        struct stat info {};
        partialExists = ::stat(partial.c_str(), &info) == 0;
        std::int64_t length = partialExists ? static_cast<std::int64_t>(info.st_size) : 0;
        if (verifiedLength && partialExists && length == *verifiedLength) {
            verified = true;
            return;
        }
        if (!partialExists) {
            return;
        }
        if (!allowResume) {
            DeletePartial();
            return;
        }
        if (length > 0 && !hasDigest && !knowsValidator) {
            std::ifstream in(validatorPath, std::ios::binary);
            validator = Engine::Utf8::Sanitize(std::string(std::istreambuf_iterator<char>(in), {}));
            if (validator.empty()) {
                DeletePartial();
                return;
            }
        }
        partialLength = length;
    }
};

struct DownloadTask::MoveJob {
    std::atomic<bool> done{false};
    std::string error;
    // Logged on the main thread: the log's lock is no place for a worker to hold up a frame.
    std::string warning;
};

DownloadTask::DownloadTask(std::string _url, std::string _fullpath, std::optional<std::string> _md5CheckCode,
                           std::uint64_t size)
    : WebRequestTask(std::move(_url), "GET"),
      md5CheckCode(std::move(_md5CheckCode)),
      fullpath(std::move(_fullpath)),
      totalSize(size),
      allowFileResumeFromBreakPoint(size == 0 || size > ResumableSizeThreshold) {}

DownloadTask::~DownloadTask() = default;

std::uint64_t DownloadTask::GetDownloadedBytes() {
    if (request) {
        RefreshFromRequest();
    }
    return downloadedBytes + static_cast<std::uint64_t>(fileStartIndex);
}

void DownloadTask::Start() {
    fileError.clear();
    awaitingResult = false;
    validatorSaved = false;
    isStarted = true;
    SetIsDone(false);
    errorMessage.reset();
    errorType = TaskErrorType::None;
    auto job = std::make_shared<PrepareJob>();
    job->partial = PartialPath();
    job->validatorPath = ValidatorPath();
    job->allowResume = allowFileResumeFromBreakPoint;
    job->hasDigest = md5CheckCode.has_value();
    job->knowsValidator = !validator.empty();
    job->verifiedLength = verifiedLength;
    job->deleteFirst = std::exchange(partialDeletion, false);
    job->validatorWrite = validatorWrite;
    preparing = job;
    FileWorkers::Shared().Run([job] {
        job->Run();
        job->done.store(true, std::memory_order_release);
    });
}

void DownloadTask::SendPrepared(const PrepareJob& job) {
    for (const std::string& warning : job.warnings) {
        Engine::Log::Error(warning);
    }
    if (job.verified) {
        // Verified already: only the move is left to do.
        StartMove();
        return;
    }
    verifiedLength.reset();
    headers.erase("If-Range");
    fileStartIndex = 0;
    if (job.partialExists) {
        Engine::Log::Warning("temppath and fullpath\n" + PartialPath() + "\n" + fullpath);
        if (job.deleted) {
            validator.clear();
            if (allowFileResumeFromBreakPoint) {
                // No digest would catch two versions spliced together: resume only the version we began.
                Engine::Log::Warning("DownloadTask: no validator for \"" + PartialPath() + "\"; starting over");
            }
        } else {
            fileStartIndex = job.partialLength;
            if (fileStartIndex > 0 && !md5CheckCode) {
                if (validator.empty()) {
                    validator = job.validator;
                }
                headers["If-Range"] = validator;
            }
        }
    }
    // An empty leftover (a restart cut short) has nothing to continue: ask for the whole file.
    if (fileStartIndex == 0) {
        headers.erase("Range");
    } else {
        headers["Range"] = "bytes=" + std::to_string(fileStartIndex) + "-";
    }
    downloadedBytes = 0;
    WebRequestTask::Start();
}

void DownloadTask::ConfigureRequest(Engine::HttpRequest& next) {
    // An error page must never land in the file.
    next.receiveErrorBodies = false;
    if (DynamicDownloadHandler* handler = Handler()) {
        handler->response = request;
    }
}

std::shared_ptr<Engine::DownloadHandler> DownloadTask::GetDownloadHandler() {
    auto handler = std::make_shared<DynamicDownloadHandler>(preAllocbuffer);
    handler->dataSavePath = PartialPath();
    handler->fileStartIndex = fileStartIndex;
    handler->needCheckMd5 = md5CheckCode.has_value();
    return handler;
}

void DownloadTask::DisposeRequest() {
    if (request) {
        SaveValidator();
        RefreshFromRequest();
        if (DynamicDownloadHandler* handler = Handler()) {
            handler->TryCloseFileStream();
            if (fileError.empty()) {
                fileError = handler->GetWriteError();
            }
        }
    }
    WebRequestTask::DisposeRequest();
}

bool DownloadTask::CheckBytes() {
    if (!md5CheckCode) {
        return CheckLength();
    }
    DynamicDownloadHandler* handler = Handler();
    std::string actual = handler ? handler->GetMd5() : "";
    if (*md5CheckCode == actual) {
        return true;
    }
    Engine::Log::Error("Bytes Error: " + *md5CheckCode + " but " + actual + "\n" + fullpath);
    return false;
}

void DownloadTask::OnRequestIsError() {
    if (!RequestHasError()) {
        return;
    }
    DynamicDownloadHandler* handler = Handler();
    if (handler && handler->IsDiskFull()) {
        // Another attempt would only fill the disk again: give the space back and stop here.
        handler->TryCloseFileStream();
        DeletePartial();
        currentRetryTime = std::max(currentRetryTime, maxRetryTime);
    } else if (request && request->isHttpError() && request->responseCode() == RangeNotSatisfiable) {
        if (handler) {
            handler->TryCloseFileStream();
        }
        DeletePartial();
        // The partial file was whole (or wrong); the clean download gets an attempt of its own.
        if (currentRetryTime == 0) {
            ++maxRetryTime;
        }
    }
    errorType = TaskErrorType::RequstError;
    errorMessage = RequestErrorText();
}

void DownloadTask::OnSuccess() {
    successCode = ResponseCode();
    DynamicDownloadHandler* handler = Handler();
    std::int64_t length = handler ? handler->GetFileLength() : 0;
    DisposeRequest();
    if (!fileError.empty()) {
        // The last bytes did not reach the disk; the file cannot be trusted.
        errorType = TaskErrorType::RequstError;
        errorMessage = fileError;
        Retry();
        return;
    }
    verifiedLength = length;
    StartMove();
}

void DownloadTask::StartMove() {
    auto job = std::make_shared<MoveJob>();
    moving = job;
    // rename replaces the old file in one step, so the final path is never missing or partial.
    // The validator goes with the partial file, here too: a look-up in the folder the moves
    // rename out of waits for them, and the frame must not.
    FileWorkers::Shared().Run([job, from = PartialPath(), to = fullpath, validator = ValidatorPath(),
                               written = validatorWrite] {
        if (written) {
            written->WaitDone();
        }
        job->error = MoveIntoPlace(from, to);
        if (job->error.empty() && ::unlink(validator.c_str()) != 0 && errno != ENOENT) {
            job->warning = SystemText("DownloadTask: cannot delete", validator);
        }
        job->done.store(true, std::memory_order_release);
    });
}

bool DownloadTask::PollBackground() {
    TakeValidatorWrite();
    if (preparing) {
        if (preparing->done.load(std::memory_order_acquire)) {
            std::shared_ptr<PrepareJob> job = std::move(preparing);
            SendPrepared(*job);
        }
        return true;
    }
    if (request && !md5CheckCode) {
        SaveValidator();
    }
    if (!moving) {
        return false;
    }
    if (!moving->done.load(std::memory_order_acquire)) {
        return true;
    }
    std::shared_ptr<MoveJob> job = std::move(moving);
    if (!job->warning.empty()) {
        Engine::Log::Warning(job->warning);
    }
    if (job->error.empty()) {
        verifiedLength.reset();
        Complete();
        return true;
    }
    Engine::Log::Error("DownloadTask: " + job->error);
    // The verified file stays where it is; a retry only moves it again.
    fileError = "DownloadTask: cannot move \"" + PartialPath() + "\" to \"" + fullpath + "\"";
    errorType = TaskErrorType::RequstError;
    errorMessage = fileError;
    Retry();
    return true;
}

void DownloadTask::Complete() {
    SetIsDone(true);
    IsSuccess = true;
    if (onComplete) {
        onComplete(successCode, std::string());
    }
    InvokeDependedTasksOnComplete(successCode, std::string());
}

bool DownloadTask::ResultReady() {
    DynamicDownloadHandler* handler = Handler();
    if (!handler) {
        return true;
    }
    // Never in the frame the last byte came: the digest worker gets that frame to catch up.
    if (!awaitingResult) {
        awaitingResult = true;
        return false;
    }
    return handler->PollSettled();
}

bool DownloadTask::CheckLength() {
    DynamicDownloadHandler* handler = Handler();
    if (!handler) {
        return true;
    }
    std::int64_t length = handler->GetFileLength();
    std::optional<std::uint64_t> expected;
    if (totalSize > 0) {
        expected = totalSize;
    }
    if (std::optional<std::uint64_t> whole = ContentRangeTotal(request->GetResponseHeader("Content-Range"))) {
        if (expected && *expected != *whole) {
            Engine::Log::Error("Size Error: " + std::to_string(*expected) + " but the server has " +
                               std::to_string(*whole) + "\n" + fullpath);
            return false;
        }
        expected = whole;
    }
    if (expected && static_cast<std::uint64_t>(length) != *expected) {
        Engine::Log::Error("Size Error: " + std::to_string(*expected) + " but " + std::to_string(length) +
                           "\n" + fullpath);
        return false;
    }
    return true;
}

void DownloadTask::OnFail() {
    WebRequestTask::OnFail();
    if (!allowFileResumeFromBreakPoint || errorType == TaskErrorType::CheckBytesError) {
        DeletePartial();
        verifiedLength.reset();
    }
    // A task that ends leaves its validator on disk for a later one (or deletes it, after the
    // write); written on a worker, it is almost always there already.
    if (validatorWrite) {
        validatorWrite->WaitDone();
        TakeValidatorWrite();
    }
    FlushDeletion();
}

void DownloadTask::DeletePartial() {
    // Left to the next attempt's worker, which looks at the partial file anyway; a task that ends
    // here deletes it at once (OnFail).
    partialDeletion = true;
    validator.clear();
}

void DownloadTask::FlushDeletion() {
    if (std::exchange(partialDeletion, false)) {
        DeleteIfPresent(PartialPath());
        DeleteIfPresent(ValidatorPath());
    }
}

void DownloadTask::SaveValidator() {
    DynamicDownloadHandler* handler = Handler();
    if (validatorSaved || md5CheckCode || !allowFileResumeFromBreakPoint || !handler ||
        !handler->HasStartedFromZero()) {
        return;
    }
    validatorSaved = true;
    validator = handler->GetValidator();
    // Kept on disk so a resume after a restart can still name the version it continues. A plain
    // write, not a flushed one: a validator lost or torn only costs a fresh start. On a worker, as
    // every call on the partial file's folder; the move and the next attempt wait for it.
    auto job = std::make_shared<ValidatorJob>();
    job->after = std::move(validatorWrite);
    validatorWrite = job;
    FileWorkers::Shared().Run([job, path = ValidatorPath(), text = validator] {
        job->Wait();
        if (text.empty()) {
            ::unlink(path.c_str());
        } else {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            job->failed = !out.flush();
        }
        job->done.store(true, std::memory_order_release);
        job->done.notify_all();
    });
}

void DownloadTask::TakeValidatorWrite() {
    if (!validatorWrite || !validatorWrite->done.load(std::memory_order_acquire)) {
        return;
    }
    if (validatorWrite->failed) {
        Engine::Log::Warning("DownloadTask: cannot keep the validator of \"" + PartialPath() + "\"");
        validator.clear();
    }
    validatorWrite.reset();
}

bool DownloadTask::RequestHasError() const {
    if (!fileError.empty()) {
        return true;
    }
    DynamicDownloadHandler* handler = Handler();
    return (handler && !handler->GetWriteError().empty()) || WebRequestTask::RequestHasError();
}

std::string DownloadTask::RequestErrorText() const {
    if (!fileError.empty()) {
        return fileError;
    }
    DynamicDownloadHandler* handler = Handler();
    if (handler && !handler->GetWriteError().empty()) {
        return handler->GetWriteError();
    }
    return WebRequestTask::RequestErrorText();
}

void DownloadTask::RefreshFromRequest() {
    downloadedBytes = request->downloadedBytes();
    if (DynamicDownloadHandler* handler = Handler()) {
        fileStartIndex = handler->fileStartIndex;
    }
}

DynamicDownloadHandler* DownloadTask::Handler() const {
    return request ? dynamic_cast<DynamicDownloadHandler*>(request->downloadHandler.get()) : nullptr;
}

}  // namespace GameCore::Net
