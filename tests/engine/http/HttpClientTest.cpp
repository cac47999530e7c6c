/*
 * Runs the HTTP client against a loopback server and compares what the request, the download
 * handler and the server each saw. A test registers a path on the server, sends a request through
 * a client, then alternates Wait and Pump until the request is done, because handler callbacks
 * come out of Pump on the calling thread. RecordingHandler is the shared probe: it notes bytes,
 * order and thread, and its hooks let a test abort, throw, destroy a request or send another from
 * inside a callback. Later tests leave bytes queued in the client on purpose, to pin down the pump
 * budget, the queue bound and the behaviour under a held transfer lock.
 */
#include "engine/http/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/http/DownloadHandlerBuffer.h"
#include "engine/http/DownloadHandlerScript.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/UploadHandlerRaw.h"
#include "support/TestBytes.h"
#include "support/alloc/AllocationCounter.h"
#include "support/http/LoopbackHttpServer.h"

namespace {

using Engine::DownloadHandlerBuffer;
using Engine::DownloadHandlerScript;
using Engine::HttpClient;
using Engine::HttpRequest;
using Engine::UploadHandlerRaw;
using PlomTest::HttpBehaviour;
using PlomTest::LoopbackHttpServer;

using PlomTest::Pattern;

// Records what the client hands a streaming handler, and on which thread.
class RecordingHandler : public DownloadHandlerScript {
public:
    using DownloadHandlerScript::DownloadHandlerScript;

    // The counters are updated before the hook runs, so onData sees a count that already includes
    // the current chunk. Nothing in the handler is touched after the hook returns, which lets a
    // hook throw or destroy the request.
    bool ReceiveData(const uint8_t* data, std::size_t length) override {
        // GetBuffer is null when the handler was built without a buffer, and there is nothing to
        // compare then. With a buffer, the data must begin exactly at its start; a chunk handed
        // over from an offset inside it counts as outside too.
        if (GetBuffer() && data != GetBuffer()->data()) {
            outsideBuffer = true;
        }
        // Latches: one call from another thread keeps the flag false for the rest of the test.
        sameThread = sameThread && std::this_thread::get_id() == mainThread;
        received.append(reinterpret_cast<const char*>(data), length);
        // A run of chunks adds a single D, so a body reads "LDC" whether it came in one chunk or
        // in thousands. A length announced in the middle of the data would still show, as "DLD".
        if (order.empty() || order.back() != 'D') {
            order += 'D';
        }
        largestChunk = std::max(largestChunk, length);
        ++chunks;
        if (onData) {
            return onData();
        }
        return true;
    }
    // The flag stays true when no length is announced at all, so a test has to read it together
    // with the list of announced lengths.
    void ReceiveContentLength(uint64_t length) override {
        announced.push_back(length);
        announcedBeforeData = announcedBeforeData && chunks == 0;
        order += 'L';
    }
    // Counted before the hook, so a hook that throws still leaves its completion on record.
    void CompleteContent() override {
        ++completions;
        order += 'C';
        if (onComplete) {
            onComplete();
        }
    }

    std::string received;
    // What came, in order: L for the length, D for a run of data, C for the completion.
    std::string order;
    std::size_t largestChunk = 0;
    int chunks = 0;
    int completions = 0;
    std::vector<uint64_t> announced;
    bool announcedBeforeData = true;
    bool outsideBuffer = false;
    bool sameThread = true;
    // Taken when the handler is constructed, so the handler must be created on the thread that
    // will pump.
    std::thread::id mainThread = std::this_thread::get_id();
    // Optional; its result becomes ReceiveData's, and without it every chunk is accepted. Tests
    // capture the handler by reference or raw pointer here: a shared_ptr captured by value would
    // make the handler own itself and never be freed.
    std::function<bool()> onData;
    std::function<void()> onComplete;
};

// Gives each test its own server and client, so recorded requests, registered paths and active
// transfers start empty. The tests with a process-wide client or a client of their own have to
// pump it themselves, since the helpers below pump only this one.
class HttpClientTest : public ::testing::Test {
protected:
    // Pumps until the request is done or ten seconds passed; the bound keeps a broken client from
    // hanging the suite.
    void Run(HttpRequest& request) {
        RunUntil([&] { return request.isDone(); });
    }

    // The condition is evaluated before the first pump, after each pump, and once more in the
    // final assertion, so a condition with side effects runs two times more often than Pump does.
    // The assertion returns only from this helper: after giving up, the calling test carries on
    // with its own checks.
    template <class Condition>
    void RunUntil(Condition condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            client.Wait(std::chrono::milliseconds(20));
            client.Pump();
        }
        ASSERT_TRUE(condition()) << "gave up after ten seconds";
    }

    // Declared before the client, hence destroyed after it: the client can drop its remaining
    // transfers while the server still exists.
    LoopbackHttpServer server;
    HttpClient client;
};

// A plain GET lands in the buffer with its status, length, headers and full progress.
TEST_F(HttpClientTest, GetIntoBuffer) {
    std::string body = Pattern(300000);
    server.AddFile("/file.bin", body, {.extraHeaders = {{"X-Reply", "yes"}}});
    auto request = HttpRequest::Get(server.Url("/file.bin"));
    EXPECT_FALSE(request->isDone());
    request->Send(client);
    Run(*request);

    EXPECT_FALSE(request->isNetworkError());
    EXPECT_FALSE(request->isHttpError());
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->downloadHandler->GetText(), body);
    EXPECT_EQ(request->downloadedBytes(), body.size());
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
    // The server sends "X-Reply", while the lookups use other spellings: names match whatever
    // their case. A header that did not come gives an empty string and no exception.
    EXPECT_EQ(request->GetResponseHeader("content-length"), std::to_string(body.size()));
    EXPECT_EQ(request->GetResponseHeader("X-REPLY"), "yes");
    EXPECT_EQ(request->GetResponseHeaders().at("X-Reply"), "yes");
    EXPECT_EQ(request->GetResponseHeader("X-Absent"), "");
    // The request object is still alive here; finishing alone takes it off the client's active
    // list.
    EXPECT_EQ(client.ActiveCount(), 0u);
}

// Chunks never exceed the handler's buffer, arrive in it, and come in the documented order.
TEST_F(HttpClientTest, StreamingChunksAreBoundedByTheBuffer) {
    struct Case {
        const char* name;
        std::size_t bufferLength;
        bool chunked;
    };
    // A buffer length of 0 means that the handler gets no buffer and the client has to bring its
    // own memory.
    const Case cases[] = {
        {"odd sized buffer", 1000, false},
        {"one byte buffer", 1, false},
        {"buffer larger than the file", 1 << 20, false},
        {"chunked body", 4096, true},
        {"client's own buffer", 0, false},
    };
    // Not a multiple of the smaller buffers: 1000 bytes at a time takes at least 71 chunks, 70
    // full ones and a last single byte. The one-byte buffer needs 70001 calls, and the largest
    // buffer could take the whole body at once.
    std::string body = Pattern(70001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AddFile("/stream", body, {.chunked = c.chunked});
        auto handler =
            c.bufferLength == 0
                ? std::make_shared<RecordingHandler>()
                : std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(c.bufferLength));
        HttpRequest request(server.Url("/stream"), "GET");
        request.downloadHandler = handler;
        request.Send(client);
        Run(request);

        EXPECT_FALSE(request.isNetworkError()) << request.error();
        EXPECT_EQ(handler->received, body);
        EXPECT_FALSE(handler->outsideBuffer);
        EXPECT_TRUE(handler->sameThread);
        // Without a buffer of its own the handler sets no limit to compare with, so that row
        // checks only content, thread and order.
        if (c.bufferLength > 0) {
            EXPECT_LE(handler->largestChunk, c.bufferLength);
        }
        EXPECT_EQ(handler->completions, 1);
        EXPECT_TRUE(handler->announcedBeforeData);
        // A chunked answer carries no Content-Length, so there is no length to announce and the
        // list must stay empty. The other rows must announce it exactly once.
        if (c.chunked) {
            EXPECT_TRUE(handler->announced.empty());
        } else {
            EXPECT_EQ(handler->announced, std::vector<uint64_t>{body.size()});
        }
    }
}

