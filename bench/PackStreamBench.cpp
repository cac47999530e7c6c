// Peak resident memory of `plompack build --zip` over a 128 MiB tree against the tree's size: the
// build streams files from disk, so its peak must not follow the tree. Then the same build in this
// process, reporting the longest pause of its progress counter.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PackBuilder.h"

namespace fs = std::filesystem;

namespace {

// 16 files of 8 MiB make the 128 MiB tree.
constexpr int Files = 16;
constexpr std::size_t FileBytes = 8u << 20;

// Bytes that deflate cannot shrink much, as packaged images and sounds are.
void WriteNoise(const fs::path& file, std::uint64_t seed) {
    std::vector<std::uint64_t> words(FileBytes / sizeof(std::uint64_t));
    for (std::uint64_t& word : words) {
        // A xorshift step. It maps zero to zero, so the seed must not be zero or the whole file
        // would be zeros.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        word = seed;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // build reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(FileBytes));
}

}  // namespace

int main() {
    fs::path root = fs::temp_directory_path() / ("plom-pack-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "src/res/ui");
    std::ofstream(root / "src/file_layout.json") << R"({"layout": [{"path": "res/ui", "category": "ui"}]})";
    for (int i = 0; i < Files; ++i) {
        // A different seed for each file keeps their contents distinct.
        WriteNoise(root / "src/res/ui" / ("image" + std::to_string(i) + ".png"), 0x9e3779b97f4a7c15ULL + i);
    }
    std::string source = (root / "src").string();
    std::string out = (root / "out").string();
    std::string zip = (root / "out.zip").string();
    // The command runs in a child of its own, before the in-process build, so that build's memory
    // cannot enter the child's peak.
    pid_t child = ::fork();
    // execl returns only on failure. _exit then leaves without running the parent's exit handlers
    // or flushing its copied buffers, and 127 fails the status check below.
    if (child == 0) {
        ::execl(PLOMPACK_PATH, PLOMPACK_PATH, "build", source.c_str(), "--out", out.c_str(), "--zip",
                zip.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // wait4 fills this with the usage of that one child, not of this process.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double longest = 0;
    std::string longestStep;
    PlomPack::BuildOptions options;
    options.source = source;
    options.out = (root / "in-process").string();
    options.zip = (root / "in-process.zip").string();
    // Each gap runs from the previous report, or from the setup above for the first one, and is
    // credited to the step whose report ends it. Time after the last report is not counted.
    options.progress = [&](const std::string& step, std::size_t, std::size_t) {
        Clock::time_point now = Clock::now();
        double gap = std::chrono::duration<double, std::milli>(now - last).count();
        if (gap > longest) {
            longest = gap;
            longestStep = step;
        }
        last = now;
    };
    Clock::time_point start = Clock::now();
    PlomPack::BuildPackage(options);
    double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Removed before the child's status is checked, so a failed child leaves no tree behind
    // either.
    fs::remove_all(root);
    // WEXITSTATUS means something only after a normal exit, hence the order of the tests.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "plompack failed\n");
        return 1;
    }
    double tree = static_cast<double>(Files) * static_cast<double>(FileBytes);
    // Linux gives ru_maxrss in KiB: 20,480 would be 20 MiB, a ratio of 20 / 128 = 0.156.
    double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    std::printf("plompack build --zip of a %.0f MiB tree: peak resident %.1f MiB\n", tree / (1 << 20),
                peak / (1 << 20));
    std::printf("ratio: %.3f PackPeakResident (peak resident / tree bytes)\n", peak / tree);
    std::printf(
        "in-process build: %.0f ms, longest pause of the progress counter %.1f ms (before a \"%s\" report)\n",
        total, longest, longestStep.c_str());
    return 0;
}
