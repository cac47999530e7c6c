/*
 * Drives single web request tasks against the loopback server and checks what their callbacks
 * report on success, failure, stall and disposal. A test sets callbacks, headers and limits on a
 * task, calls Start, then lets the fixture pump the client and advance engine time before each
 * Update. Stall limits are measured in that simulated time, so waits of many seconds pass in few
 * real ones. Server behaviour is set per path, and the recorded requests show how many attempts
 * really went out.
 */
#include "host/net/WebRequestTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "engine/http/HttpRequest.h"

namespace {

using GameCore::Net::WebRequestTask;
using ErrorType = WebRequestTask::TaskErrorType;
using NetTest::NetFixture;
using PlomTest::HttpBehaviour;

class WebRequestTaskTest : public NetFixture {
protected:
    // Does not start the task, so Start has to come first. Returns false if the task is still not
    // done after 5000 frames or the fixture's wall time limit.
    bool Run(WebRequestTask& task, float frameSeconds = 0.02f) {
        return RunFrames([&] { task.Update(); }, [&] { return task.IsDone(); }, 5000, frameSeconds);
    }
};

// Pins the numeric values, so reordering the enumerators fails here. Neither task is started, so
// no server is needed.
TEST(WebRequestTaskValues, ErrorTypesKeepTheirNumbersAndIdsGrowByOne) {
    EXPECT_EQ(static_cast<int>(ErrorType::RequstError), 0);
    EXPECT_EQ(static_cast<int>(ErrorType::CheckBytesError), 1);
    EXPECT_EQ(static_cast<int>(ErrorType::UserSuspend), 2);
    EXPECT_EQ(static_cast<int>(ErrorType::None), 3);
    EXPECT_EQ(static_cast<int>(ErrorType::StackTimeOut), 4);
    auto first = WebRequestTask::Get("http://127.0.0.1:1/");
    auto second = WebRequestTask::Post("http://127.0.0.1:1/");
    // Holds because nothing else creates a task between the two calls.
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(first->GetMethod(), "GET");
    EXPECT_EQ(second->GetMethod(), "POST");
    EXPECT_EQ(first->GetProgress(), 0.0f);
    EXPECT_EQ(first->stackTimeOut, 10.0f);
}

// The task's own callback comes first, then the waiting tasks' in the order they were appended;
// the waiting tasks are neither started nor marked done.
TEST_F(WebRequestTaskTest, SuccessReachesTheTaskThenItsWaitingTasksInOrder) {
    server.AddFile("/hello", "hello");
    std::vector<std::string> calls;
    auto task = WebRequestTask::Get(server.Url("/hello"));
    std::vector<std::shared_ptr<WebRequestTask>> waiting;
    // The name is captured by value because the returned callback outlives this call. A missing
    // body is recorded as <nil>, which keeps it distinct from an empty one.
    auto record = [&](std::string who) {
        return [&calls, who](std::int64_t code, const std::optional<std::string>& data) {
            calls.push_back(who + " " + std::to_string(code) + " " + data.value_or("<nil>"));
        };
    };
    task->onComplete = record("own");
    for (const char* name : {"first", "second"}) {
        waiting.push_back(WebRequestTask::Get(server.Url("/other")));
        waiting.back()->onComplete = record(name);
        task->AppendWaitingTask(waiting.back());
    }
    task->Start();
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(calls, (std::vector<std::string>{"own 200 hello", "first 200 hello", "second 200 hello"}));
    EXPECT_TRUE(task->IsSuccess);
    EXPECT_EQ(task->request, nullptr);
    // The waiting tasks point at a different path, so a request sent on their behalf would be
    // counted here.
    EXPECT_EQ(server.RequestCount("/other"), 0u);
    for (const auto& other : waiting) {
        EXPECT_FALSE(other->IsDone());
        EXPECT_FALSE(other->IsStarted());
    }
    // The list was emptied: a second success would reach nobody else.
    calls.clear();
    // Starting a finished task must clear its done state: the frame loop tests IsDone before its
    // first step, so a stale value would end the run at once with no calls recorded.
    task->Start();
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(calls, (std::vector<std::string>{"own 200 hello"}));
}

// A server that always errors is contacted 1 + maxRetryTime times and reported once, with the
// client's status line and the last status code; waiting tasks hear the same.
TEST_F(WebRequestTaskTest, RetriesUpToTheLimitThenFailsOnce) {
    struct Case {
        const char* name;
        int maxRetryTime;
        std::size_t expectedRequests;
    };
    const Case cases[] = {{"no retry", 0, 1}, {"two retries", 2, 3}};
    HttpBehaviour failing;
    failing.status = 500;
    server.AddFile("/broken", "", failing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server outlives both cases, so without this the second would count the first one's
        // request too, 4 instead of 3.
        server.ClearRequests();
        auto task = WebRequestTask::Get(server.Url("/broken"));
        auto waiter = WebRequestTask::Get(server.Url("/broken"));
        task->maxRetryTime = c.maxRetryTime;
        std::vector<std::string> failures;
        task->onNetworkError = [&](std::int64_t code, const std::string& error) {
            failures.push_back(std::to_string(code) + " " + error);
        };
        waiter->onNetworkError = [&](std::int64_t code, const std::string& error) {
            failures.push_back("waiter " + std::to_string(code) + " " + error);
        };
        bool completed = false;
        task->onComplete = [&](std::int64_t, const std::optional<std::string>&) { completed = true; };
        task->AppendWaitingTask(waiter);
        task->Start();
        ASSERT_TRUE(Run(*task));
        EXPECT_EQ(server.RequestCount("/broken"), c.expectedRequests);
        // Two entries in both cases: with two retries there are three failed attempts, yet the
        // task and its waiter each hear only of the last.
        EXPECT_EQ(failures, (std::vector<std::string>{"500 HTTP/1.1 500 Internal Server Error",
                                                      "waiter 500 HTTP/1.1 500 Internal Server Error"}));
        EXPECT_FALSE(completed);
        EXPECT_FALSE(task->IsSuccess);
        EXPECT_EQ(task->GetErrorType(), ErrorType::RequstError);
    }
}

// Headers set before Start go out with every attempt, retries included; a later value replaces
// an earlier one.
TEST_F(WebRequestTaskTest, HeadersAreSentWithEveryAttempt) {
    HttpBehaviour failing;
    failing.status = 503;
    // A path that keeps failing forces the retry, which gives a second request whose headers can
    // be compared.
    server.AddFile("/busy", "", failing);
    auto task = WebRequestTask::Get(server.Url("/busy"));
    task->SetHeader("X-Game", "first");
    task->SetHeader("X-Game", "second");
    task->maxRetryTime = 1;
    task->Start();
    ASSERT_TRUE(Run(*task));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.Header("X-Game"), "second");
    }
}