// Handler callbacks run only inside Pump: bytes that arrive between pumps wait for the next one.
TEST_F(HttpClientTest, HandlersAreCalledOnlyFromPump) {
    std::string body = Pattern(50000);
    // The server sends 10 bytes, pauses for 50 ms and goes on. The 200 ms sleep below therefore
    // outlasts the pause, and the remaining 49990 bytes have time to arrive while nobody pumps.
    server.AddFile("/paused", body, {.stallAfterBytes = 10, .stallSeconds = 0.05});
    auto handler = std::make_shared<RecordingHandler>();
    HttpRequest request(server.Url("/paused"), "GET");
    request.downloadHandler = handler;
    request.Send(client);
    RunUntil([&] { return request.downloadedBytes() >= 10; });
    std::size_t seen = handler->received.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A client calling handlers from its own thread would have grown this during the sleep. The
    // request must not have become done either, since that too waits for Pump.
    EXPECT_EQ(handler->received.size(), seen);
    EXPECT_FALSE(request.isDone());
    Run(request);
    EXPECT_EQ(handler->received, body);
    EXPECT_TRUE(handler->sameThread);
}

// Streaming allocates nothing per chunk: a few thousand chunks cost at most a handful of
// allocations once the body is flowing.
TEST_F(HttpClientTest, StreamingDoesNotAllocatePerChunk) {
    // 8 MiB through a 2048-byte buffer makes at least 4096 chunks. About 4047 of them lie behind
    // the pause, far above the minimum of 1000 asserted below.
    std::string body = Pattern(8 << 20);
    // The pause makes the first pump see only the head, so the counted pumps carry the rest.
    server.AddFile("/many", body, {.stallAfterBytes = 100000, .stallSeconds = 0.05});
    auto handler = std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(2048));
    // Reserved up front because the handler appends every chunk to this string; its regrowth would
    // otherwise be counted as the client's allocations.
    handler->received.reserve(body.size());
    HttpRequest request(server.Url("/many"), "GET");
    request.downloadHandler = handler;
    request.Send(client);
    RunUntil([&] { return handler->chunks > 0; });
    // Both counts are taken after the first data, so connecting, reading the headers and other
    // one-time set-up stay out of the measurement.
    int chunksBefore = handler->chunks;
    std::size_t allocationsBefore = PlomTest::Allocations();
    while (!request.isDone()) {
        client.Wait(std::chrono::milliseconds(20));
        client.Pump();
    }
    std::size_t allocations = PlomTest::Allocations() - allocationsBefore;
    int chunks = handler->chunks - chunksBefore;
    // Guards the bound below: with few chunks the quotient would be near zero and say little. For
    // 4047 chunks the integer division allows fewer than 40 allocations, which one allocation per
    // chunk would exceed a hundredfold.
    ASSERT_GT(chunks, 1000);
    EXPECT_LT(allocations, static_cast<std::size_t>(chunks / 100))
        << allocations << " allocations for " << chunks << " chunks";
    EXPECT_EQ(handler->received, body);
}

// A handler that returns false stops the transfer, and the request says why.
TEST_F(HttpClientTest, HandlerReturningFalseAbortsAsNetworkError) {
    server.AddFile("/big", Pattern(500000));
    auto handler = std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(1024));
    // The current chunk is already counted, so the hook accepts chunks 1 and 2 and refuses the
    // third. The body needs at least 489 chunks of 1024 bytes, so the refusal comes long before
    // its end.
    handler->onData = [&] { return handler->chunks < 3; };
    HttpRequest request(server.Url("/big"), "GET");
    request.downloadHandler = handler;
    request.Send(client);
    Run(request);
    EXPECT_TRUE(request.isNetworkError());
    EXPECT_EQ(request.error(), "Request aborted by the download handler");
    EXPECT_EQ(handler->chunks, 3);
    // An aborted transfer never completes, so a handler that finishes its work in CompleteContent
    // does not take a partial body for a whole one.
    EXPECT_EQ(handler->completions, 0);
}

// A handler that throws ends only its own transfer, with the reason in the error and the log; one
// that throws on completion reaches the caller of Pump with its request already done.
TEST_F(HttpClientTest, ThrowingHandlers) {
    server.AddFile("/a", Pattern(100000));
    server.AddFile("/b", "fine");
    Engine::LogCapture log;
    auto throwing = std::make_shared<RecordingHandler>();
    // The return type has to be written out: a lambda that only throws would be deduced as void
    // and would not fit std::function<bool()>.
    throwing->onData = []() -> bool { throw std::runtime_error("disk full"); };
    HttpRequest failing(server.Url("/a"), "GET");
    failing.downloadHandler = throwing;
    auto healthy = HttpRequest::Get(server.Url("/b"));
    // Both requests go through the same client and the same pumps, so an exception escaping from
    // the first would also disturb the second.
    failing.Send(client);
    healthy->Send(client);
    RunUntil([&] { return failing.isDone() && healthy->isDone(); });
    EXPECT_TRUE(failing.isNetworkError());
    EXPECT_EQ(failing.error(), "Download handler failed: disk full");
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "HttpClient::Pump: download handler failed for \"" +
                                                         server.Url("/a") + "\": disk full"));
    EXPECT_EQ(healthy->downloadHandler->GetText(), "fine");

    auto lastWord = std::make_shared<RecordingHandler>();
    lastWord->onComplete = [] { throw std::runtime_error("cannot close"); };
    HttpRequest completing(server.Url("/b"), "GET");
    completing.downloadHandler = lastWord;
    completing.Send(client);
    bool thrown = false;
    // RunUntil does not serve here, since the exception would leave its loop. The loop is written
    // out so that the catch sits around each single Pump.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!completing.isDone() && std::chrono::steady_clock::now() < deadline) {
        client.Wait(std::chrono::milliseconds(20));
        try {
            client.Pump();
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "cannot close";
        }
    }
    EXPECT_TRUE(thrown);
    // The transfer itself succeeded and only the handler's last callback failed, so the request is
    // done without a network error and has left the active list.
    EXPECT_TRUE(completing.isDone());
    EXPECT_FALSE(completing.isNetworkError());
    EXPECT_EQ(client.ActiveCount(), 0u);
}

