// Downloads paced like 60 fps frames against a loopback nginx: eight 64 MiB files, then the resume
// of a 511 MiB partial file of a 512 MiB one. Each frame pumps the HTTP client and updates the
// download manager, then sleeps to the next frame; the work of each frame is timed. The baseline,
// measured in the same run, is the curl command fetching the same files ("-Z --parallel-max 8",
// "-C -" for the resume) followed by md5sum over what it wrote. Prints the longest frame, the 99th
// percentile, both totals and "ratio: X" (total against baseline) per scenario. Each of those two
// frames is split into Pump and Update, the main thread's own processor time and the rest, and its
// voluntary switches (the main thread blocked: our fault) and involuntary ones (the machine
// preempted it: the load's).
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/http/HttpClient.h"
#include "engine/scene/Time.h"
#include "host/files/Crypto.h"
#include "host/files/Md5.h"
#include "host/net/DownloadManager.h"
#include "support/http/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = 1u << 20;
constexpr auto frameLength = std::chrono::microseconds(16667);

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Writes size bytes of a position-dependent pattern; returns their MD5.
std::string WritePattern(const fs::path& file, std::size_t size, unsigned seed) {
    std::vector<char> block(MiB);
    std::ofstream out(file, std::ios::binary);
    GameCore::Md5 digest;
    for (std::size_t done = 0; done < size; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(((done + i) * 31 + seed) >> 3);
        }
        std::size_t piece = std::min(block.size(), size - done);
        out.write(block.data(), static_cast<std::streamsize>(piece));
        digest.Update(block.data(), piece);
    }
    return digest.Finish();
}

struct Job {
    std::string url;
    std::string finalPath;
    std::string md5;
    std::uint64_t size;
};

// One frame's figures: wall time split into the main thread's own processor time and the rest
// (waiting on the system or waiting to run), with the context switches that say which: a
// voluntary switch is the thread blocking, an involuntary one the machine preempting it.
struct Frame {
    double wallMs = 0;
    double pumpMs = 0;
    double updateMs = 0;
    double cpuMs = 0;
    long waits = 0;
    long preemptions = 0;
};

struct FrameFigures {
    double totalMs = 0;
    Frame longest;
    Frame p99;
    double longestPumpMs = 0;
    double longestUpdateMs = 0;
    // The main thread's longest processor time in a frame: what is left once the machine's other
    // load is taken out.
    double longestCpuMs = 0;
    // Context switches of the main thread inside frames, over the whole run.
    long waits = 0;
    long preemptions = 0;
    // Frames with a voluntary switch: the main thread blocked in them.
    int blockedFrames = 0;
    // Threads the process gained while the frames ran.
    long threadsStarted = 0;
    int frames = 0;
    bool failed = false;
};

// Threads of this process: a thread started inside a frame maps its stack there.
std::size_t ThreadCount() {
    std::error_code error;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task", error), fs::directory_iterator()));
}

FrameFigures RunPaced(const std::vector<Job>& jobs, const std::string& tempRoot) {
    GameCore::Net::DownloadManager manager(GameCore::Net::DownloadManager::DefaultTaskCount,
                                           GameCore::Net::DownloadManager::DefaultBufferSize);
    manager.SetTempDownloadRoot(tempRoot);
    Engine::HttpClient& client = Engine::HttpClient::Instance();
    int finished = 0;
    FrameFigures figures;
    std::vector<Frame> frames;
    Clock::time_point begin = Clock::now();
    for (const Job& job : jobs) {
        manager.Download(
            job.url, job.finalPath, job.md5, job.size,
            [&](std::int64_t, const std::optional<std::string>&) { ++finished; },
            [&](std::int64_t, const std::string& error) {
                std::fprintf(stderr, "failed: %s\n", error.c_str());
                figures.failed = true;
                ++finished;
            });
    }
    Clock::time_point next = begin;
    std::size_t threadsBefore = ThreadCount();
    while (finished < static_cast<int>(jobs.size())) {
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        Clock::time_point start = Clock::now();
        double cpuStart = ThreadCpuMs();
        client.Pump();
        Clock::time_point pumped = Clock::now();
        Engine::Time::BeginFrame(1.0f / 60.0f);
        manager.Update();
        Clock::time_point end = Clock::now();
        double cpuEnd = ThreadCpuMs();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        Frame frame;
        frame.wallMs = Milliseconds(end - start);
        frame.pumpMs = Milliseconds(pumped - start);
        frame.updateMs = Milliseconds(end - pumped);
        frame.cpuMs = cpuEnd - cpuStart;
        frame.waits = after.ru_nvcsw - before.ru_nvcsw;
        frame.preemptions = after.ru_nivcsw - before.ru_nivcsw;
        frames.push_back(frame);
        figures.waits += frame.waits;
        figures.preemptions += frame.preemptions;
        figures.blockedFrames += frame.waits > 0 ? 1 : 0;
        figures.longestPumpMs = std::max(figures.longestPumpMs, frame.pumpMs);
        figures.longestUpdateMs = std::max(figures.longestUpdateMs, frame.updateMs);
        figures.longestCpuMs = std::max(figures.longestCpuMs, frame.cpuMs);
        next += frameLength;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + frameLength) {
            next = Clock::now();
        }
    }
    figures.totalMs = Milliseconds(Clock::now() - begin);
    figures.threadsStarted = static_cast<long>(ThreadCount()) - static_cast<long>(threadsBefore);
    figures.frames = static_cast<int>(frames.size());
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.wallMs < b.wallMs; });
    figures.longest = frames.back();
    figures.p99 = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    return figures;
}

