#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Task.h"

namespace Engine {
class DownloadHandler;
class HttpRequest;
class UploadHandlerRaw;
}  // namespace Engine

namespace GameCore::Net {

// Success: the HTTP status and the response text; nullopt stands for the scripts' nil (a file that
// was already present).
using OnRequestCompleteDelegate =
    std::function<void(std::int64_t code, const std::optional<std::string>& data)>;
// Failure: the status of the last response (0 when there was none) and the error text.
using OnNetworkErrorDelegate = std::function<void(std::int64_t code, const std::string& error)>;

// One HTTP request polled once per frame by its scheduler: retried up to maxRetryTime times,
// watched for stalls, finished by exactly one success, failure or suspension callback, which it
// also hands to the tasks waiting on it. Requests go through the process-wide HttpClient, whose
// pump the frame runs before the scheduler polls. Main thread only.
class WebRequestTask : public Task, public std::enable_shared_from_this<WebRequestTask> {
public:
    enum class TaskErrorType {
        RequstError = 0,
        CheckBytesError = 1,
        UserSuspend = 2,
        None = 3,
        StackTimeOut = 4
    };

    WebRequestTask(std::string _url, std::string _method);
    ~WebRequestTask() override;

    static std::shared_ptr<WebRequestTask> Get(std::string url);
    static std::shared_ptr<WebRequestTask> Post(std::string url);

    // Replaces the value of an existing key.
    void SetHeader(const std::string& key, const std::string& value);
    void AppendWaitingTask(std::shared_ptr<WebRequestTask> task);

    void Start() override;
    // One poll; the stall watch advances by the scaled frame time of Engine::Time.
    void Update();
    float GetProgress() const;
    // Suspends a request in flight, then marks the task invalid for its scheduler.
    void Dispose();
    bool IsValidate() const { return isValidate; }
    bool IsStarted() const { return isStarted; }

    const std::string& GetUrl() const { return url; }
    const std::string& GetMethod() const { return method; }
    TaskErrorType GetErrorType() const { return errorType; }
    const std::optional<std::string>& GetErrorMessage() const { return errorMessage; }

    const std::int32_t id;
    std::shared_ptr<Engine::HttpRequest> request;
    std::int32_t maxRetryTime = 0;
    std::int32_t timeout = 0;
    OnRequestCompleteDelegate onComplete;
    OnNetworkErrorDelegate onNetworkError;
    std::optional<std::vector<std::uint8_t>> uploadData;
    bool IsSuccess = false;
    // 0.1 or less switches the stall watch off.
    float stackTimeOut = 10.0f;

protected:
    virtual std::shared_ptr<Engine::DownloadHandler> GetDownloadHandler();
    virtual std::shared_ptr<Engine::UploadHandlerRaw> GetUploadHandler();
    virtual void DisposeRequest();
    virtual void Retry();
    virtual bool CheckBytes() { return true; }
    virtual void InvokeDependedTasksOnComplete(std::int64_t respCode,
                                               const std::optional<std::string>& content);
    virtual void InvokeDependedTasksOnFail(std::int64_t respCode, const std::string& message);
    virtual void OnSuccess();
    virtual void OnFail();
    virtual void OnSuspend();
    virtual void OnRequestIsError();

    // A finished request's result may still be settling off the main thread (a digest); false
    // puts OnRequestIsDone off to a later frame instead of waiting inside this one.
    virtual bool ResultReady() { return true; }
    // Work of the derived task that runs with no request in flight (moving a file into place);
    // true while it is pending or was just concluded this frame, so Update does nothing else.
    virtual bool PollBackground() { return false; }
    // Last changes to a new request before it is sent; it is already stored in `request`.
    virtual void ConfigureRequest(Engine::HttpRequest& next) { (void)next; }
    // A finished attempt that failed; derived tasks add failures of their own (a failed write).
    virtual bool RequestHasError() const;
    // The text reported for RequstError.
    virtual std::string RequestErrorText() const;
    // Status of the live request, or of the last one released.
    std::int64_t ResponseCode() const;
    bool InFlight() const { return (request != nullptr || Preparing()) && !IsDone(); }
    // The derived task readies its next attempt off the main thread and sends it on a later frame.
    virtual bool Preparing() const { return false; }

    std::string url;
    std::string method;
    std::int32_t currentRetryTime = 0;
    std::optional<std::string> errorMessage;
    std::map<std::string, std::string> headers;
    bool isValidate = true;
    bool isStarted = false;
    float stackDuration = 0.0f;
    std::uint64_t lastBytes = 0;
    std::int64_t lastRespCode = 0;
    std::vector<std::shared_ptr<WebRequestTask>> dependedTasks;
    TaskErrorType errorType = TaskErrorType::None;

private:
    void OnRequestIsDone();
    void OnStackTimeOut();

    static std::int32_t MaxId;
    std::int64_t releasedCode = 0;
};

}  // namespace GameCore::Net