// With receiveErrorBodies off, an error page never reaches the handler; success bodies still do.
TEST_F(HttpClientTest, ErrorBodiesCanBeKeptFromTheHandler) {
    struct Case {
        const char* name;
        const char* path;
        bool receiveErrorBodies;
        std::string expectedBody;
        int expectedCompletions;
    };
    // The expected completion count also serves as the expected number of announced lengths: a
    // body kept from the handler brings neither call, and a delivered one brings each once.
    const Case cases[] = {
        {"error body delivered by default", "/error", true, "why", 1},
        {"error body dropped", "/error", false, "", 0},
        {"success body still delivered", "/ok", false, "good", 1},
    };
    server.SetBehaviour("/error", {.status = 500, .body = "why"});
    server.AddFile("/ok", "good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<RecordingHandler>();
        HttpRequest request(server.Url(c.path), "GET");
        request.downloadHandler = handler;
        request.receiveErrorBodies = c.receiveErrorBodies;
        request.Send(client);
        Run(request);
        EXPECT_EQ(handler->received, c.expectedBody);
        EXPECT_EQ(handler->completions, c.expectedCompletions);
        EXPECT_EQ(handler->announced.size(), static_cast<std::size_t>(c.expectedCompletions));
        // Counts what was handed to the handler, not what the server sent: for the dropped page it
        // is 0, although three bytes were on offer.
        EXPECT_EQ(request.downloadedBytes(), c.expectedBody.size());
    }
}

// A HEAD answer declares a length for a body that never comes; the handler is not told of it.
TEST_F(HttpClientTest, HeadAnnouncesNoLength) {
    server.AddFile("/head", Pattern(1000));
    auto handler = std::make_shared<RecordingHandler>();
    HttpRequest request(server.Url("/head"), "HEAD");
    request.downloadHandler = handler;
    request.Send(client);
    Run(request);
    // The declared length stays readable on the request as a header; only the handler's callback
    // is left out. The completion still comes, as for any answer that ended well.
    EXPECT_EQ(request.GetResponseHeader("Content-Length"), "1000");
    EXPECT_TRUE(handler->announced.empty());
    EXPECT_EQ(handler->completions, 1);
}

// The process-wide client is pumped through PumpInstance and reset with its transfers aborted.
TEST_F(HttpClientTest, ProcessWideInstance) {
    // Pumping with none of this test's requests under way must simply do nothing.
    HttpClient::PumpInstance();
    server.AddFile("/i", "instance");
    server.AddFile("/stall", Pattern(10000), {.stallAfterBytes = 10, .stallSeconds = 30});
    auto request = HttpRequest::Get(server.Url("/i"));
    // Send without an argument uses the process-wide client and not the fixture's. That is why the
    // active count is asked of Instance below and the loop pumps by hand instead of calling Run.
    request->Send();
    auto stalled = HttpRequest::Get(server.Url("/stall"));
    stalled->Send();
    EXPECT_EQ(HttpClient::Instance().ActiveCount(), 2u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
        HttpClient::Instance().Wait(std::chrono::milliseconds(20));
        HttpClient::PumpInstance();
    }
    EXPECT_EQ(request->downloadHandler->GetText(), "instance");
    // Ends the stalled request on the spot, with the same text as an Abort and without another
    // Pump. It also keeps a transfer that stalls for 30 seconds from reaching the next test.
    HttpClient::ResetInstance();
    EXPECT_TRUE(stalled->isDone());
    EXPECT_EQ(stalled->error(), "Request aborted");
}

// Each method reaches the server as itself, with its body and the upload's content type.
TEST_F(HttpClientTest, MethodsAndBodies) {
    struct Case {
        const char* name;
        const char* method;
        const char* body;
        bool withUpload;
        const char* expectedType;
        const char* expectedAnswer;
    };
    // A null expected type means that the Content-Type is not checked for that row. The HEAD row
    // expects an empty text although the path serves "answer", and the DELETE row shows that a
    // verb outside the usual ones may carry a body.
    const Case cases[] = {
        {"POST with body", "POST", "a=1&b=2", true, "application/x-test", "answer"},
        {"POST without body", "POST", "", false, nullptr, "answer"},
        {"PUT with body", "PUT", "put bytes", true, "application/x-test", "answer"},
        {"GET", "GET", "", false, nullptr, "answer"},
        {"HEAD has no body", "HEAD", "", false, nullptr, ""},
        {"custom verb with body", "DELETE", "gone", true, "application/x-test", "answer"},
    };
    server.AddFile("/api", "answer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its record across rows; cleared here, the single entry asserted below
        // belongs to this row.
        server.ClearRequests();
        HttpRequest request(server.Url("/api"), c.method);
        request.downloadHandler = std::make_shared<DownloadHandlerBuffer>();
        if (c.withUpload) {
            request.uploadHandler = std::make_shared<UploadHandlerRaw>(std::string_view(c.body));
            request.uploadHandler->contentType = "application/x-test";
        }
        request.Send(client);
        Run(request);
        EXPECT_FALSE(request.isNetworkError()) << request.error();
        EXPECT_EQ(request.downloadHandler->GetText(), c.expectedAnswer);
        // A finished request reports full upload progress even when it had nothing to upload.
        EXPECT_FLOAT_EQ(request.uploadProgress(), 1.0f);
        auto recorded = server.Requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, c.method);
        EXPECT_EQ(recorded[0].body, c.body);
        if (c.expectedType != nullptr) {
            EXPECT_EQ(recorded[0].Header("Content-Type"), c.expectedType);
        }
    }
}

// A large upload is sent whole, and the request's own Content-Type wins over the handler's.
TEST_F(HttpClientTest, LargePostBody) {
    server.AddFile("/upload", "ok");
    // 3 MiB, so that the upload cannot leave in one small write together with the headers. The
    // equality below catches a lost, repeated or reordered part.
    std::string body = Pattern(3 << 20);
    auto request = HttpRequest::Post(server.Url("/upload"), body, "application/octet-stream");
    ASSERT_TRUE(request->SetRequestHeader("Content-Type", "application/x-mine"));
    EXPECT_FLOAT_EQ(request->uploadProgress(), 0.0f);
    request->Send(client);
    Run(*request);
    EXPECT_EQ(request->downloadHandler->GetText(), "ok");
    auto recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].body, body);
    EXPECT_EQ(recorded[0].Header("Content-Type"), "application/x-mine");
}