// No new byte and no status change for stackTimeOut seconds of frame time fails the attempt with
// a logged text; 0.1 or less switches the watch off.
TEST_F(WebRequestTaskTest, StallTimesOutAfterStackTimeOutSeconds) {
    struct Case {
        const char* name;
        float stackTimeOut;
        const char* expected;
    };
    const Case cases[] = {
        {"ten seconds", 10.0f, "Request Stack TimeOut: 10 seconds"},
        {"fraction", 2.5f, "Request Stack TimeOut: 2.5 seconds"},
    };
    HttpBehaviour stalling;
    // The headers go out but no byte of the body does, so the task sees a 200 status and then
    // silence.
    stalling.stallAfterBytes = 0;
    stalling.stallSeconds = 60;
    server.AddFile("/stall", "never sent", stalling);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is shared by both cases; clearing it ensures the text found below was logged
        // by this one.
        log.Clear();
        auto task = WebRequestTask::Get(server.Url("/stall"));
        task->stackTimeOut = c.stackTimeOut;
        std::vector<std::string> failures;
        task->onNetworkError = [&](std::int64_t code, const std::string& error) {
            failures.push_back(std::to_string(code) + " " + error);
        };
        task->Start();
        int frames = 0;
        // Each frame counts as half a second, so 100 frames give 50 simulated seconds, well beyond
        // the longest limit of 10.
        ASSERT_TRUE(RunFrames([&] { ++frames, task->Update(); }, [&] { return task->IsDone(); }, 100, 0.5f));
        // Not before the time is up: the status arrives, then the watch counts half-second frames.
        EXPECT_GE(frames, static_cast<int>(c.stackTimeOut / 0.5f));
        // The code is the 200 already received, so on a timeout the error type and the text tell
        // the failure, not the code.
        EXPECT_EQ(failures, std::vector<std::string>{std::string("200 ") + c.expected});
        EXPECT_EQ(task->GetErrorType(), ErrorType::StackTimeOut);
        EXPECT_TRUE(log.Contains(Engine::LogType::Info, c.expected));
    }

    auto watchOff = WebRequestTask::Get(server.Url("/stall"));
    // Exactly on the boundary, which shows that 0.1 itself counts as off.
    watchOff->stackTimeOut = 0.1f;
    std::vector<std::string> failures;
    watchOff->onNetworkError = [&](std::int64_t code, const std::string& error) {
        failures.push_back(std::to_string(code) + " " + error);
    };
    watchOff->Start();
    // Forty simulated seconds is four times the default limit of 10, so a watch still running
    // would have ended the task by now.
    RunFixedFrames([&] { watchOff->Update(); }, 40, 1.0f);
    EXPECT_FALSE(watchOff->IsDone());
    // Suspension reports code 0 whatever the server sent.
    watchOff->Dispose();
    EXPECT_TRUE(watchOff->IsDone());
    EXPECT_FALSE(watchOff->IsValidate());
    EXPECT_EQ(watchOff->GetErrorType(), ErrorType::UserSuspend);
    EXPECT_EQ(failures, std::vector<std::string>{"0 Request Suspended"});
}

