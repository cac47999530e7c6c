/*
 * Writes a small game package to a temporary directory and times how long it takes to get from
 * nothing to a script's first update, through the whole engine and by hand. Both benchmarks share
 * one package, built on first use outside the timed loops, and each iteration starts again with a
 * new engine or a new file manager and Lua state. The script reports back through the global
 * `updated`, which both sides read to tell a real start from a failed one.
 */
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/JavaBridge.h"
#include "engine/lua/LuaState.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/files/FileUtility.h"
#include "host/files/VirtualFileManager.h"
#include "host/files/VirtualFileTableConfig.h"
#include "host/script/LuaManager.h"

// Start-up of a package whose file table has 20,000 entries, up to the first update call, against
// a raw start that does the same work by hand: a bare Lua state, the same table loaded into a
// file manager, main.lua found, loaded and its update called through the C API.
namespace {

// Counts the data entries only; the two main.lua entries and the asset table come on top.
constexpr int tableEntries = 20000;
constexpr const char* mainScript = "started = true function update(dt, udt) updated = true end";

namespace fs = std::filesystem;

// Parent directories are made first because ofstream does not create them. Binary mode keeps the
// bytes on disk equal to the sizes recorded in the table, and the temporary stream is flushed and
// closed when the statement ends.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A package written directly: main.lua under both word-size prefixes plus data entries.
struct BenchPackage {
    // The process id keeps benchmarks running at the same time out of each other's directories.
    fs::path root = fs::temp_directory_path() / ("plom-script-bench-" + std::to_string(::getpid()));

    BenchPackage() {
        fs::remove_all(root);
        GameCore::VirtualFileTableConfig table;
        for (const char* prefix : {"x64", "x86"}) {
            table.AddVirtualFileEntry(prefix, prefix, "", "", "main.lua", std::strlen(mainScript), "", "");
            WriteFile(root / "package/assets" / prefix / "main.lua", mainScript);
        }
        // These exist only in the table, with no files behind them: they add to the cost of
        // loading and searching it, not to disk reads.
        for (int i = 0; i < tableEntries; ++i) {
            table.AddVirtualFileEntry("res/data", "data", "", "", "item" + std::to_string(i) + ".json", 2,
                                      std::to_string(i), "");
        }
        // Start-up stops without an asset table; an empty one costs what a game's small one does.
        const std::string assetTable = R"({"bundle": []})";
        table.AddVirtualFileEntry("assetBundles", "assetBundles", "", "", "asset.json", assetTable.size(), "",
                                  "");
        WriteFile(root / "package/assets/assetBundles/asset.json", assetTable);
        // Written once all entries are in, since the JSON is a snapshot of the table at this
        // point.
        WriteFile(root / "package/assets/file.bench.json", table.ToJson());
        WriteFile(root / "package/assets/fingerprint.json",
                  R"({"md5": "bench", "dlcMd5": "", "resVersion": 1})");
        WriteFile(root / "package/assets/config.json", R"({"development": false})");
        (void)Engine::NativeLibrary::SetPackage((root / "package").string());
        Engine::DesktopJavaHost::Settings settings;
        settings.writablePath = (root / "writable").string();
        Engine::JavaBridge::SetHost(Engine::DesktopJavaHost::Create(settings));
    }
    ~BenchPackage() {
        // The engine and scene go first, then the host and package path they were started with,
        // and the files on disk last.
        GameCore::GameEngine::ResetInstance();
        Engine::Scene::Reset();
        Engine::JavaBridge::Reset();
        (void)Engine::NativeLibrary::SetPackage("");
        fs::remove_all(root);
    }
};

BenchPackage& Package() {
    static std::unique_ptr<BenchPackage> package;
    if (!package) {
        package = std::make_unique<BenchPackage>();
        // The lambda needs no capture because the pointer is static. Resetting it here runs the
        // destructor at the bench's teardown instead of leaving it to static destruction.
        PlomBench::AtTeardown([] { package.reset(); });
    }
    return *package;
}

void BM_HostStartupToFirstUpdate(benchmark::State& state) {
    // Called for its side effects: the package and Java host must be set before the engine starts,
    // and building them here keeps that out of the timing.
    BenchPackage& package = Package();
    (void)package;
    for (auto _ : state) {
        // This clears what the previous iteration left, so each pass is a first start; the
        // clearing is part of the measured time.
        Engine::Scene::Reset();
        GameCore::GameEngine::ResetInstance();
        Engine::Player player;
        GameMain* main = Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
        // A single frame has to cover both initialisation and the first update, which is what the
        // check below demands.
        player.Frame();
        if (!main->Initialized() ||
            GameCore::GameEngine::Instance().LuaManager()->DoString("return updated").As<bool>() != true) {
            state.SkipWithError("the package did not start");
            break;
        }
    }
    state.counters["entries"] = tableEntries;
}

void BM_RawStartupToFirstUpdate(benchmark::State& state) {
    BenchPackage& package = Package();
    for (auto _ : state) {
        // Built inside the loop so that loading the table is timed on every iteration, as it is in
        // a full start.
        GameCore::VirtualFileManager files((package.root / "writable").string(),
                                           (package.root / "temp").string());
        if (!files.Init(nullptr)) {
            state.SkipWithError("the table did not load");
            break;
        }
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        // Pointer size picks the prefix: 8 bytes gives x64/main.lua, anything else x86/main.lua.
        std::string path = files.SearchFile(sizeof(void*) == 8 ? "x64/main.lua" : "x86/main.lua");
        GameCore::Bytes bytes = GameCore::FileUtility::ReadBytesFromFile(path);
        luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), "main.lua");
        // Running the chunk defines `update`. The status codes are not looked at: if a step fails,
        // `updated` stays nil and reads as false below.
        lua_pcall(L, 0, 0, 0);
        lua_getglobal(L, "update");
        lua_pushnumber(L, 1.0 / 60);
        lua_pushnumber(L, 1.0 / 60);
        lua_pcall(L, 2, 0, 0);
        lua_getglobal(L, "updated");
        bool updated = lua_toboolean(L, -1) != 0;
        // The flag is already copied out, so closing here covers both the failing and the normal
        // path.
        lua_close(L);
        if (!updated) {
            state.SkipWithError("update was not called");
            break;
        }
    }
    state.counters["entries"] = tableEntries;
}

BENCHMARK(BM_HostStartupToFirstUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStartupToFirstUpdate)->Unit(benchmark::kMillisecond);
PLOM_RATIO(startup_to_first_update, "BM_HostStartupToFirstUpdate", "BM_RawStartupToFirstUpdate");

}  // namespace

PLOM_BENCH_MAIN()