// Request headers are sent (replaced, not doubled) and unsafe ones are refused with a log line.
TEST_F(HttpClientTest, RequestHeaders) {
    server.AddFile("/h", "x");
    auto request = HttpRequest::Get(server.Url("/h"));
    ASSERT_TRUE(request->SetRequestHeader("X-One", "first"));
    // Differs from the name above only in case, so it replaces that entry. The count over both
    // spellings further down makes sure that one header, not two, goes out.
    ASSERT_TRUE(request->SetRequestHeader("x-one", "second"));
    // An empty value is still a header: it must be sent as such and not be taken for a removal.
    ASSERT_TRUE(request->SetRequestHeader("X-Empty", ""));
    ASSERT_TRUE(request->SetRequestHeader("X-Gone", "soon"));
    request->RemoveRequestHeader("X-GONE");
    EXPECT_EQ(request->GetRequestHeader("X-ONE"), "second");
    {
        Engine::LogCapture log;
        // A line break in a value would end this header on the wire and start another one. The
        // setter returns false and stores nothing, which the checks on the server's record confirm
        // for "X-Injected".
        EXPECT_FALSE(request->SetRequestHeader("X-Bad", "a\r\nX-Injected: 1"));
        EXPECT_FALSE(request->SetRequestHeader("Bad Name", "v"));
        // Compares the whole list of error lines, so a missing, additional or reordered message
        // fails as well.
        EXPECT_EQ(
            log.Texts(Engine::LogType::Error),
            (std::vector<std::string>{"HttpRequest::SetRequestHeader: line break in the value of \"X-Bad\"",
                                      "HttpRequest::SetRequestHeader: invalid header name \"Bad Name\""}));
    }
    request->Send(client);
    Run(*request);
    auto recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].Header("X-One"), "second");
    EXPECT_EQ(std::count_if(recorded[0].headers.begin(), recorded[0].headers.end(),
                            [](const auto& h) { return h.first == "X-One" || h.first == "x-one"; }),
              1);
    EXPECT_TRUE(recorded[0].HasHeader("X-Empty"));
    EXPECT_FALSE(recorded[0].HasHeader("X-Gone"));
    EXPECT_FALSE(recorded[0].HasHeader("X-Injected"));
    // The client must not add an Expect header of its own to what the caller asked for.
    EXPECT_FALSE(recorded[0].HasHeader("Expect"));
}

// Redirects are followed to the final answer, whose headers replace the redirect's.
TEST_F(HttpClientTest, RedirectsAreFollowed) {
    server.AddFile("/final", "landed", {.extraHeaders = {{"X-Final", "1"}}});
    // This hop names its target by path alone, the next one by full URL, so both forms of Location
    // are followed in one chain: /hop1, /hop2, /final.
    server.SetBehaviour("/hop2", {.redirectTo = "/final", .redirectStatus = 301});
    server.SetBehaviour(
        "/hop1",
        {.redirectTo = server.Url("/hop2"), .redirectStatus = 302, .extraHeaders = {{"X-Hop", "1"}}});
    auto request = HttpRequest::Get(server.Url("/hop1"));
    request->Send(client);
    Run(*request);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->downloadHandler->GetText(), "landed");
    EXPECT_EQ(request->GetResponseHeader("X-Final"), "1");
    // The headers belong to the last answer only; one left over from the 302 would show that the
    // responses had been merged.
    EXPECT_EQ(request->GetResponseHeader("X-Hop"), "");
    EXPECT_EQ(server.RequestCount("/final"), 1u);
}

// A 307 repeats the POST with its body; a 303 turns it into a GET.
TEST_F(HttpClientTest, RedirectKeepsPostOn307) {
    struct Case {
        const char* name;
        int status;
        const char* expectedMethod;
        const char* expectedBody;
    };
    const Case cases[] = {
        {"307 keeps the method and body", 307, "POST", "payload"},
        {"308 keeps the method and body", 308, "POST", "payload"},
        {"303 becomes GET", 303, "GET", ""},
    };
    server.AddFile("/target", "done");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        server.SetBehaviour("/moved", {.redirectTo = "/target", .redirectStatus = c.status});
        auto request = HttpRequest::Post(server.Url("/moved"), "payload", "text/plain");
        request->Send(client);
        Run(*request);
        EXPECT_EQ(request->downloadHandler->GetText(), "done");
        auto recorded = server.Requests();
        // Two entries: index 0 is the original POST to /moved, index 1 the request that followed
        // the redirect. The assertion stops the test before the indexing if the second never came.
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[1].method, c.expectedMethod);
        EXPECT_EQ(recorded[1].body, c.expectedBody);
    }
}

// The redirect limit is honoured: 0 hands back the redirect itself, too many is an error.
TEST_F(HttpClientTest, RedirectLimit) {
    server.SetBehaviour("/loop", {.redirectTo = "/loop"});
    auto looping = HttpRequest::Get(server.Url("/loop"));
    // The path redirects to itself, so following never ends by itself. With a limit of 3 the
    // server sees the first request and three followed ones, 4 in all, and the fourth redirect
    // turns into the error.
    looping->redirectLimit = 3;
    looping->Send(client);
    Run(*looping);
    EXPECT_TRUE(looping->isNetworkError());
    EXPECT_NE(looping->error().find("redirect"), std::string::npos) << looping->error();
    EXPECT_EQ(server.RequestCount("/loop"), 4u);

    auto unfollowed = HttpRequest::Get(server.Url("/loop"));
    // Zero means follow none, not follow without limit. The redirect is then an ordinary answer:
    // 302 is below 400, so it is no HTTP error, and its Location is left for the caller to read.
    unfollowed->redirectLimit = 0;
    unfollowed->Send(client);
    Run(*unfollowed);
    EXPECT_FALSE(unfollowed->isNetworkError());
    EXPECT_FALSE(unfollowed->isHttpError());
    EXPECT_EQ(unfollowed->responseCode(), 302);
    EXPECT_EQ(unfollowed->GetResponseHeader("Location"), "/loop");
}

