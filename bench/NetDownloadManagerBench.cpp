// Eight 64 MiB files from a loopback server: the download manager (8 slots of 128 KiB, MD5 checked
// on the fly, files written and moved into place) against the curl command fetching the same files
// in parallel ("-Z --parallel-max 8") into files of its own. The manager run also records the
// longest DownloadManager::Update of any frame, the one starting the eight transfers included.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/base/Log.h"
#include "engine/http/HttpClient.h"
#include "host/files/Crypto.h"
#include "host/net/DownloadManager.h"
#include "support/http/LoopbackHttpServer.h"

namespace {

constexpr int fileCount = 8;
// 64u << 20 is 67,108,864 bytes, so the eight files add up to 512 MiB per iteration.
constexpr std::size_t fileSize = 64u << 20;

namespace fs = std::filesystem;

// Builds one 64 MiB content and serves it under eight paths, so a single digest checks every
// download. It owns the server and the output folder, which both benchmarks share.
struct Fixture {
    PlomTest::LoopbackHttpServer server;
    std::string digest;
    fs::path folder;

    Fixture() {
        auto content = std::make_shared<std::string>(fileSize, '\0');
        // The low byte of (i * 31) >> 3 depends on the position: i = 8 gives 248 >> 3 = 31. The
        // pattern repeats every 2048 bytes.
        for (std::size_t i = 0; i < fileSize; ++i) {
            (*content)[i] = static_cast<char>((i * 31) >> 3);
        }
        digest = GameCore::Crypto::md5bytes(content->data(), content->size());
        for (int i = 0; i < fileCount; ++i) {
            server.AddFile("/f" + std::to_string(i), content);
        }
        // The process id keeps simultaneous runs apart. Partial files go in a subfolder of the
        // final one, so moving them into place normally stays on one file system.
        folder = fs::temp_directory_path() / ("plom-net-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "temp");
    }
    ~Fixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(folder, error);
    }
    std::string FinalPath(int i) const { return (folder / ("out" + std::to_string(i))).string(); }
    // Removing a file that does not exist is no error here, so the first iteration can call this
    // too.
    void Clear() const {
        for (int i = 0; i < fileCount; ++i) {
            fs::remove(FinalPath(i));
        }
    }
};

// Built on the first call, which both benchmarks make before their timed loop, and kept until the
// program exits.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void Manager(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    GameCore::Net::DownloadManager manager(GameCore::Net::DownloadManager::DefaultTaskCount,
                                           GameCore::Net::DownloadManager::DefaultBufferSize);
    manager.SetTempDownloadRoot((fixture.folder / "temp").string());
    Engine::HttpClient& client = Engine::HttpClient::Instance();
    double longestUpdate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Clear();
        state.ResumeTiming();
        // The callbacks hold references to these two counters, which live for one iteration. The
        // loop below ends only once all eight downloads have reported.
        int succeeded = 0;
        int failed = 0;
        for (int i = 0; i < fileCount; ++i) {
            manager.Download(
                fixture.server.Url("/f" + std::to_string(i)), fixture.FinalPath(i), fixture.digest, fileSize,
                [&](std::int64_t, const std::optional<std::string>&) { ++succeeded; },
                [&](std::int64_t, const std::string&) { ++failed; });
        }
        auto timedUpdate = [&] {
            auto begin = std::chrono::steady_clock::now();
            manager.Update();
            auto spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin);
            // Kept across iterations, so the counter reports the worst pass of the whole run.
            longestUpdate = std::max(longestUpdate, spent.count());
        };
        // The first pass starts the eight transfers; it counts too.
        timedUpdate();
        // Failures count as well, so a failed download cannot keep this loop waiting for a
        // success.
        while (succeeded + failed < fileCount) {
            // Waiting and pumping fall inside the iteration's time but outside the span that
            // timedUpdate measures.
            client.Wait(std::chrono::milliseconds(100));
            client.Pump();
            timedUpdate();
        }
        if (failed > 0) {
            state.SkipWithError("a download failed");
            break;
        }
        // Part of the iteration's time, but left out of longestUpdate.
        manager.Update();
    }
    state.counters["max_update_ms"] = longestUpdate;
    // Widened before multiplying: four iterations already make 2 GiB, one more than a 32-bit int
    // can hold.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileCount *
                            static_cast<int64_t>(fileSize));
}

void CurlCommand(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    // With -f an HTTP error gives a failing exit status, which the check on std::system turns into
    // a skipped benchmark.
    std::string command = "curl -s -f --no-progress-meter -Z --parallel-max 8";
    for (int i = 0; i < fileCount; ++i) {
        command += " -o " + fixture.FinalPath(i) + " " + fixture.server.Url("/f" + std::to_string(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Clear();
        state.ResumeTiming();
        // Starting the shell and curl is part of the measured time.
        if (std::system((command + " 2>/dev/null").c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileCount *
                            static_cast<int64_t>(fileSize));
}

}  // namespace

// Real time, because curl works in another process, whose processor time would not show up in this
// thread's.
BENCHMARK(CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(Manager)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// These strings must match the registered names, including the suffixes that MinTime and
// UseRealTime add; changing 3.0 above means changing them too.
PLOM_RATIO(net_manager_8x64MiB_md5, "Manager/min_time:3.000/real_time",
           "CurlCommand/min_time:3.000/real_time");

PLOM_BENCH_MAIN()
