// Eight parallel 64 MiB downloads from a loopback server: our client with streaming handlers on
// 128 KiB chunk buffers (the download manager's shape) against the curl command with
// "-Z --parallel-max 8" fetching the same files from the same server.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/http/DownloadHandlerScript.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "support/http/LoopbackHttpServer.h"

namespace {

// The curl command's "--parallel-max 8" and the ratio's name repeat this count as text, so they
// must change with it.
constexpr int fileCount = 8;
constexpr std::size_t fileSize = 64u << 20;
constexpr std::size_t chunkLength = 128 * 1024;

PlomTest::LoopbackHttpServer& Server() {
    static PlomTest::LoopbackHttpServer server;
    // A static initialiser runs once, so later calls return the server with its files already
    // added. All eight paths are given the same 64 MiB string.
    static bool filled = [] {
        auto content = std::make_shared<std::string>(fileSize, '\0');
        for (std::size_t i = 0; i < fileSize; ++i) {
            (*content)[i] = static_cast<char>((i * 31) >> 3);
        }
        for (int i = 0; i < fileCount; ++i) {
            server.AddFile("/f" + std::to_string(i), content);
        }
        return true;
    }();
    (void)filled;
    return server;
}

// Counts and drops the bytes, as curl's "-o /dev/null" does, so both sides measure transport only.
class CountingHandler : public Engine::DownloadHandlerScript {
public:
    using DownloadHandlerScript::DownloadHandlerScript;
    bool ReceiveData(const uint8_t* data, std::size_t length) override {
        benchmark::DoNotOptimize(data);
        bytes += length;
        return true;
    }
    // Compared with fileSize after the transfer, which catches a short body that raised no network
    // error.
    uint64_t bytes = 0;
};

void OurClient(benchmark::State& state) {
    auto& server = Server();
    // One buffer per download, since the eight run at once, allocated outside the loop and reused
    // by every iteration.
    std::vector<std::shared_ptr<std::vector<uint8_t>>> buffers;
    for (int i = 0; i < fileCount; ++i) {
        buffers.push_back(std::make_shared<std::vector<uint8_t>>(chunkLength));
    }
    Engine::HttpClient client;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Engine::HttpRequest>> requests;
        std::vector<std::shared_ptr<CountingHandler>> handlers;
        for (int i = 0; i < fileCount; ++i) {
            auto request = std::make_unique<Engine::HttpRequest>(server.Url("/f" + std::to_string(i)), "GET");
            handlers.push_back(std::make_shared<CountingHandler>(buffers[static_cast<std::size_t>(i)]));
            request->downloadHandler = handlers.back();
            request->Send(client);
            requests.push_back(std::move(request));
        }
        bool done = false;
        while (!done) {
            client.Wait(std::chrono::milliseconds(100));
            client.Pump();
            // Starts true again each round and stays so only if every request is done, so one
            // unfinished download brings another wait of up to 100 ms.
            done = true;
            for (auto& request : requests) {
                done = done && request->isDone();
            }
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i]->isNetworkError() || handlers[i]->bytes != fileSize) {
                // Leaving the loop early is allowed once the run is marked as skipped.
                state.SkipWithError("a download failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileCount *
                            static_cast<int64_t>(fileSize));
}

void CurlCommand(benchmark::State& state) {
    auto& server = Server();
    // With -f an HTTP error response counts as a failure, which the exit status can then show.
    std::string command = "curl -s -f --no-progress-meter -Z --parallel-max 8";
    for (int i = 0; i < fileCount; ++i) {
        command += " -o /dev/null " + server.Url("/f" + std::to_string(i));
    }
    for (auto _ : state) {
        // The shell and curl start anew on each iteration, so their start-up is part of the
        // baseline's time.
        if (std::system((command + " 2>/dev/null").c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileCount *
                            static_cast<int64_t>(fileSize));
}

}  // namespace

// Real time is needed because curl works in a child process, whose CPU time this process's own
// clock would miss.
BENCHMARK(CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OurClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// MinTime and UseRealTime each add a suffix to the reported name; the strings must carry both, in
// this order, for the ratio to be found.
PLOM_RATIO(http_parallel_8x64MiB, "OurClient/min_time:2.000/real_time",
           "CurlCommand/min_time:2.000/real_time");

PLOM_BENCH_MAIN()