// A stall retry counts against maxRetryTime like any other failure.
TEST_F(WebRequestTaskTest, StallRetriesThenSucceedsWhenTheServerRecovers) {
    HttpBehaviour stalling;
    // Two bytes arrive before the silence, so the first attempt fails with part of the body
    // already received.
    stalling.stallAfterBytes = 2;
    stalling.stallSeconds = 60;
    server.AddFile("/flaky", "payload", stalling);
    auto task = WebRequestTask::Get(server.Url("/flaky"));
    task->stackTimeOut = 1.0f;
    task->maxRetryTime = 1;
    std::string body;
    task->onComplete = [&](std::int64_t, const std::optional<std::string>& data) {
        body = data.value_or("");
    };
    task->Start();
    ASSERT_TRUE(RunFrames(
        [&] {
            task->Update();
            // Waits until the first request has reached the server, so that attempt meets the
            // stall and only the retry gets the normal answer. Once the task records an error the
            // swap is no longer repeated.
            if (server.RequestCount("/flaky") == 1 && task->GetErrorType() == ErrorType::None) {
                server.SetBehaviour("/flaky", {});
            }
        },
        [&] { return task->IsDone(); }, 200, 0.25f));
    EXPECT_TRUE(task->IsSuccess);
    // The retry begins a new body: had the two bytes of the stalled attempt been kept, this would
    // read "papayload".
    EXPECT_EQ(body, "payload");
    EXPECT_EQ(server.RequestCount("/flaky"), 2u);
}

// With no attempt under way there is nothing to suspend, so neither callback runs and the task
// does not become done, unlike disposal after Start.
TEST_F(WebRequestTaskTest, DisposeBeforeStartOnlyClearsValidity) {
    auto task = WebRequestTask::Get(server.Url("/none"));
    bool called = false;
    task->onNetworkError = [&](std::int64_t, const std::string&) { called = true; };
    task->onComplete = [&](std::int64_t, const std::optional<std::string>&) { called = true; };
    task->Dispose();
    EXPECT_FALSE(task->IsValidate());
    EXPECT_FALSE(task->IsDone());
    EXPECT_FALSE(called);
}

// A POST sends uploadData and reports upload progress; a GET reports download progress. The
// server answers neither, so the body is fully sent while nothing has been received.
TEST_F(WebRequestTaskTest, ProgressFollowsTheMethod) {
    HttpBehaviour silent;
    // Holding back even the headers keeps download progress at 0 while the upload can still
    // finish.
    silent.delayBeforeHeaders = 60;
    server.AddFile("/sink", "reply", silent);
    struct Case {
        const char* name;
        bool post;
        float expected;
    };
    const Case cases[] = {{"post reports upload", true, 1.0f}, {"get reports download", false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        auto task =
            c.post ? WebRequestTask::Post(server.Url("/sink")) : WebRequestTask::Get(server.Url("/sink"));
        task->uploadData = std::vector<std::uint8_t>{'a', 'b', 'c'};
        // Below the 0.1 threshold, so the silent server cannot fail the task while progress is
        // being read.
        task->stackTimeOut = 0.0f;
        task->Start();
        // The step ends on the server's count and not on IsDone, because this task gets no answer
        // to finish with.
        ASSERT_TRUE(RunFrames([&] { task->Update(); }, [&] { return server.RequestCount("/sink") == 1; }));
        // The server has the whole body; let the client see its last bytes go.
        RunFixedFrames([&] { task->Update(); }, 5, 0.02f);
        EXPECT_EQ(task->GetProgress(), c.expected);
        if (c.post) {
            ASSERT_EQ(server.Requests().size(), 1u);
            EXPECT_EQ(server.Requests()[0].body, "abc");
        }
        // Ends the unanswered attempt before the next case clears the record and uses the same
        // path.
        task->Dispose();
    }
}

}  // namespace
