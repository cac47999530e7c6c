/*
 * Drives asynchronous asset loads frame by frame and checks what they report, which bundles they
 * hold and what they leave behind. The tests share one setup: a main bundle with three textures
 * that depends on a common bundle with one. Recorder turns the callbacks into an ordered list of
 * strings, while the bundle records' reference counts and the pool's slots show whether a
 * finished, failed or interrupted load let go of everything.
 */
#include "host/assets/AssetLoadTask.h"

#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/render/Texture2D.h"
#include "host/assets/AssetBundleSurrogate.h"
#include "host/assets/AssetsLoadTask.h"

using namespace GameCore;

namespace AssetsTest {
namespace {

const std::string Main = "assetBundles/main.m1.ab";
const std::string Common = "assetBundles/common.c1.ab";
const TestBundle CommonBundle{Common, "common", {}, {"c0"}};
// Uses Main and Common, so it has to stay below them: globals in one source file are initialised
// from top to bottom.
const TestBundle MainBundle{Main, "main", {Common}, {"m0", "m1", "m2"}};

// What a multi-asset load reported, in order.
struct Recorder {
    // The callbacks append through a captured pointer, so a recorder has to outlive the load it
    // listens to.
    std::vector<std::string> events;

    AssetManager::OnAssetLoaded Load() {
        return [this](const std::string& path) { events.push_back("load " + path); };
    }
    AssetManager::OnAssetLoadProgress Progress() {
        return [this](int total, int current) {
            events.push_back("progress " + std::to_string(total) + "/" + std::to_string(current));
        };
    }
    AssetManager::OnAllAssetsLoaded Complete() {
        return [this] { events.push_back("complete"); };
    }
    AssetManager::OnAssetLoadError Error() {
        return [this](const std::string& path) { events.push_back("error " + path); };
    }
    // Looks at the last event only. After a failure, loads already running can still add events
    // behind the error, so a failing test can't rely on this.
    bool Ended() const {
        return !events.empty() && (events.back() == "complete" || events.back().starts_with("error"));
    }
};

class AssetLoadTaskTest : public AssetFixture {
protected:
    // The base comes first because it creates the manager that Build initialises.
    void SetUp() override {
        AssetFixture::SetUp();
        Build({MainBundle, CommonBundle});
    }
    // A finished task may still sit in its slot; it counts as idle. The queue is checked too,
    // since free slots alone don't prove that no work is left.
    bool PoolIdle() const {
        for (int slot = 0; slot < pool->MaxCountOfRunningTask(); ++slot) {
            auto task = pool->RunningTask(slot);
            if (task != nullptr && !task->IsDone()) {
                return false;
            }
        }
        return pool->QueuedCount() == 0;
    }
};

// Three paths of one bundle: progress from 0 to 3, then completion; the bundle is held meanwhile.
TEST_F(AssetLoadTaskTest, MultiAssetLoadReportsProgressThenCompletion) {
    Recorder recorder;
    manager->LoadAssetsAsync({"texture/m0", "Sprite/S_M1", "texture/m2"}, recorder.Load(),
                             recorder.Progress(), recorder.Complete(), recorder.Error());
    ASSERT_NE(Record(Main), nullptr);
    // Main is retained once for each path, so three paths give 3. Common is held once by main as
    // its dependency, however many paths are loaded.
    EXPECT_EQ(Record(Main)->referenceCount, 3);
    EXPECT_EQ(Record(Common)->referenceCount, 1);
    FramesUntil([&] { return recorder.Ended(); });

    // Four progress events, three loads and one completion.
    ASSERT_EQ(recorder.events.size(), 8u);
    EXPECT_EQ(recorder.events.front(), "progress 3/0");
    std::vector<std::string> progress;
    for (const std::string& event : recorder.events) {
        if (event.starts_with("progress")) {
            progress.push_back(event);
        }
    }
    EXPECT_EQ(progress,
              (std::vector<std::string>{"progress 3/0", "progress 3/1", "progress 3/2", "progress 3/3"}));
    // The callback gets the spelling the caller used, while the lookup ignores case: the same
    // asset is found below in lower case.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "load Sprite/S_M1"), 1);
    EXPECT_EQ(recorder.events.back(), "complete");
    EXPECT_EQ(Record(Main)->referenceCount, 0);
    // The finished load gives back its own three holds on main, but main's record is still there
    // and keeps its hold on common.
    EXPECT_EQ(Record(Common)->referenceCount, 1);
    EXPECT_TRUE(manager->IsAssetLoaded("sprite/s_m1"));
    Frames(2);
    EXPECT_TRUE(PoolIdle());
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));