double TimeCommand(const std::string& command) {
    Clock::time_point begin = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "command failed: %s\n", command.c_str());
        std::exit(1);
    }
    return Milliseconds(Clock::now() - begin);
}

void PrintFrame(const char* scenario, const char* which, const Frame& frame) {
    std::printf("%s %s: %.3f (Pump %.3f, Update %.3f; main thread cpu %.3f, off cpu %.3f; %ld waits, %ld "
                "preemptions)\n",
                scenario, which, frame.wallMs, frame.pumpMs, frame.updateMs, frame.cpuMs,
                std::max(0.0, frame.wallMs - frame.cpuMs), frame.waits, frame.preemptions);
}

void Report(const char* scenario, const FrameFigures& figures, double curlMs, double md5Ms) {
    double baseline = curlMs + md5Ms;
    std::printf(
        "%s: frames %d, longest frame %.3f ms, p99 frame %.3f ms, total %.0f ms; curl %.0f ms + md5sum %.0f "
        "ms = %.0f ms\n",
        scenario, figures.frames, figures.longest.wallMs, figures.p99.wallMs, figures.totalMs, curlMs, md5Ms,
        baseline);
    PrintFrame(scenario, "longest_frame_ms", figures.longest);
    PrintFrame(scenario, "p99_frame_ms", figures.p99);
    std::printf("%s longest steps: Pump %.3f ms, Update %.3f ms, main thread cpu %.3f ms\n", scenario,
                figures.longestPumpMs, figures.longestUpdateMs, figures.longestCpuMs);
    std::printf("%s main thread inside frames: %ld waits (in %d frames), %ld preemptions; threads started: %ld\n",
                scenario, figures.waits, figures.blockedFrames, figures.preemptions, figures.threadsStarted);
    std::printf("%s ratio: %.3f\n", scenario, figures.totalMs / baseline);
}

}  // namespace

int main(int, char** argv) {
    if (PlomTest::NginxServer::FindBinary().empty() || std::system("command -v curl >/dev/null") != 0) {
        std::printf("skipped: nginx or curl is missing\n");
        return 0;
    }
    Engine::Log::SetMinimumType(Engine::LogType::Error);
    PlomTest::NginxServer server;
    fs::path www = server.Folder().Path() / "www";
    fs::create_directories(www);
    std::vector<std::string> digests;
    for (int i = 0; i < 8; ++i) {
        digests.push_back(WritePattern(www / ("f" + std::to_string(i)), 64 * MiB, static_cast<unsigned>(i)));
    }
    std::string bigDigest = WritePattern(www / "big", 512 * MiB, 99);
    if (!server.Start()) {
        std::fprintf(stderr, "nginx: %s\n", server.LastError().c_str());
        return 1;
    }
    // Files go on real disk, as the game's data does (beside this program, in the build folder),
    // with partial and final files on one file system.
    fs::path work = fs::absolute(argv[0]).parent_path() / ("plom-frame-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "Temp");
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } cleanup{work};

    // Eight parallel files.
    std::string curl = "curl -s -f --no-progress-meter -Z --parallel-max 8";
    std::string md5sum = "md5sum";
    std::vector<Job> jobs;
    for (int i = 0; i < 8; ++i) {
        std::string name = "f" + std::to_string(i);
        curl += " -o " + (work / ("curl-" + name)).string() + " " + server.Url("/" + name);
        md5sum += " " + (work / ("curl-" + name)).string();
        jobs.push_back(
            {server.Url("/" + name), (work / name).string(), digests[static_cast<std::size_t>(i)], 64 * MiB});
    }
    double curlMs = TimeCommand(curl);
    double md5Ms = TimeCommand(md5sum + " >/dev/null");
    FrameFigures parallel = RunPaced(jobs, (work / "Temp").string());
    if (parallel.failed) {
        return 1;
    }
    Report("8x64MiB", parallel, curlMs, md5Ms);

    // One resume of a 511 MiB partial file.
    // A partial file is left by an earlier run, so it lies on disk, not dirty in the page cache,
    // where the download's own flush would have to write it first.
    auto makePartial = [&](const fs::path& to) {
        fs::copy_file(www / "big", to, fs::copy_options::overwrite_existing);
        fs::resize_file(to, 511 * MiB);
        int file = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0 || ::fsync(file) != 0) {
            std::fprintf(stderr, "cannot flush %s\n", to.c_str());
            std::exit(1);
        }
        ::close(file);
    };
    fs::path curlBig = work / "curl-big";
    makePartial(curlBig);
    double resumeCurlMs =
        TimeCommand("curl -s -f --no-progress-meter -C - -o " + curlBig.string() + " " + server.Url("/big"));
    double resumeMd5Ms = TimeCommand("md5sum " + curlBig.string() + " >/dev/null");
    std::string finalBig = (work / "big").string();
    std::string partial = (work / "Temp" / (GameCore::Crypto::md5(finalBig) + bigDigest)).string();
    makePartial(partial);
    FrameFigures resume =
        RunPaced({{server.Url("/big"), finalBig, bigDigest, 512 * MiB}}, (work / "Temp").string());
    if (resume.failed) {
        return 1;
    }
    Report("resume511MiB", resume, resumeCurlMs, resumeMd5Ms);
    return 0;
}
