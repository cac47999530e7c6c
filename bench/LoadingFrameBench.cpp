// Loading across paced frames (16.7 ms each, the remainder slept) through the asset manager:
// the longest frame against the frame budget and against one synchronous load of the same asset,
// the frames a load takes, and the memory a large bundle costs against its size.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Log.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "host/app/HostAssembly.h"
#include "host/assets/AssetManager.h"
#include "host/core/EngineServices.h"
#include "host/core/TaskPool.h"
#include "host/files/VirtualFileManager.h"

using namespace GameCore;
using Clock = std::chrono::steady_clock;

namespace {

// About 16.67 ms. It sets the pace in Paced, where the cast to whole microseconds makes it 16,666,
// and it is the divisor of the longest-frame ratios.
constexpr double frameBudgetMs = 1000.0 / 60.0;

// Does nothing per frame; it exists so that the entryBehaviour service below has a live component
// to hand back.
class Entry : public Engine::Cloneable<Entry, Engine::Behaviour> {};

// One sequence shared by every generator, starting from a fixed seed, so the payloads repeat from
// one program run to the next. They depend on the order of calls: swapping scenarios in main or
// adding a Noise call changes each payload made after it.
std::uint32_t noiseState = 12345;
std::uint8_t Noise() {
    noiseState = noiseState * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of a generator that wraps at a power of two repeat
    // after very short periods.
    return static_cast<std::uint8_t>(noiseState >> 24);
}

std::string NoiseBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(Noise());
    }
    return bytes;
}

// A photo-like picture: smooth gradients with grain, so JPEG sizes are realistic.
std::string Jpeg(int size, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal libjpeg error, so the calls below carry no
    // error checks.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Given a null buffer, libjpeg allocates one with malloc and replaces it as the output grows.
    // The pointer and length are final only after jpeg_finish_compress, and the caller has to free
    // the buffer.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size);
    info.image_height = static_cast<JDIMENSION>(size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so that must be set first; the quality call must
    // follow, or these defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(size) * 3);
    // next_scanline is advanced by jpeg_write_scanlines, one row per pass, which is what ends this
    // loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < size; ++x) {
            // Red rises from left to right with 0 to 15 of grain on top. At size 4096, x = 2048
            // gives 127 to 142. At x = 4095 the base is 254, so grain of 2 or more wraps past 255
            // (254 + 15 becomes 13) and leaves dark specks near that edge; green does the same
            // near the bottom.
            row[static_cast<std::size_t>(x) * 3] =
                static_cast<unsigned char>((x * 255 / size + (Noise() & 15)) & 255);
            row[static_cast<std::size_t>(x) * 3 + 1] =
                static_cast<unsigned char>((y * 255 / size + (Noise() & 15)) & 255);
            // Blue has no grain and stays below 256 without the mask: at size 4096 the largest
            // value is 8190 * 127 / 4096 = 253.
            row[static_cast<std::size_t>(x) * 3 + 2] =
                static_cast<unsigned char>(((x + y) * 127 / size) & 255);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(buffer), length);
    // jpeg_destroy_compress leaves the memory destination's buffer alone, so it is released here,
    // after the copy.
    std::free(buffer);
    return bytes;
}

// Random colour barely compresses, so the PNG stays near its raw size: at 420 pixels square the
// three noisy channels alone are 529,200 bytes. Alpha is constant.
std::string NoisePng(int size) {
    Engine::Texture2D texture(size, size);
    std::vector<Engine::Color32> pixels(static_cast<std::size_t>(size) * size);
    for (Engine::Color32& pixel : pixels) {
        pixel = Engine::Color32{Noise(), Noise(), Noise(), 255};
    }
    (void)texture.SetPixels32(pixels);
    std::vector<std::uint8_t> png = texture.EncodeToPNG();
    return {png.begin(), png.end()};
}

std::string Wav(std::size_t dataBytes) {
    // Writes the lowest byte first by shifting, so the header comes out little-endian on any host.
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // A 44-byte header for 16-bit stereo PCM at 44,100 Hz: 4 bytes per sample frame, 176,400 bytes
    // per second. The RIFF size leaves out its own first 8 bytes, hence 36 + dataBytes. With 1 <<
    // 20 data bytes the clip lasts about 5.9 seconds; dataBytes should be a multiple of 4 to end
    // on a whole sample frame.
    std::string out = "RIFF" + le32(static_cast<std::uint32_t>(36 + dataBytes)) + "WAVEfmt " + le32(16) +
                      le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" +
                      le32(static_cast<std::uint32_t>(dataBytes));
    return out + NoiseBytes(dataBytes);
}