    // Without callbacks it still loads and ends.
    manager->LoadAssetsAsync({"texture/c0"}, nullptr, nullptr, nullptr, nullptr);
    // With no callbacks there is no event to wait for, so the pool and the asset itself are
    // watched.
    FramesUntil([&] { return PoolIdle() && manager->IsAssetLoaded("texture/c0"); });
    EXPECT_TRUE(manager->IsAssetLoaded("texture/c0"));
    Frames(1);
    EXPECT_TRUE(PoolIdle());
}

// The first failure reports once, releases once and ends the load; completion never comes. Loads
// already running report later; the ones still queued never start.
TEST_F(AssetLoadTaskTest, MultiAssetLoadFailsOnce) {
    const std::string solo = "assetBundles/solo.s1.ab";
    WriteBundle({solo, "solo", {}, {"s0"}});
    // The table text ends in "]}". Those two characters are cut, a row for solo is appended and
    // the ending is put back. The row lists "texture/gone", which the bundle file lacks, so the
    // path resolves to a bundle and fails only when the asset is loaded.
    WriteTable(TableOf({MainBundle, CommonBundle}).substr(0, TableOf({MainBundle, CommonBundle}).size() - 2) +
               R"(,{"filename": ")" + solo + R"(", "asset": ["texture/gone", "texture/s0"]}]})");
    manager->ReloadAssetConfig();
    ASSERT_TRUE(manager->LoadAssetBundle(solo));  // so the failure comes before the other bundles open
    Recorder recorder;
    manager->LoadAssetsAsync({"texture/m0", "texture/gone", "texture/c0", "texture/s0", "texture/m1"},
                             recorder.Load(), recorder.Progress(), recorder.Complete(), recorder.Error());
    // Main is held for m0 and m1, solo for gone and s0.
    EXPECT_EQ(Record(Main)->referenceCount, 2);
    EXPECT_EQ(Record(solo)->referenceCount, 2);
    // A fixed number of frames, because the events after the error are part of what is checked.
    Frames(60);
    // Of five paths, gone fails and m1 never starts, so progress stops at 3 of 5. The error itself
    // doesn't count as progress.
    const std::vector<std::string> expected = {"progress 5/0",    "error texture/gone", "load texture/s0",
                                               "progress 5/1",    "load texture/c0",    "progress 5/2",
                                               "load texture/m0", "progress 5/3"};
    EXPECT_EQ(recorder.events, expected);
    // Both counts drop from 2 to 0, so the hold for m1 is released although it never loaded.
    EXPECT_EQ(Record(Main)->referenceCount, 0);
    EXPECT_EQ(Record(solo)->referenceCount, 0);
    EXPECT_EQ(Record(Common)->referenceCount, 1);
    EXPECT_FALSE(manager->IsAssetLoaded("texture/m1"));
    EXPECT_TRUE(PoolIdle());
}

// Empty lists complete at once and lists with an empty path fail at once; neither keeps its slot.
TEST_F(AssetLoadTaskTest, DegenerateListsEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> events;
    };
    // The empty path sits at index 1, behind a valid one, yet no progress event precedes the
    // error: the list is rejected before any progress is reported.
    const Case cases[] = {
        {"empty list", {}, {"progress 0/0", "complete"}},
        {"empty path", {"texture/m0", ""}, {"error "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        manager->LoadAssetsAsync(c.paths, recorder.Load(), recorder.Progress(), recorder.Complete(),
                                 recorder.Error());
        Frames(2);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_TRUE(PoolIdle());
        // Either outcome is fine: no record was ever made for main, or one exists that nobody
        // holds.
        EXPECT_TRUE(Record(Main) == nullptr || Record(Main)->referenceCount == 0);
    }
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "AssetsLoadTask::Start: empty asset path at index 1"));
}

