// LoadVirtualTable of a 100,000-entry table file against building the same map from records
// already in memory, SearchFile against one plain existence check, and the bytes a loaded entry
// keeps resident against its share of the table's text.
#include <malloc.h>

#include <filesystem>
#include <fstream>

#include "BenchRatio.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileManager.h"
#include "host/files/VirtualFileTableConfig.h"

namespace {

namespace fs = std::filesystem;

// Everything the benchmarks read from disk, plus the same table in memory. The directory name
// carries the process id, so two runs at once do not share or delete each other's files.
struct Fixture {
    fs::path root;
    std::string tableFile;
    GameCore::VirtualFileTableConfig table;

    Fixture() {
        root = fs::temp_directory_path() / ("plom-vfs-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "package/assets/x64");
        // 100 groups of 1,000 entries, shaped like a real content table.
        for (int g = 0; g < 100; ++g) {
            std::string path = "res/group" + std::to_string(g);
            for (int i = 0; i < 1000; ++i) {
                char md5[33];
                // The first two hex fields are the group and the index, so no two entries share an
                // md5: group 3, entry 5 starts with 0000000300000005. Every tenth group is tagged
                // zh_CN, which makes 10,000 of the 100,000 entries.
                std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", g, i, g * 7919 + i, i * 31);
                table.AddVirtualFileEntry(path, "cat" + std::to_string(g), "", g % 10 == 0 ? "zh_CN" : "",
                                          "folder/sub/file" + std::to_string(i) + ".png", 1000 + i, "", md5);
            }
        }
        tableFile = (root / "file.bench.json").string();
        // Each temporary stream is closed at the end of its statement, so the files are complete
        // on disk before anything loads or measures them.
        std::ofstream(tableFile) << table.ToJson();
        // The packaged name carries 77 before its extension; SearchPackagedFile registers main.lua
        // with that same value as its last argument.
        std::ofstream(root / "package/assets/x64/main.77.lua") << "x";
        std::ofstream(root / "plain.lua") << "x";
        if (!Engine::NativeLibrary::SetPackage((root / "package").string())) {
            std::abort();
        }
    }
    ~Fixture() {
        Engine::NativeLibrary::Reset();
        fs::remove_all(root);
    }
};

// Built on the first call and kept until the program exits. The benchmarks fetch it ahead of their
// loops, so writing the files is never timed.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void LoadFromFile(benchmark::State& state) {
    Fixture& fixture = Shared();
    GameCore::VirtualFileManager manager((fixture.root / "w").string(), (fixture.root / "t").string());
    for (auto _ : state) {
        manager.LoadVirtualTable(fixture.tableFile);
        // Only the load is timed. Emptying the table makes each iteration insert all 100,000
        // entries afresh instead of meeting those of the last round.
        state.PauseTiming();
        if (manager.Files().size() != 100000) {
            state.SkipWithError("table not loaded");
        }
        manager.ClearTable();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadFromFile)->Unit(benchmark::kMillisecond);

void LoadFromMemory(benchmark::State& state) {
    Fixture& fixture = Shared();
    GameCore::VirtualFileManager manager((fixture.root / "w").string(), (fixture.root / "t").string());
    for (auto _ : state) {
        // The records are already built, so no file is read and no JSON parsed; the ratio of
        // LoadFromFile to this shows what those steps add.
        manager.LoadVirtualTable(fixture.table);
        state.PauseTiming();
        if (manager.Files().size() != 100000) {
            state.SkipWithError("table not loaded");
        }
        manager.ClearTable();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadFromMemory)->Unit(benchmark::kMillisecond);
PLOM_RATIO(LoadVirtualTable, "LoadFromFile", "LoadFromMemory");

// The name lies in the package only, so all three roots are checked.
void SearchPackagedFile(benchmark::State& state) {
    Fixture& fixture = Shared();
    GameCore::VirtualFileManager manager((fixture.root / "w").string(), (fixture.root / "t").string());
    manager.LoadVirtualTable(fixture.table);
    manager.AddVirtualFile("x64", "x64", "", "", "main.lua", 1, "", "77");
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.SearchFile("x64/main.lua"));
    }
}
BENCHMARK(SearchPackagedFile);

void PlainExistenceCheck(benchmark::State& state) {
    std::string file = (Shared().root / "plain.lua").string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cvIsFileExist(file.c_str()));
    }
}
BENCHMARK(PlainExistenceCheck);
PLOM_RATIO(SearchFile, "SearchPackagedFile", "PlainExistenceCheck");

// WriteFilesJson of 100,000 records in `groups` groups: the time must follow the records, not
// records x groups.
void WriteTable(benchmark::State& state, int groups) {
    Fixture& fixture = Shared();
    fs::path writable = fixture.root / ("write" + std::to_string(groups));
    GameCore::VirtualFileManager manager(writable.string(), (fixture.root / "t").string());
    fs::create_directories(writable / "Caches");
    std::ofstream(writable / "Caches/fingerprint.json") << GameCore::FingerPrint{"bench", "", 1}.ToJson();
    // The record count stays fixed while the groups change: 100 groups hold 1,000 records each,
    // 10,000 groups hold 10. Record 12345 lands in res/group45 with the first and in res/group2345
    // with the second.
    for (int i = 0; i < 100000; ++i) {
        char md5[33];
        std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", i % groups, i, i * 7919, i * 31);
        manager.AddVirtualFile("res/group" + std::to_string(i % groups), "cat" + std::to_string(i % groups),
                               "", "", "folder/sub/file" + std::to_string(i) + ".png", 1000 + i, "", md5);
    }
    for (auto _ : state) {
        if (!manager.WriteFilesJson()) {
            state.SkipWithError("table not written");
        }
    }
}
void WriteFewGroups(benchmark::State& state) {
    WriteTable(state, 100);
}
void WriteManyGroups(benchmark::State& state) {
    WriteTable(state, 10000);
}
BENCHMARK(WriteFewGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteManyGroups)->Unit(benchmark::kMillisecond);
// Both sides write the same number of records, so a ratio near 1 means the group count hardly
// matters; a cost of records x groups would push it towards 100.
PLOM_RATIO(WriteFilesJson, "WriteManyGroups", "WriteFewGroups");

// Heap bytes in use (malloc's own overhead included) before and after a load, per loaded entry.
void ReportResidentBytes() {
    Fixture& fixture = Shared();
    double tableBytes = static_cast<double>(fs::file_size(fixture.tableFile));
    auto manager = std::make_unique<GameCore::VirtualFileManager>((fixture.root / "w").string(),
                                                                  (fixture.root / "t").string());
    malloc_trim(0);
    // The manager exists before the first reading and still holds its entries at the second, so
    // the difference is what the load left allocated. The fixture's own table counts in both and
    // cancels out.
    size_t before = mallinfo2().uordblks;
    manager->LoadVirtualTable(fixture.tableFile);
    size_t after = mallinfo2().uordblks;
    double entries = static_cast<double>(manager->Files().size());
    double resident = static_cast<double>(after - before) / entries;
    double text = tableBytes / entries;
    std::printf("resident bytes per entry: %.1f, table text per entry: %.1f (%.0f entries)\n", resident, text,
                entries);
    std::printf("ratio: %.3f ResidentBytes (resident / table text per entry)\n", resident / text);
}

}  // namespace

int main(int argc, char** argv) {
    // Runs ahead of the benchmarks, so their managers have not used the heap yet, and builds the
    // shared fixture on the way.
    ReportResidentBytes();
    return PlomBench::Main(argc, argv);
}
