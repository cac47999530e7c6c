/*
 * Carries one HTTP request from Start through per-frame Update calls to a single ending. Update
 * notices a finished or stalled attempt; a good result goes to OnSuccess, anything else to Retry,
 * which starts another attempt or ends in OnFail. Each ending marks the task done, runs its own
 * callback, then those of the waiting tasks, and releases the request last, so status and text can
 * still be read from it. Derived tasks change single steps through the virtual hooks.
 */
#include "host/net/WebRequestTask.h"

#include <charconv>
#include <utility>

#include "engine/base/Log.h"
#include "engine/http/DownloadHandlerBuffer.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/UploadHandlerRaw.h"
#include "engine/scene/Time.h"

namespace GameCore::Net {

namespace {

// Shortest text that reads back as the same float: 10 gives "10", 2.5 gives "2.5".
std::string ShortestDecimal(float value) {
    // to_chars writes no terminating zero, so the string is built up to end.
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof(text), value);
    return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

}  // namespace

// A plain counter without locking, which relies on tasks being created on the main thread. The
// first task gets id 0.
std::int32_t WebRequestTask::MaxId = 0;

WebRequestTask::WebRequestTask(std::string _url, std::string _method)
    : id(MaxId++), url(std::move(_url)), method(std::move(_method)) {}

WebRequestTask::~WebRequestTask() = default;

std::shared_ptr<WebRequestTask> WebRequestTask::Get(std::string url) {
    return std::make_shared<WebRequestTask>(std::move(url), "GET");
}

std::shared_ptr<WebRequestTask> WebRequestTask::Post(std::string url) {
    return std::make_shared<WebRequestTask>(std::move(url), "POST");
}

void WebRequestTask::SetHeader(const std::string& key, const std::string& value) {
    headers[key] = value;
}

// The waiting task is not started here; it only has its callbacks called with this task's result.
// Null is ignored.
void WebRequestTask::AppendWaitingTask(std::shared_ptr<WebRequestTask> task) {
    if (task) {
        dependedTasks.push_back(std::move(task));
    }
}

// Runs for the first attempt and again for each retry. It clears the state of the previous attempt
// but leaves currentRetryTime alone, or the retry limit would never be reached.
void WebRequestTask::Start() {
    isStarted = true;
    SetIsDone(false);
    errorMessage.reset();
    stackDuration = 0.0f;
    lastBytes = 0;
    lastRespCode = 0;
    errorType = TaskErrorType::None;

    auto next = std::make_shared<Engine::HttpRequest>(url, method);
    next->timeout = timeout;
    next->downloadHandler = GetDownloadHandler();
    next->uploadHandler = GetUploadHandler();
    for (const auto& [key, value] : headers) {
        // A refused header is logged by the request; the attempt goes out without it.
        (void)next->SetRequestHeader(key, value);
    }
    request = std::move(next);
    ConfigureRequest(*request);
    request->Send();
}

void WebRequestTask::Update() {
    if (IsDone()) {
        return;
    }
    // A callback may drop the scheduler's or the script's last reference.
    auto keep = weak_from_this().lock();
    // PollBackground comes before the null check because a derived task can have work pending with
    // no request in flight.
    if (PollBackground() || !request) {
        return;
    }
    if (request->isDone()) {
        // While the result is not ready nothing changes, so the next Update simply asks again.
        if (ResultReady()) {
            OnRequestIsDone();
        }
        return;
    }
    // Written as a negated comparison, so NaN also switches the watch off.
    if (!(stackTimeOut > 0.1f)) {
        return;
    }
    std::uint64_t bytes = request->downloadedBytes();
    std::int64_t code = request->responseCode();
    // Either new bytes or a changed status counts as progress. Start zeroes both values, so
    // waiting for the first byte counts as a stall too: at 0.02 s a frame, a limit of 10 is
    // reached after about 500 unchanged frames.
    if (bytes == lastBytes && code == lastRespCode) {
        stackDuration += Engine::Time::deltaTime();
    } else {
        stackDuration = 0.0f;
    }
    lastBytes = bytes;
    lastRespCode = code;
    if (stackDuration >= stackTimeOut) {
        OnStackTimeOut();
    }
}

float WebRequestTask::GetProgress() const {
    if (!request) {
        return 0.0f;
    }
    // Any method other than GET is measured by its upload.
    return method == "GET" ? request->downloadProgress() : request->uploadProgress();
}

void WebRequestTask::Dispose() {
    // The suspension callbacks may drop the last reference, and isValidate is still written after
    // them.
    auto keep = weak_from_this().lock();
    if (InFlight()) {
        OnSuspend();
    }
    isValidate = false;
}

std::shared_ptr<Engine::DownloadHandler> WebRequestTask::GetDownloadHandler() {
    return std::make_shared<Engine::DownloadHandlerBuffer>();
}

std::shared_ptr<Engine::UploadHandlerRaw> WebRequestTask::GetUploadHandler() {
    if (method != "POST") {
        return nullptr;
    }
    // A POST without uploadData still gets a handler, with an empty body.
    return std::make_shared<Engine::UploadHandlerRaw>(uploadData.value_or(std::vector<std::uint8_t>()));
}

void WebRequestTask::DisposeRequest() {
    if (request) {
        // Saved before the request goes, so ResponseCode can still answer afterwards.
        releasedCode = request->responseCode();
        request->Dispose();
        request.reset();
    }
}

// With maxRetryTime 2, taken is 0 and 1 for two restarts and 2 for the failure, three attempts in
// all. On failure the request is kept until OnFail has read its status and text.
void WebRequestTask::Retry() {
    std::int32_t taken = currentRetryTime++;
    if (taken >= maxRetryTime) {
        OnFail();
        return;
    }
    DisposeRequest();
    Start();
}

void WebRequestTask::InvokeDependedTasksOnComplete(std::int64_t respCode,
                                                   const std::optional<std::string>& content) {
    // Taken first: a callback may append to the list, which then waits for nothing.
    std::vector<std::shared_ptr<WebRequestTask>> waiting = std::move(dependedTasks);
    dependedTasks.clear();
    for (const auto& task : waiting) {
        if (task->onComplete) {
            // Only the callback runs; the waiting task's own done flag and request stay untouched.
            task->onComplete(respCode, content);
        }
    }
}

void WebRequestTask::InvokeDependedTasksOnFail(std::int64_t respCode, const std::string& message) {
    std::vector<std::shared_ptr<WebRequestTask>> waiting = std::move(dependedTasks);
    dependedTasks.clear();
    for (const auto& task : waiting) {
        if (task->onNetworkError) {
            task->onNetworkError(respCode, message);
        }
    }
}

void WebRequestTask::OnSuccess() {
    // Set before the callbacks, which makes InFlight false: a callback that calls Dispose then
    // causes no second, suspension report.
    SetIsDone(true);
    IsSuccess = true;
    std::int64_t code = ResponseCode();
    std::string text = request && request->downloadHandler ? request->downloadHandler->GetText() : "";
    if (onComplete) {
        onComplete(code, text);
    }
    InvokeDependedTasksOnComplete(code, text);
    DisposeRequest();
}

void WebRequestTask::OnFail() {
    SetIsDone(true);
    // A request error is read from the live request; other failures use the message stored when
    // they were found.
    std::string text =
        errorType == TaskErrorType::RequstError ? RequestErrorText() : errorMessage.value_or("");
    std::int64_t code = ResponseCode();
    if (onNetworkError) {
        onNetworkError(code, text);
    }
    InvokeDependedTasksOnFail(code, text);
    DisposeRequest();
}

void WebRequestTask::OnSuspend() {
    SetIsDone(true);
    errorType = TaskErrorType::UserSuspend;
    errorMessage = "Request Suspended";
    // A copy, because a callback that calls Start again resets errorMessage.
    const std::string text = *errorMessage;
    if (onNetworkError) {
        // Always reports 0, whatever status the request had reached.
        onNetworkError(0, text);
    }
    InvokeDependedTasksOnFail(0, text);
    DisposeRequest();
}

void WebRequestTask::OnRequestIsError() {
    if (RequestHasError()) {
        errorType = TaskErrorType::RequstError;
        errorMessage = RequestErrorText();
    }
}

bool WebRequestTask::RequestHasError() const {
    return request && (request->isNetworkError() || request->isHttpError());
}

std::string WebRequestTask::RequestErrorText() const {
    return request ? request->error() : errorMessage.value_or("");
}

std::int64_t WebRequestTask::ResponseCode() const {
    return request ? request->responseCode() : releasedCode;
}

// Errors are tested first, so CheckBytes only judges a response without one. The error type and
// message set here last only if Retry gives up, since Start clears them for a new attempt.
void WebRequestTask::OnRequestIsDone() {
    if (RequestHasError()) {
        OnRequestIsError();
        Retry();
    } else if (CheckBytes()) {
        OnSuccess();
    } else {
        errorType = TaskErrorType::CheckBytesError;
        errorMessage = "Check Bytes Failed";
        Retry();
    }
}

// The request is still unfinished here; Retry releases it before starting again, or OnFail does
// after reporting.
void WebRequestTask::OnStackTimeOut() {
    errorType = TaskErrorType::StackTimeOut;
    errorMessage = "Request Stack TimeOut: " + ShortestDecimal(stackTimeOut) + " seconds";
    Engine::Log::Info(*errorMessage);
    Retry();
}

}  // namespace GameCore::Net