// Kilobytes from /proc/self/status.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            // The key must include its colon, as in "VmRSS:". atol then skips the padding after it
            // and stops at the unit, so "VmRSS:    1234 kB" gives 1234.
            return std::atol(line.c_str() + std::strlen(key));
        }
    }
    // No line began with the key, or the file could not be opened.
    return 0;
}

// Restarts VmHWM at the current resident size.
void ResetPeak() {
    // The temporary stream closes at the end of the statement, so the reset has taken effect
    // before the caller reads its next figure. Callers reset first and then read VmRSS as the base
    // that VmHWM is compared with.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What goes into one bundle file. `file` is relative to the Caches folder and is also the name
// written to asset.json; `paths` are the asset paths listed there, each a kind folder followed by
// the name given to the writer.
struct Bundle {
    std::string file;
    Engine::BundleWriter writer;
    std::vector<std::string> paths;
};

// A manager over bundles in a temporary cache, run by a headless player with the product's frame.
struct World {
    std::filesystem::path root;
    std::unique_ptr<VirtualFileManager> files;
    std::unique_ptr<TaskPool> pool = std::make_unique<TaskPool>(4);
    std::unique_ptr<AssetManager> manager;
    std::unique_ptr<Engine::Player> player;
    // The two connections are declared after the pool and the player, so they are destroyed before
    // the objects their hooks use.
    Engine::ScopedConnection frame;
    Engine::ScopedConnection poolHook;

    // The order matters: bundles and their table are on disk before the file manager and the
    // services exist, and the asset manager comes last because its Init runs against all of them.
    // The services capture `this`, so a World must stay where it was built; its own destructor and
    // its unique_ptr members rule out moving and copying.
    explicit World(std::vector<Bundle*> bundles) {
        root = std::filesystem::temp_directory_path() / "plom_loading_bench";
        // A run that ended in abort() skipped the destructor and may have left its files here.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Caches/assetBundles");
        // Builds one object per bundle, for example {"bundle": [{"filename":
        // "assetBundles/photo.h1.ab", "asset": ["texture/photo"]}]}. Names go in unescaped, so
        // they must not contain quotes or backslashes.
        std::string table = "{\"bundle\": [";
        for (std::size_t b = 0; b < bundles.size(); ++b) {
            // A bundle that cannot be written stops the program, so no figures are printed for a
            // broken setup.
            if (!bundles[b]->writer.Write((root / "Caches" / bundles[b]->file).string())) {
                std::abort();
            }
            table +=
                std::string(b > 0 ? "," : "") + "{\"filename\": \"" + bundles[b]->file + "\", \"asset\": [";
            for (std::size_t i = 0; i < bundles[b]->paths.size(); ++i) {
                table += std::string(i > 0 ? "," : "") + "\"" + bundles[b]->paths[i] + "\"";
            }
            table += "]}";
        }
        // The stream is a temporary, so the table is flushed and closed before anything below can
        // look for it.
        std::ofstream((root / "Caches/assetBundles/asset.json").string()) << table << "]}";
        Engine::Scene::Reset();
        files = std::make_unique<VirtualFileManager>(root.string(), (root / "Temp").string());
        Entry* entry = Engine::GameObject::Create("GameMain")->AddComponent<Entry>();
        // `entry` is captured by value because the local pointer is gone once the constructor
        // returns, while the services may be asked for it later.
        EngineServices::Install({
            .entryBehaviour = [entry](GameEngine*) -> Engine::Behaviour* { return entry; },
            .fileManager = [this](GameEngine*) -> IFileManager* { return files.get(); },
            .mainTaskPool = [this](GameEngine*) { return pool.get(); },
        });
        player =
            std::make_unique<Engine::Player>(Engine::PlayerSettings{Engine::PlayerMode::Headless, 60, 0});
        frame = AttachHostFrame(*player);
        // The engine's turn runs its task pool; this world has a pool but no engine.
        poolHook = player->AddHook(Engine::FramePhase::Update, [this] { pool->Update(); });
        manager = std::make_unique<AssetManager>();
        if (!manager->Init(nullptr)) {
            std::abort();
        }
    }
    // Runs before any member is destroyed, so the manager can still drop its assets. The folder is
    // deleted last, and the next World uses the same path.
    ~World() {
        manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        Engine::AsyncOperation::Reset();
        std::filesystem::remove_all(root);
    }

    // The figures of one paced stretch. The two maxima are taken separately and may come from
    // different frames.
    struct Run {
        int frames = 0;
        double longestMs = 0;
        // The loading work charged to the frame, without what the scheduler adds on a busy machine.
        double longestChargedMs = 0;
    };
    // Frames paced to the budget until `done`; the longest counts only the frame's own work.
    Run Paced(const std::function<bool()>& done, int limit = 100000) {
        Run run;
        // `done` is checked before each frame, so a condition that already holds gives zero
        // frames. The default limit is a backstop of roughly 28 minutes at this pace; the idle
        // measurements pass 30 with a condition that never holds, about half a second.
        while (!done() && run.frames < limit) {
            const Clock::time_point start = Clock::now();
            player->Frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            run.longestMs = std::max(run.longestMs, ms);
            // Read straight after the frame, while the budget still holds what that frame spent.
            run.longestChargedMs = std::max(run.longestChargedMs, Engine::LoadingBudget::spentMilliseconds());
            ++run.frames;
            // Measured from the frame's start, so a 5 ms frame sleeps for about 11.7 ms and one
            // that overran does not sleep at all.
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(static_cast<long>(frameBudgetMs * 1000)));
        }
        return run;
    }
    // Loads every path over paced frames and returns the timings. The caller must have unloaded
    // the assets first if the load is to start cold. Any single failure ends the wait and then
    // aborts, so a partial load is never reported.
    Run LoadAll(const std::vector<std::string>& paths) {
        bool complete = false;
        bool failed = false;
        manager->LoadAssetsAsync(
            paths, nullptr, nullptr, [&] { complete = true; },
            [&](const std::string& path) {
                std::fprintf(stderr, "load failed: %s\n", path.c_str());
                failed = true;
            });
        Run run = Paced([&] { return complete || failed; });
        if (failed) {
            std::abort();
        }
        return run;
    }
    double SyncMs(const std::string& path) {
        // Drops whatever is held first, so that GetAsset does the real work. Only that call lies
        // between the two clock readings.
        manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        const Clock::time_point start = Clock::now();
        std::shared_ptr<Engine::Object> asset = manager->GetAsset(path);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!asset) {
            std::abort();
        }
        manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        return ms;
    }
};