// Statuses of 400 and above are HTTP errors with their code, the status line as text, and the body.
TEST_F(HttpClientTest, HttpErrorStatuses) {
    struct Case {
        const char* name;
        const char* path;
        int status;
        const char* expectedError;
    };
    const Case cases[] = {
        {"missing file", "/missing", 404, "HTTP/1.1 404 Not Found"},
        {"server error", "/broken", 500, "HTTP/1.1 500 Internal Server Error"},
        {"range not satisfiable", "/range", 416, "HTTP/1.1 416 Range Not Satisfiable"},
        {"other status", "/busy", 503, "HTTP/1.1 503 Service Unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "/missing" is deliberately not registered, so that row checks the server's own answer
        // for an unknown path.
        if (std::string(c.path) != "/missing") {
            server.SetBehaviour(c.path, {.status = c.status, .body = "why"});
        }
        auto handler = std::make_shared<RecordingHandler>();
        HttpRequest request(server.Url(c.path), "GET");
        request.downloadHandler = handler;
        request.Send(client);
        Run(request);
        EXPECT_TRUE(request.isHttpError());
        EXPECT_FALSE(request.isNetworkError());
        EXPECT_EQ(request.responseCode(), c.status);
        EXPECT_EQ(request.error(), c.expectedError);
        // An HTTP error is still a complete response: its body is delivered and completed, unlike
        // after a network error.
        EXPECT_EQ(handler->completions, 1);
    }
}

// No usable response is a network error with the transport's text and the last status seen.
TEST_F(HttpClientTest, NetworkErrors) {
    // The inner server exists only to obtain a port number. It is destroyed at the closing brace,
    // so nothing of this test listens on the port when the request connects.
    uint16_t closedPort;
    {
        LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    server.AddFile("/cut", Pattern(100000), {.cutAfterBytes = 40000});
    struct Case {
        const char* name;
        std::string url;
        long expectedCode;
        uint64_t expectedBytes;
    };
    // A code of 0 means that no status was ever seen. The cut transfer keeps its 200, because the
    // headers had arrived before the connection ended.
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", 0, 0},
        {"connection cut mid-body", server.Url("/cut"), 200, 40000},
        {"scheme other than http", "file:///etc/hostname", 0, 0},
        {"malformed url", "http://[::1/x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<RecordingHandler>();
        HttpRequest request(c.url, "GET");
        request.downloadHandler = handler;
        // Send does not throw for a malformed URL or a foreign scheme; such requests end like the
        // others, done and with a network error.
        request.Send(client);
        Run(request);
        EXPECT_TRUE(request.isNetworkError());
        EXPECT_FALSE(request.isHttpError());
        EXPECT_FALSE(request.error().empty());
        EXPECT_EQ(request.responseCode(), c.expectedCode);
        // For the cut transfer the first 40000 of 100000 bytes did reach the handler and stay
        // counted. The missing completion is what tells the handler that the body is not whole.
        EXPECT_EQ(request.downloadedBytes(), c.expectedBytes);
        EXPECT_EQ(handler->completions, 0);
    }
}

// A time-out ends a silent transfer as a network error; without one the request keeps waiting.
TEST_F(HttpClientTest, TimeOut) {
    // The 30-second stall outlasts the ten seconds Run allows, so the test can pass only if the
    // request's own time-out ends the transfer. The 100 bytes sent before the stall remain
    // counted.
    server.AddFile("/slow", Pattern(1000), {.stallAfterBytes = 100, .stallSeconds = 30});
    auto request = HttpRequest::Get(server.Url("/slow"));
    request->timeout = 1;
    request->Send(client);
    Run(*request);
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_NE(request->error().find("timed out"), std::string::npos) << request->error();
    EXPECT_EQ(request->downloadedBytes(), 100u);
}

// The status is readable while the body is still missing, so callers can watch for stalls.
TEST_F(HttpClientTest, StatusAndProgressDuringTransfer) {
    server.AddFile("/half", Pattern(200000), {.stallAfterBytes = 100000, .stallSeconds = 30});
    auto request = HttpRequest::Get(server.Url("/half"));
    EXPECT_FLOAT_EQ(request->downloadProgress(), 0.0f);
    request->Send(client);
    RunUntil([&] { return request->downloadedBytes() >= 100000; });
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->responseCode(), 200);
    // 100000 of the declared 200000 bytes. The server stops exactly there, so the fraction is
    // steady when it is read.
    EXPECT_FLOAT_EQ(request->downloadProgress(), 0.5f);
    // Upload progress stays 0 while the request runs, even with nothing to upload, and reaches 1
    // once the request is done.
    EXPECT_FLOAT_EQ(request->uploadProgress(), 0.0f);
}

// Aborting by call, by destruction, from inside a handler or by dropping the client all end the
// transfer at once and leave nothing running.
TEST_F(HttpClientTest, AbortMidTransfer) {
    server.AddFile("/stall", Pattern(200000), {.stallAfterBytes = 1000, .stallSeconds = 30});

    auto request = HttpRequest::Get(server.Url("/stall"));
    request->Send(client);
    // Waits for delivered bytes, so that the abort meets a transfer in full flow and not one still
    // connecting.
    RunUntil([&] { return request->downloadedBytes() >= 1000; });
    request->Abort();
    EXPECT_TRUE(request->isDone());
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "Request aborted");
    EXPECT_EQ(client.ActiveCount(), 0u);
    // Ending a finished request again changes nothing: the second Abort and Dispose must leave the
    // first error in place.
    request->Abort();
    request->Dispose();
    EXPECT_EQ(request->error(), "Request aborted");

    auto destroyed = HttpRequest::Get(server.Url("/stall"));
    destroyed->Send(client);
    RunUntil([&] { return destroyed->downloadedBytes() >= 1000; });
    // Destroying the request takes it off the client at once. The Pump that follows checks that
    // the client no longer reaches for the destroyed object.
    destroyed.reset();
    EXPECT_EQ(client.ActiveCount(), 0u);
    client.Pump();

    // The handler destroys its own request from inside ReceiveData.
    server.AddFile("/big", Pattern(500000));
    auto inside = std::make_unique<HttpRequest>(server.Url("/big"), "GET");
    auto handler = std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(512));
    // The request disappears while the client is in the middle of calling its handler. The handler
    // itself survives, because the test holds a shared_ptr to it; after the return the client must
    // not touch the request, even though the hook answered true.
    handler->onData = [&] {
        inside.reset();
        return true;
    };
    inside->downloadHandler = handler;
    inside->Send(client);
    RunUntil([&] { return inside == nullptr; });
    client.Pump();
    EXPECT_EQ(client.ActiveCount(), 0u);
    // The hook accepted the chunk, yet no second one follows: the missing request is enough to end
    // the transfer.
    EXPECT_EQ(handler->chunks, 1);

    auto orphan = HttpRequest::Get(server.Url("/stall"));
    {
        HttpClient shortLived;
        orphan->Send(shortLived);
        // One short round only; whether any bytes have come by then does not matter, since the
        // client's destruction has to finish the request either way.
        shortLived.Wait(std::chrono::milliseconds(50));
        shortLived.Pump();
    }
    EXPECT_TRUE(orphan->isDone());
    EXPECT_EQ(orphan->error(), "Request aborted");
}

// A request started from inside another's callback joins after the pump and completes.
TEST_F(HttpClientTest, SendFromInsideACallback) {
    server.AddFile("/first", "one");
    server.AddFile("/second", "two");
    auto second = HttpRequest::Get(server.Url("/second"));
    auto handler = std::make_shared<RecordingHandler>();
    // The three-byte body is expected in one chunk. A second call of this hook would send the same
    // request twice, which throws.
    handler->onData = [&] {
        second->Send(client);
        return true;
    };
    HttpRequest first(server.Url("/first"), "GET");
    first.downloadHandler = handler;
    first.Send(client);
    Run(first);
    // The pumps for the first request may already have carried the second one along; Run returns
    // at once in that case.
    Run(*second);
    EXPECT_EQ(second->downloadHandler->GetText(), "two");
}

