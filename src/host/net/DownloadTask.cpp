#include "host/net/DownloadTask.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "engine/base/Log.h"
#include "engine/http/HttpRequest.h"
#include "host/files/FileUtility.h"
#include "host/net/DynamicDownloadHandler.h"

namespace GameCore::Net {

namespace {

constexpr long RangeNotSatisfiable = 416;

// Deleting a leftover must not end the frame: a failure is logged and the download goes on.
void DeleteIfPresent(const std::string& path) {
    try {
        if (FileUtility::IsFileExist(path)) {
            FileUtility::DeleteFile(path);
        }
    } catch (const std::exception& error) {
        Engine::Log::Error(error.what());
    }
}

}  // namespace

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
    TrySetHeaderRange();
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
    handler->dataSavePath = temppath ? *temppath : fullpath;
    handler->fileStartIndex = fileStartIndex;
    handler->needCheckMd5 = md5CheckCode.has_value();
    return handler;
}

void DownloadTask::DisposeRequest() {
    if (request) {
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
        return true;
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
    if (request && request->isHttpError() && request->responseCode() == RangeNotSatisfiable) {
        if (DynamicDownloadHandler* handler = Handler()) {
            handler->TryCloseFileStream();
        }
        if (temppath) {
            DeleteIfPresent(*temppath);
        }
        // The partial file was whole (or wrong); the clean download gets an attempt of its own.
        if (currentRetryTime == 0) {
            ++maxRetryTime;
        }
    }
    errorType = TaskErrorType::RequstError;
    errorMessage = RequestErrorText();
}

void DownloadTask::OnSuccess() {
    std::int64_t code = ResponseCode();
    DisposeRequest();
    if (!fileError.empty()) {
        // The last bytes did not reach the disk; the file cannot be trusted.
        errorType = TaskErrorType::RequstError;
        errorMessage = fileError;
        Retry();
        return;
    }
    if (temppath) {
        try {
            FileUtility::checkDirectory(fullpath);
        } catch (const std::exception& error) {
            Engine::Log::Error(error.what());
        }
        // rename replaces the old file in one step, so the final path is never missing or partial.
        if (!FileUtility::RenameFile(*temppath, fullpath)) {
            fileError = "DownloadTask: cannot move \"" + *temppath + "\" to \"" + fullpath + "\"";
            errorType = TaskErrorType::RequstError;
            errorMessage = fileError;
            OnFail();
            return;
        }
    }
    SetIsDone(true);
    IsSuccess = true;
    if (onComplete) {
        onComplete(code, std::string());
    }
    InvokeDependedTasksOnComplete(code, std::string());
}

void DownloadTask::OnFail() {
    WebRequestTask::OnFail();
    if (temppath && (!allowFileResumeFromBreakPoint || errorType == TaskErrorType::CheckBytesError)) {
        DeleteIfPresent(*temppath);
    }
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

void DownloadTask::TrySetHeaderRange() {
    if (!temppath || !FileUtility::IsFileExist(*temppath)) {
        headers.erase("Range");
        fileStartIndex = 0;
        return;
    }
    Engine::Log::Warning("temppath and fullpath\n" + *temppath + "\n" + fullpath);
    if (!allowFileResumeFromBreakPoint) {
        DeleteIfPresent(*temppath);
        headers.erase("Range");
        fileStartIndex = 0;
        return;
    }
    std::error_code error;
    std::uintmax_t length = std::filesystem::file_size(*temppath, error);
    fileStartIndex = error ? 0 : static_cast<std::int64_t>(length);
    // An empty leftover (a restart cut short) has nothing to continue: ask for the whole file.
    if (fileStartIndex == 0) {
        headers.erase("Range");
        return;
    }
    headers["Range"] = "bytes=" + std::to_string(fileStartIndex) + "-";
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