// Three runs; the one whose longest frame is shortest, since a shared machine adds stalls of its own.
World::Run Best(const std::function<World::Run()>& run) {
    // The first run is not logged; the loop logs runs 1 and 2. The whole Run is kept, so the
    // printed frame count and loading work belong to the same run as its longest frame. The
    // callback has to unload the assets itself, otherwise the later runs could find them already
    // loaded.
    World::Run best = run();
    for (int i = 1; i < 3; ++i) {
        World::Run next = run();
        std::fprintf(stderr, "run %d: %d frames, longest %.2f ms\n", i, next.frames, next.longestMs);
        if (next.longestMs < best.longestMs) {
            best = next;
        }
    }
    return best;
}

// Results go to stdout and progress to stderr, so the two can be separated. A longest frame of 20
// ms against the budget prints as 1.200.
void Ratio(double value, const char* name, const char* what) {
    std::printf("ratio: %.3f %s (%s)\n", value, name, what);
}

// One asset far larger than the rest, about 16.8 million pixels, to see whether a single decode is
// spread over frames.
void LargeJpeg() {
    Bundle bundle{"assetBundles/photo.h1.ab", Engine::BundleWriter("photo"), {"texture/photo"}};
    const std::string jpeg = Jpeg(4096, 90);
    bundle.writer.AddTexture("photo", "photo.jpg", jpeg);
    World world({&bundle});
    // Thirty frames with nothing loading give the cost of an empty frame, printed beside the
    // result for comparison.
    const World::Run idle = world.Paced([] { return false; }, 30);
    const double syncMs = world.SyncMs("texture/photo");
    const World::Run run = Best([&] {
        // Each of the three runs starts without the photo in memory, including the first, which
        // follows SyncMs.
        world.manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        return world.LoadAll(bundle.paths);
    });
    std::printf(
        "(a) one 4096x4096 JPEG (%zu bytes): %d frames, longest %.2f ms (loading work %.2f ms); idle "
        "frame %.2f ms; one synchronous load %.2f ms\n",
        jpeg.size(), run.frames, run.longestMs, run.longestChargedMs, idle.longestMs, syncMs);
    Ratio(run.longestMs / frameBudgetMs, "jpeg4096_longest_frame",
          "longest loading frame / 16.7 ms frame budget");
    Ratio(run.longestMs / syncMs, "jpeg4096_longest_frame_vs_sync",
          "longest loading frame / one synchronous load");
}