// Range requests resume with 206; a server that ignores them sends the whole file with 200.
TEST_F(HttpClientTest, RangeRequests) {
    std::string body = Pattern(150000);
    struct Case {
        const char* name;
        HttpBehaviour behaviour;
        std::string range;
        long expectedCode;
        std::string expectedBody;
        std::string expectedContentRange;
    };
    // Both ends of a range are included: "bytes=10-19" is ten bytes, and the tail from 100000 ends
    // at 149999. In the row with a different start the server answers from 50000 although 100000
    // was asked for, and the client passes that on, so a caller that resumes has to read
    // Content-Range. Offset 150000 is one past the last byte and gives 416.
    const Case cases[] = {
        {"resumed tail", {}, "bytes=100000-", 206, body.substr(100000), "bytes 100000-149999/150000"},
        {"closed range", {}, "bytes=10-19", 206, body.substr(10, 10), "bytes 10-19/150000"},
        {"range ignored", {.ignoreRange = true}, "bytes=100000-", 200, body, ""},
        {"different start",
         {.rangeStart = 50000},
         "bytes=100000-",
         206,
         body.substr(50000),
         "bytes 50000-149999/150000"},
        {"past the end", {}, "bytes=150000-", 416, "", "bytes */150000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AddFile("/ranged", body, c.behaviour);
        auto request = HttpRequest::Get(server.Url("/ranged"));
        ASSERT_TRUE(request->SetRequestHeader("Range", c.range));
        request->Send(client);
        Run(*request);
        EXPECT_EQ(request->responseCode(), c.expectedCode);
        EXPECT_EQ(request->downloadHandler->GetText(), c.expectedBody);
        EXPECT_EQ(request->GetResponseHeader("Content-Range"), c.expectedContentRange);
    }
}

// Wrong bytes from the server arrive as they are: same length, different content.
TEST_F(HttpClientTest, WrongBytesArriveUnchanged) {
    std::string body = Pattern(5000);
    server.AddFile("/wrong", body, {.wrongBytes = true});
    auto request = HttpRequest::Get(server.Url("/wrong"));
    request->Send(client);
    Run(*request);
    std::string got = request->downloadHandler->GetText();
    ASSERT_EQ(got.size(), body.size());
    EXPECT_NE(got, body);
    // The second byte arrived with its bits inverted, so inverting it again gives the original.
    // The cast is needed because ~ promotes the char to int.
    EXPECT_EQ(static_cast<char>(~got[1]), body[1]);
}

// Parallel transfers share the client and each gets its own bytes.
TEST_F(HttpClientTest, ParallelTransfers) {
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (int i = 0; i < 8; ++i) {
        // The bodies are 50000 to 50007 bytes long; with each length different, bytes handed to
        // the wrong request cannot go unnoticed.
        server.AddFile("/p" + std::to_string(i), Pattern(50000 + static_cast<std::size_t>(i)));
        requests.push_back(HttpRequest::Get(server.Url("/p" + std::to_string(i))));
        requests.back()->Send(client);
    }
    // All eight count as active from Send on, before the first Pump.
    EXPECT_EQ(client.ActiveCount(), 8u);
    RunUntil(
        [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); }); });
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(requests[static_cast<std::size_t>(i)]->downloadHandler->GetText(),
                  Pattern(50000 + static_cast<std::size_t>(i)));
    }
}

// However fast the link, one Pump hands handlers at most its byte budget plus one piece per
// transfer; the rest waits queued for the next Pump and every body arrives whole.
struct PumpBudgetCase {
    const char* name;
    // Bytes one Pump may hand out over all transfers together; it is checked between pieces, so
    // the last pieces may carry a Pump beyond it.
    std::uint64_t budget;
    std::size_t transfers;
    std::size_t size;
};

class PumpBudgetTest : public HttpClientTest, public ::testing::WithParamInterface<PumpBudgetCase> {};

// Sends several large bodies through one client and samples the bytes of each Pump. The largest
// sample must respect the bound, and the number of rounds must show that the work really was
// spread out.
TEST_P(PumpBudgetTest, BoundsTheBytesOfEachPump) {
    const PumpBudgetCase& c = GetParam();
    constexpr std::uint64_t pieceBound = HttpClient::PieceBytes;
    // A zero switches a limit off; here there is no time limit, so only the byte budget shapes the
    // pumps.
    client.SetPumpBudget(c.budget, std::chrono::microseconds(0));
    const std::size_t size = c.size;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    for (std::size_t i = 0; i < c.transfers; ++i) {
        std::string path = "/budget" + std::to_string(i);
        // Each body is one byte longer than the one before, so mixed-up transfers would fail the
        // comparison at the end.
        server.AddFile(path, Pattern(size + i));
        auto request = std::make_unique<HttpRequest>(server.Url(path), "GET");
        handlers.push_back(
            std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(64 * 1024)));
        request->downloadHandler = handlers.back();
        request->Send(client);
        requests.push_back(std::move(request));
    }
    std::uint64_t largest = 0;
    int pumps = 0;
    RunUntil([&] {
        // The condition runs after each Pump, the last one included, so no Pump's byte count is
        // missed.
        largest = std::max(largest, client.LastPumpBytes());
        ++pumps;
        return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
    });
    EXPECT_LE(largest, c.budget + pieceBound * c.transfers);
    // If a Pump moves at most M bytes, T bytes need at least T / M pumps. For the first row, 1 MiB
    // under a 64 KiB budget would take 16 without the additional piece, and fewer with it. The
    // counter also includes the checks made beyond the pumps themselves, so the strict comparison
    // holds even when the division comes out even.
    EXPECT_GT(pumps, static_cast<int>(size * c.transfers / (c.budget + pieceBound * c.transfers)));
    for (std::size_t i = 0; i < c.transfers; ++i) {
        EXPECT_FALSE(requests[i]->isNetworkError()) << requests[i]->error();
        // Compared inside EXPECT_TRUE, which keeps a megabyte of body out of the output when it
        // fails.
        EXPECT_TRUE(handlers[i]->received == Pattern(size + i)) << "transfer " << i;
        EXPECT_EQ(handlers[i]->completions, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, PumpBudgetTest,
                         ::testing::Values(PumpBudgetCase{"one_transfer_small_budget", 64 * 1024, 1, 1 << 20},
                                           PumpBudgetCase{"eight_transfers", 256 * 1024, 8, 1 << 20},
                                           PumpBudgetCase{"budget_of_one_byte", 1, 4, 256 * 1024}),
                         [](const ::testing::TestParamInfo<PumpBudgetCase>& row) {
                             // The text becomes part of the gtest name, which allows only letters,
                             // digits and underscores and must be unique within the suite.
                             return std::string(row.param.name);
                         });

// A handler that is not ready holds its transfer: nothing reaches it while it says no, and the
// body arrives whole once it is ready again.
TEST_F(HttpClientTest, HandlerNotReadyHoldsTheTransfer) {
    class Holding : public RecordingHandler {
    public:
        using RecordingHandler::RecordingHandler;
        // Ignores the offered length: the handler takes everything or nothing, as the test sets
        // the flag.
        bool ReadyToReceive(std::size_t) override { return ready; }
        bool ready = false;
    };
    std::string body = Pattern(600000);
    server.AddFile("/held", body);
    auto request = std::make_unique<HttpRequest>(server.Url("/held"), "GET");
    auto handler = std::make_shared<Holding>(std::make_shared<std::vector<uint8_t>>(16 * 1024));
    request->downloadHandler = handler;
    request->Send(client);
    // Up to 100 ms of waiting in all, so that bytes have time to arrive and each Pump has
    // something it could wrongly deliver.
    for (int pump = 0; pump < 50; ++pump) {
        client.Wait(std::chrono::milliseconds(2));
        client.Pump();
    }
    EXPECT_EQ(handler->chunks, 0);
    EXPECT_FALSE(request->isDone());
    // Setting the flag is enough. No call tells the client about it; a later Pump asks the handler
    // again and delivers.
    handler->ready = true;
    Run(*request);
    EXPECT_FALSE(request->isNetworkError()) << request->error();
    EXPECT_TRUE(handler->received == body);
}

// A time budget that is always spent still lets each transfer move one piece per Pump.
TEST_F(HttpClientTest, SpentTimeBudgetStillMovesEveryTransfer) {
    // No byte limit, and a time limit so short that it is used up almost at once. If a spent
    // budget stopped all delivery, the 1 MiB body would never finish and Run would give up.
    client.SetPumpBudget(0, std::chrono::microseconds(1));
    std::string body = Pattern(1 << 20);
    server.AddFile("/slow", body);
    auto request = HttpRequest::Get(server.Url("/slow"));
    request->Send(client);
    Run(*request);
    EXPECT_EQ(request->downloadHandler->GetText(), body);
}

// The transfer thread reads ahead of a handler that is not ready only as far as one queue; the held
// bytes then go to the handler once it is ready, vanish with an abort, or with the client.
enum class HeldEnding { HandlerReady, Abort, ClientDestroyed };

struct HeldTransferCase {
    const char* name;
    HeldEnding ending;
};

// Does not build on the fixture with the ready-made client: one ending destroys the client midway,
// so the test holds it through a pointer.
class HeldTransferTest : public ::testing::TestWithParam<HeldTransferCase> {};

// First lets the transfer thread fill the queue against a handler that refuses everything, then
// ends the transfer in the row's way, and finally sends one more request to show that a client
// still works afterwards.
TEST_P(HeldTransferTest, QueueStaysBoundedUntilTheEnd) {
    class Holding : public RecordingHandler {
    public:
        bool ReadyToReceive(std::size_t) override { return ready; }
        bool ready = false;
    };
    LoopbackHttpServer server;
    // The body must be larger than QueueBytes; if it fitted into the queue as a whole, the upper
    // bound would prove nothing.
    std::string body = Pattern(16 << 20);
    server.AddFile("/held", body);
    server.AddFile("/after", "still works");
    auto client = std::make_unique<HttpClient>();
    auto request = std::make_unique<HttpRequest>(server.Url("/held"), "GET");
    auto handler = std::make_shared<Holding>();
    request->downloadHandler = handler;
    request->Send(*client);
    // One deadline for all stages: filling the queue, ending the transfer and the closing request
    // share these ten seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint64_t most = 0;
    while (client->QueuedBytes() < HttpClient::QueueBytes / 2 && std::chrono::steady_clock::now() < deadline) {
        client->Wait(std::chrono::milliseconds(5));
        client->Pump();
    }
    // The loop above stops at half a queue. These further rounds give the thread the chance to
    // read beyond the bound, and the maximum would show it.
    for (int pump = 0; pump < 20; ++pump) {
        client->Wait(std::chrono::milliseconds(2));
        client->Pump();
        most = std::max(most, client->QueuedBytes());
    }
    EXPECT_GE(most, HttpClient::QueueBytes / 2) << "the thread did not read ahead";
    EXPECT_LE(most, HttpClient::QueueBytes);
    EXPECT_EQ(handler->chunks, 0);
    EXPECT_FALSE(request->isDone());

    switch (GetParam().ending) {
    case HeldEnding::HandlerReady:
        handler->ready = true;
        while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
            client->Wait(std::chrono::milliseconds(20));
            client->Pump();
            // Still measured while the queue drains, because the thread refills it as the handler
            // takes bytes out.
            most = std::max(most, client->QueuedBytes());
        }
        EXPECT_FALSE(request->isNetworkError()) << request->error();
        EXPECT_TRUE(handler->received == body);
        EXPECT_EQ(handler->order, "LDC");
        EXPECT_LE(most, HttpClient::QueueBytes);
        break;
    case HeldEnding::Abort:
        request->Abort();
        // Abort releases the queued bytes itself; the check comes before any Pump that could have
        // cleared them.
        EXPECT_EQ(client->QueuedBytes(), 0u);
        // A few more rounds, so that bytes still on their way from the thread would show up as a
        // late chunk or completion.
        for (int pump = 0; pump < 5; ++pump) {
            client->Wait(std::chrono::milliseconds(2));
            client->Pump();
        }
        EXPECT_EQ(request->error(), "Request aborted");
        EXPECT_EQ(handler->chunks, 0);
        EXPECT_EQ(handler->completions, 0);
        break;
    case HeldEnding::ClientDestroyed:
        // The request outlives its client here, so the client's destructor has to mark it done and
        // leave nothing in it that points back.
        client.reset();
        EXPECT_EQ(request->error(), "Request aborted");
        EXPECT_EQ(handler->completions, 0);
        // Replaced because the closing request below needs a client; in this ending it runs on the
        // new one.
        client = std::make_unique<HttpClient>();
        break;
    }
    EXPECT_TRUE(request->isDone());
    // The thread is not wedged: the next request on the same client goes through.
    auto after = HttpRequest::Get(server.Url("/after"));
    after->Send(*client);
    while (!after->isDone() && std::chrono::steady_clock::now() < deadline) {
        client->Wait(std::chrono::milliseconds(20));
        client->Pump();
    }
    EXPECT_EQ(after->downloadHandler->GetText(), "still works");
}

