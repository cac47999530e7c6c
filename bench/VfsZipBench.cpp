// Extraction of a 2,000-file archive by ZipFileHelper against the unzip command on the same archive.
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "host/files/ZipFileHelper.h"

namespace {

namespace fs = std::filesystem;

struct Archive {
    fs::path root;
    std::string file;

    Archive() {
        root = fs::temp_directory_path() / ("plom-vfs-zipbench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        file = (root / "content.zip").string();
        int error = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // With 0 as its last argument zip_source_buffer neither copies nor frees the data, and
        // libzip reads it in zip_close, so the strings must outlive that call. The reserve keeps
        // the vector from moving them as it grows.
        std::vector<std::string> contents;
        contents.reserve(2000);
        // Mixed sizes in 40 folders, like a content pack of small assets.
        for (int i = 0; i < 2000; ++i) {
            std::string bytes;
            // Sizes run from 200 bytes (i = 0) to 2,160 (i = 49) and then repeat. The letters a to
            // w recur in a cycle of 23 bytes, so the files compress well.
            for (int k = 0; k < 200 + (i % 50) * 40; ++k) {
                bytes += static_cast<char>('a' + (i * 31 + k * 7) % 23);
            }
            contents.push_back(std::move(bytes));
            std::string name = "res/folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".dat";
            zip_source_t* source =
                zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
            zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(archive) != 0) {
            std::abort();
        }
    }
    ~Archive() { fs::remove_all(root); }
};

Archive& Shared() {
    static Archive archive;
    return archive;
}

void ExtractWithHelper(benchmark::State& state) {
    Archive& archive = Shared();
    GameCore::ZipFileHelper helper;
    int run = 0;
    for (auto _ : state) {
        std::string target = (archive.root / ("helper" + std::to_string(run++))).string();
        helper.ExtractZip(archive.file, target);
        // The flag is read only after Wait has returned, and deleting the output is left out of
        // the time.
        helper.Wait();
        if (!helper.IsCompleteFlag) {
            state.SkipWithError("extraction failed");
        }
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}
BENCHMARK(ExtractWithHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

void ExtractWithUnzip(benchmark::State& state) {
    Archive& archive = Shared();
    int run = 0;
    for (auto _ : state) {
        std::string target = (archive.root / ("unzip" + std::to_string(run++))).string();
        // -o overwrites without asking, since a prompt would stall the run. The measured time
        // includes starting the shell and the process.
        if (std::system(("unzip -q -o '" + archive.file + "' -d '" + target + "'").c_str()) != 0) {
            state.SkipWithError("unzip failed");
        }
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}
// unzip runs in a child process, whose work does not show in this process's CPU time, so both
// sides are compared by wall clock.
BENCHMARK(ExtractWithUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime adds /real_time to the reported names, so the ratio has to name them that way.
PLOM_RATIO(ZipExtraction, "ExtractWithHelper/real_time", "ExtractWithUnzip/real_time");

}  // namespace

PLOM_BENCH_MAIN()