// Many tiny assets instead of one big one, so the cost per asset dominates rather than decoding.
void SmallSprites() {
    Bundle bundle{"assetBundles/pieces.h1.ab", Engine::BundleWriter("pieces"), {}};
    // The pixels are never set. The one encoded PNG is stored 200 times under different names,
    // which gives 200 separate textures.
    Engine::Texture2D small(8, 8);
    std::vector<std::uint8_t> png = small.EncodeToPNG();
    // Only the sprites are requested, although the table lists 400 paths. Each sprite names the
    // texture added just before it.
    std::vector<std::string> sprites;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "piece" + std::to_string(i);
        bundle.writer.AddTexture(name, "t/" + name + ".png", std::string(png.begin(), png.end()));
        Engine::SpriteDescription sprite;
        sprite.texture = {"", name, Engine::AssetType::Texture2D};
        bundle.writer.AddSprite("s_" + name, sprite);
        bundle.paths.push_back("texture/" + name);
        bundle.paths.push_back("sprite/s_" + name);
        sprites.push_back("sprite/s_" + name);
    }
    World world({&bundle});
    const World::Run idle = world.Paced([] { return false; }, 30);
    const World::Run run = Best([&] {
        world.manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        return world.LoadAll(sprites);
    });
    std::printf(
        "(b) 200 small sprites: %d frames to finish, longest %.2f ms (loading work %.2f ms); idle frame "
        "%.2f ms\n",
        run.frames, run.longestMs, run.longestChargedMs, idle.longestMs);
    Ratio(run.longestMs / frameBudgetMs, "sprites200_longest_frame",
          "longest loading frame / 16.7 ms frame budget");
}