INSTANTIATE_TEST_SUITE_P(Endings, HeldTransferTest,
                         ::testing::Values(HeldTransferCase{"handler_ready_again", HeldEnding::HandlerReady},
                                           HeldTransferCase{"aborted_with_bytes_queued", HeldEnding::Abort},
                                           HeldTransferCase{"client_destroyed_with_bytes_queued",
                                                            HeldEnding::ClientDestroyed}),
                         [](const ::testing::TestParamInfo<HeldTransferCase>& row) {
                             return std::string(row.param.name);
                         });

// A transfer that ends while nobody pumps waits whole in its queue: the handler hears nothing
// until the next Pump, which hands it all, then completes the request.
TEST_F(HttpClientTest, TransferEndingBetweenPumpsWaitsForThePump) {
    // No limit on bytes or time, so a single Pump is able to hand out everything that is queued.
    client.SetPumpBudget(0, std::chrono::microseconds(0));
    std::string body = Pattern(300000);
    server.AddFile("/quiet", body);
    auto handler = std::make_shared<RecordingHandler>();
    HttpRequest request(server.Url("/quiet"), "GET");
    request.downloadHandler = handler;
    request.Send(client);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only Wait, no Pump: the transfer thread fills the queue by itself. The loop can end before
    // its deadline only because 300000 bytes fit into the queue.
    while (client.QueuedBytes() < body.size() && std::chrono::steady_clock::now() < deadline) {
        client.Wait(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(client.QueuedBytes(), body.size());
    EXPECT_EQ(handler->order, "");
    // The count follows what the handler was given, not what has arrived, so it is still 0 with
    // the whole body queued.
    EXPECT_EQ(request.downloadedBytes(), 0u);
    EXPECT_FALSE(request.isDone());
    client.Pump();
    // The whole body is required of that one Pump. The completion may take another, which is why
    // Run follows before the order is checked.
    EXPECT_TRUE(handler->received == body);
    Run(request);
    EXPECT_EQ(handler->order, "LDC");
    EXPECT_TRUE(handler->sameThread);
}

// The transfer thread's lock may be held by a thread the machine has put aside; Pump never waits
// for it. Requests started or aborted meanwhile, and bytes whose headers could not be read yet,
// keep for a later Pump, and everything then arrives in its usual order.
TEST_F(HttpClientTest, PumpNeverWaitsForTheTransferThreadsLock) {
    std::string body = Pattern(300000);
    server.AddFile("/early", body);
    server.AddFile("/late", "late body");
    auto early = std::make_shared<RecordingHandler>();
    HttpRequest earlyRequest(server.Url("/early"), "GET");
    earlyRequest.downloadHandler = early;
    bool headersWithFirstByte = false;
    early->onData = [&] {
        // True on the first chunk only, as the handler counts before calling the hook. The result
        // is kept for the end, so it tells what was readable at that moment and not later.
        if (early->chunks == 1) {
            headersWithFirstByte = earlyRequest.responseCode() == 200 &&
                                   earlyRequest.GetResponseHeader("Content-Length") == std::to_string(body.size());
        }
        return true;
    };
    earlyRequest.Send(client);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.QueuedBytes() < body.size() && std::chrono::steady_clock::now() < deadline) {
        client.Wait(std::chrono::milliseconds(20));
    }
    // The whole body is queued and no Pump has run yet, so the pumping side has not read the
    // headers either. The part below depends on this state.
    ASSERT_EQ(client.QueuedBytes(), body.size());

    // Guards the three flags shared with the holder thread. It is never held across a call to
    // Pump, so it cannot itself be what makes a Pump wait.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool pumped = false;
    bool gaveUp = false;
    std::thread holder([&] {
        // Stays locked until the thread's function ends: the wait below gives up only the test's
        // own mutex, not this lock. The ten-second limit on that wait releases it even if Pump
        // does block, so the test then fails instead of hanging.
        std::unique_lock<std::mutex> transferLock = client.HoldTransferLock();
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        // Only a Pump that waits for the lock keeps this from being told.
        gaveUp = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return pumped; });
    });
    {
        // Without this wait the pumps could run before the holder has the lock, and the test would
        // pass without trying anything.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    auto late = std::make_shared<RecordingHandler>();
    HttpRequest lateRequest(server.Url("/late"), "GET");
    lateRequest.downloadHandler = late;
    // Send must not wait for the lock either, and neither must the Abort of a request that the
    // transfer thread cannot have taken up yet.
    lateRequest.Send(client);
    HttpRequest dropped(server.Url("/late"), "GET");
    dropped.Send(client);
    dropped.Abort();
    for (int i = 0; i < 5; ++i) {
        client.Pump();
    }
    // The bytes are at hand, but their status and headers lie behind the lock. Pump has to keep
    // them back, or the handler would get data while the response code is still 0.
    EXPECT_EQ(early->order, "") << "bytes went out before their headers";
    {
        std::lock_guard lock(mutex);
        pumped = true;
        changed.notify_all();
    }
    // After the join the flag can be read without the mutex, since the only thread writing it has
    // ended.
    holder.join();
    EXPECT_FALSE(gaveUp) << "Pump waited for the transfer thread's lock";

    Run(earlyRequest);
    Run(lateRequest);
    EXPECT_TRUE(early->received == body);
    EXPECT_EQ(early->order, "LDC");
    EXPECT_TRUE(headersWithFirstByte);
    EXPECT_EQ(late->received, "late body");
    EXPECT_EQ(late->order, "LDC");
    // The abort made while the lock was held must stick: once the lock is free, the request is
    // neither revived nor given an answer.
    EXPECT_TRUE(dropped.isNetworkError());
    EXPECT_EQ(dropped.error(), "Request aborted");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

// Many small requests at once: each handler hears its length, its data, then its completion,
// with the response's status and headers readable from the first byte on; empty and chunked
// bodies keep the same order without the part they lack.
TEST_F(HttpClientTest, ManySmallRequestsKeepTheirOrder) {
    // Every eighth request has an empty body and the one after it a chunked body: of 48 that makes
    // 6 empty, 6 chunked and 36 plain ones.
    constexpr int count = 48;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    std::vector<std::string> bodies;
    std::vector<bool> headersBeforeData(count, false);
    for (int i = 0; i < count; ++i) {
        std::string path = "/small" + std::to_string(i);
        // Lengths grow by 997 bytes from one request to the next, up to 46859 for the last, so
        // bodies differ and the longer ones need several rounds of the 4096-byte buffer.
        bodies.push_back(i % 8 == 0 ? std::string() : Pattern(static_cast<std::size_t>(i) * 997));
        server.AddFile(path, bodies.back(),
                       {.chunked = i % 8 == 1, .extraHeaders = {{"X-Index", std::to_string(i)}}});
        auto request = std::make_unique<HttpRequest>(server.Url(path), "GET");
        auto handler = std::make_shared<RecordingHandler>(std::make_shared<std::vector<uint8_t>>(4096));
        // Remains valid after the move into the vector below, since moving a unique_ptr does not
        // move the request it owns.
        HttpRequest* raw = request.get();
        // The handler is captured as a raw pointer, because a shared_ptr stored in its own hook
        // would keep it alive for good. The index is copied, as the loop variable changes.
        handler->onData = [&headersBeforeData, raw, i, h = handler.get()] {
            if (h->chunks == 1) {
                headersBeforeData[static_cast<std::size_t>(i)] =
                    raw->responseCode() == 200 && raw->GetResponseHeader("X-Index") == std::to_string(i);
            }
            return true;
        };
        request->downloadHandler = handler;
        request->Send(client);
        requests.push_back(std::move(request));
        handlers.push_back(handler);
    }
    RunUntil(
        [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); }); });
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const auto& handler = *handlers[static_cast<std::size_t>(i)];
        EXPECT_FALSE(requests[static_cast<std::size_t>(i)]->isNetworkError());
        EXPECT_TRUE(handler.received == bodies[static_cast<std::size_t>(i)]);
        // An empty body still announces its length of 0 but brings no data, hence "LC". A chunked
        // one has data but no length, hence "DC".
        if (i % 8 == 0) {
            EXPECT_EQ(handler.order, "LC");
        } else if (i % 8 == 1) {
            EXPECT_EQ(handler.order, "DC");
        } else {
            EXPECT_EQ(handler.order, "LDC");
        }
        // The flag is set from the data hook, which never runs for an empty body; there it stays
        // false, and that is no failure.
        if (!bodies[static_cast<std::size_t>(i)].empty()) {
            EXPECT_TRUE(headersBeforeData[static_cast<std::size_t>(i)]);
        }
    }
}

// Misuse throws; an invalid method fails the request with a log line instead of reaching the wire.
TEST_F(HttpClientTest, Misuse) {
    server.AddFile("/once", "x");
    auto request = HttpRequest::Get(server.Url("/once"));
    request->Send(client);
    // A request can be sent once. The second call throws, while the transfer already started goes
    // on and is run to its end below.
    EXPECT_THROW(request->Send(client), Engine::Exception);

    Engine::LogCapture log;
    HttpRequest bad(server.Url("/once"), "GET /evil HTTP/1.1\r\n");
    // The method contains a line break and would write a request line of its own. Send refuses it
    // without throwing, and the request is done at once, before any Pump.
    bad.Send(client);
    EXPECT_TRUE(bad.isDone());
    EXPECT_TRUE(bad.isNetworkError());
    EXPECT_TRUE(
        log.Contains(Engine::LogType::Error, "HttpRequest::Send: invalid method \"GET /evil HTTP/1.1\r\n\""));
    Run(*request);
    // Asked only after another request has completed on the same client, so anything wrongly put
    // on the wire had time to reach the server.
    EXPECT_EQ(server.RequestCount("/evil"), 0u);
}

}  // namespace