// Two loads from one unloaded bundle share one engine open; the second waits for the first.
TEST_F(AssetLoadTaskTest, AsyncLoadsShareOneBundleLoad) {
    manager->StartRoutine(manager->LoadAssetAsync("texture/m0"));
    // The record of the dependency exists and is loading as soon as the routine has started,
    // before any frame runs. That makes the second request below overlap the first.
    ASSERT_NE(Record(Common), nullptr);
    EXPECT_TRUE(Record(Common)->IsLoading());
    manager->StartRoutine(manager->LoadAssetAsync("sprite/s_m1"));
    FramesUntil(
        [&] { return manager->IsAssetLoaded("texture/m0") && manager->IsAssetLoaded("sprite/s_m1"); });
    EXPECT_TRUE(manager->IsAssetLoaded("texture/m0"));
    EXPECT_TRUE(manager->IsAssetLoaded("sprite/s_m1"));
    EXPECT_FALSE(Record(Main)->IsLoading());
    // Main and common, each open once.
    EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
    // An engine open started twice would have been refused with an error line.
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

// A synchronous load takes the bundle of a pending asynchronous one (its open queued or running on
// a worker), which then ends quietly.
TEST_F(AssetLoadTaskTest, SyncLoadEndsAPendingAsyncLoad) {
    Engine::Coroutine routine = manager->StartRoutine(manager->LoadAssetBundleAsync(Common));
    // These two checks make sure that the asynchronous load is still pending; otherwise the
    // synchronous call would have nothing to take over.
    ASSERT_NE(Record(Common)->request, nullptr);
    ASSERT_FALSE(routine.IsDone());
    auto texture = manager->GetTexture2D("texture/c0");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Record(Common)->request, nullptr);
    EXPECT_FALSE(Record(Common)->IsLoading());
    // Kept to compare after the routine ends, which must not swap in another bundle.
    auto bundle = Record(Common)->assetBundle;
    FramesUntil([&] { return routine.IsDone(); });
    EXPECT_TRUE(routine.IsDone());
    EXPECT_EQ(Record(Common)->assetBundle, bundle);
    EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

// Unloading while a bundle open or an asset load is pending ends those loads and leaves nothing open.
TEST_F(AssetLoadTaskTest, UnloadDuringAsyncLoadsLeavesNothingOpen) {
    // Each count interrupts the load at a different point, from 0, before any frame has run, up to
    // 8. All turns share one manager, so leftovers of one turn would show up in the next.
    for (int framesBeforeUnload : {0, 1, 2, 3, 4, 5, 6, 8}) {
        SCOPED_TRACE(framesBeforeUnload);
        Engine::Coroutine routine = manager->StartRoutine(manager->LoadAssetAsync("texture/m0"));
        Frames(framesBeforeUnload);
        manager->CollectForce();
        FramesUntil([&] { return routine.IsDone(); });
        // Gives late results a few more frames to arrive before checking that nothing is open.
        Frames(3);
        EXPECT_TRUE(routine.IsDone());
        EXPECT_FALSE(manager->IsAssetLoaded("texture/m0"));
        EXPECT_TRUE(manager->AssetBundleCache().empty());
        EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    }
    // The manager still loads afterwards.
    manager->StartRoutine(manager->LoadAssetAsync("texture/m0"));
    FramesUntil([&] { return manager->IsAssetLoaded("texture/m0"); });
    EXPECT_TRUE(manager->IsAssetLoaded("texture/m0"));
}

// A single-asset task reports with the path as given; an empty path ends without a callback.
TEST_F(AssetLoadTaskTest, SingleTaskReportsWithTheGivenPath) {
    std::vector<std::string> events;
    auto loaded = [&](const std::string& path) { events.push_back("load " + path); };
    auto failed = [&](const std::string& path) { events.push_back("error " + path); };
    // The tasks go straight into the pool, without the manager's list loading around them.
    pool->AddTask(std::make_shared<AssetManager::AssetLoadTask>(manager.get(), "Texture/M2", loaded, failed));
    pool->AddTask(
        std::make_shared<AssetManager::AssetLoadTask>(manager.get(), "texture/unknown", loaded, failed));
    // Kept in a variable so that its state can be read after the pool has run it; with no
    // callback, IsDone is the only sign that it ended.
    auto empty = std::make_shared<AssetManager::AssetLoadTask>(manager.get(), "", loaded, failed);
    pool->AddTask(empty);
    FramesUntil([&] { return events.size() == 2; });
    // The test doesn't fix which task reports first, so the events are sorted before comparing.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"error texture/unknown", "load Texture/M2"}));
    EXPECT_TRUE(empty->IsDone());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "cannot find assetBundleName for texture/unknown"));
}

}  // namespace
}  // namespace AssetsTest