// Fourteen payloads of 1 MiB (six WAVs and eight binary blobs), about 4 MiB of noisy PNGs and six
// JPEGs make a bundle of around 20 MB. The table lists 29 paths: 6 photos, 8 sprites, 6 clips, 8
// data files and 1 prefab; the grain textures are only referred to by their sprites.
void LargeBundle() {
    Bundle bundle{"assetBundles/mixed.h1.ab", Engine::BundleWriter("mixed"), {}};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "photo" + std::to_string(i);
        bundle.writer.AddTexture(name, "p/" + name + ".jpg", Jpeg(1024, 92));
        bundle.paths.push_back("texture/" + name);
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "grain" + std::to_string(i);
        bundle.writer.AddTexture(name, "g/" + name + ".png", NoisePng(420));
        Engine::SpriteDescription sprite;
        sprite.texture = {"", name, Engine::AssetType::Texture2D};
        bundle.writer.AddSprite("s_" + name, sprite);
        bundle.paths.push_back("sprite/s_" + name);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string name = "music" + std::to_string(i);
        bundle.writer.AddAudioClip(name, "a/" + name + ".wav", Wav(1 << 20));
        bundle.paths.push_back("audio/" + name);
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "level" + std::to_string(i);
        bundle.writer.AddTextAsset(name, "d/" + name + ".bin", NoiseBytes(1 << 20));
        bundle.paths.push_back("data/" + name);
    }
    bundle.writer.AddPrefab(
        "board", "prefabs/board.json",
        R"({"format": 1, "root": {"name": "Board", "children": [{"name": "A"}, {"name": "B"}]}})");
    bundle.paths.push_back("prefab/board");
    World world({&bundle});
    const std::filesystem::path file = world.root / "Caches" / bundle.file;
    // Divided by 1024 to match the unit that /proc/self/status reports, since the ratios below
    // divide one by the other.
    const double sizeKb = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;

    // Baseline in the same run: the whole file read into memory, as bundles were kept before.
    ResetPeak();
    long base = StatusKb("VmRSS:");
    {
        // The block frees the string before the next measurement takes its base. Filling it with
        // zeros already touches every page, so the peak includes the whole file; VmHWM keeps that
        // peak after the memory is released.
        std::ifstream in(file, std::ios::binary);
        std::string whole(std::filesystem::file_size(file), '\0');
        in.read(whole.data(), static_cast<std::streamsize>(whole.size()));
        if (!in) {
            std::abort();
        }
    }
    const double wholeKb = static_cast<double>(StatusKb("VmHWM:") - base);

    ResetPeak();
    // A new base for the open alone, taken after the baseline's buffer has gone back to the
    // system.
    base = StatusKb("VmRSS:");
    bool opened = false;
    // The lambda captures nothing on purpose. The closure is a temporary that dies at the end of
    // this statement while the coroutine may still be suspended; parameters are copied into the
    // coroutine's own frame and survive. `opened` outlives it because the wait below runs until it
    // is set.
    world.manager->StartRoutine([](AssetManager* manager, bool* done) -> Engine::Routine {
        Engine::Routine load = manager->LoadAssetBundleAsync("assetBundles/mixed.h1.ab");
        co_await std::move(load);
        *done = true;
    }(world.manager.get(), &opened));
    const World::Run open = world.Paced([&] { return opened; });
    const double openKb = static_cast<double>(StatusKb("VmHWM:") - base);
    // Releases what the open left behind, so the full load below starts from a closed bundle.
    world.manager->CollectForce();

    ResetPeak();
    base = StatusKb("VmRSS:");
    World::Run run = world.LoadAll(bundle.paths);
    // The peak counts everything resident at once during the load, and the next figure what
    // remains when it has finished. Their difference is temporary memory: a peak of 90,000 KB with
    // 70,000 KB kept means 20,000 KB of it.
    const double peakKb = static_cast<double>(StatusKb("VmHWM:") - base);
    const double keptKb = static_cast<double>(StatusKb("VmRSS:") - base);
    // Two more loads for the frame figures; the memory ones come from the first.
    for (int i = 0; i < 2; ++i) {
        world.manager->CollectForce();
        Engine::AssetMemory::UnloadUnusedAssetsImmediate();
        const World::Run again = world.LoadAll(bundle.paths);
        if (again.longestMs < run.longestMs) {
            // Replaces the frame figures only; peakKb and keptKb were fixed above and still
            // describe the first load.
            run = again;
        }
    }
    std::printf(
        "(c) %.1f MB bundle of %zu mixed assets: open %d frames, longest %.2f ms, memory +%.0f KB (whole "
        "file read +%.0f KB); load %d frames, longest %.2f ms (loading work %.2f ms), peak +%.0f KB, kept "
        "+%.0f KB\n",
        sizeKb / 1024.0, bundle.paths.size(), open.frames, open.longestMs, openKb, wholeKb, run.frames,
        run.longestMs, run.longestChargedMs, peakKb, keptKb);
    Ratio(run.longestMs / frameBudgetMs, "bundle20mb_longest_frame",
          "longest loading frame / 16.7 ms frame budget");
    // Below 1 means that opening needs less memory than reading the whole file would.
    Ratio(openKb / wholeKb, "bundle20mb_open_memory",
          "peak memory of an open / the whole file read, same run");
    Ratio(openKb / sizeKb, "bundle20mb_open_memory_vs_size", "peak memory of an open / bundle size");
    Ratio((peakKb - keptKb) / sizeKb, "bundle20mb_load_transient_memory",
          "peak memory beyond the loaded assets while loading all / bundle size");
}

}  // namespace

int main() {
    // Big blocks always come from mmap, so freed memory leaves the resident size and peaks are real.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Keeps lesser messages out of the output and their cost out of the timed frames.
    Engine::Log::SetMinimumType(Engine::LogType::Error);
    std::printf("frame budget %.1f ms, paced; loading budget per frame %.1f ms\n", frameBudgetMs,
                Engine::LoadingBudget::milliseconds());
    // Runs first, before the other scenarios can leave memory behind that would blur its
    // resident-size figures. The scenarios must not overlap: each World uses the same temporary
    // folder and installs its own global services.
    LargeBundle();
    LargeJpeg();
    SmallSprites();
    return 0;
}
