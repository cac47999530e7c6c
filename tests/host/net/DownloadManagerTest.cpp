/*
 * Drives a DownloadManager against the fixture's local HTTP server and checks which callbacks
 * come, in what order, and what ends up on disk. A test queues work with Download or
 * BatchDownload, then pumps Update frame by frame, since queued tasks get their slots there. The
 * callbacks append one line of text to a shared list, which the test compares as a whole. Server
 * behaviours such as stalls and delayed headers freeze a transfer at a known byte, so that slot,
 * progress and stop states can be read without a race.
 */
#include "host/net/DownloadManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "host/files/Crypto.h"
#include "host/net/DownloadTask.h"
#include "host/net/IgnoreCertificateHandler.h"
#include "host/net/MultiDownloadTaskHolder.h"
#include "support/TempDir.h"

namespace {

using GameCore::Crypto;
using GameCore::Net::DownloadManager;
using GameCore::Net::DownloadTask;
using GameCore::Net::MultiDownloadTaskHolder;
using NetTest::Md5;
using NetTest::NetFixture;
using NetTest::Pattern;
using PlomTest::HttpBehaviour;
using PlomTest::TempDir;

namespace fs = std::filesystem;

// Finished files go below files/ and partial ones below temp/, both inside the fixture's folder,
// so a test can look at either side of the final move on its own.
class DownloadManagerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        fs::create_directories(folder / "temp");
    }

    std::unique_ptr<DownloadManager> MakeManager(int slots) {
        auto manager = std::make_unique<DownloadManager>(slots, 4096);
        manager->SetTempDownloadRoot(folder / "temp");
        return manager;
    }

    // The result must be spelled exactly as it is passed to Download, because the temporary name
    // is the MD5 of this string and not of a normalised path.
    std::string Path(const std::string& name) const { return folder / ("files/" + name); }

    // Absent data is written as "<nil>", which keeps it apart from an empty string: a transfer
    // that ran gives "first ok 200 " with a trailing space, a file found in place gives "late ok
    // 200 <nil>". The delegate holds a bare this, so the manager must not outlive the fixture; the
    // tests keep theirs as a local.
    GameCore::Net::OnRequestCompleteDelegate Completion(const std::string& who) {
        return [this, who](std::int64_t code, const std::optional<std::string>& data) {
            calls.push_back(who + " ok " + std::to_string(code) + " " + data.value_or("<nil>"));
        };
    }
    // Failures go into the same list as completions, so one comparison also fixes the order
    // between the two kinds.
    GameCore::Net::OnNetworkErrorDelegate Failure(const std::string& who) {
        return [this, who](std::int64_t code, const std::string& error) {
            calls.push_back(who + " failed " + std::to_string(code) + " " + error);
        };
    }

    // Both conditions are needed. IsDownloading is false while tasks merely wait in the queue, so
    // testing it alone could end the loop before the first task has a slot.
    bool RunUntilIdle(DownloadManager& manager) {
        return RunFrames([&] { manager.Update(); },
                         [&] { return !manager.IsDownloading() && manager.QueuedCount() == 0; });
    }

    // Callback lines in order of arrival. Comparing the whole vector also catches a callback that
    // comes twice or should not come at all.
    std::vector<std::string> calls;
};

// Eight slots run at once; a freed slot is refilled in the pass that frees it.
TEST_F(DownloadManagerTest, TenDownloadsRunEightAtATime) {
    auto manager = MakeManager(8);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 10; ++i) {
        std::string name = "f" + std::to_string(i);
        // The loop index seeds the pattern, so a body written to another download's path would
        // fail the read-back at the end.
        server.AddFile("/" + name, Pattern(2000, static_cast<unsigned>(i)));
        ids.push_back(manager->Download(server.Url("/" + name), Path(name), std::nullopt, 2000,
                                        Completion(name), Failure(name)));
    }
    manager->Update();
    int running = 0;
    for (std::int32_t id : ids) {
        // A queued id yields null and adds 0, a task in a slot adds 1: ten ids give 8 here and
        // leave 2 in the queue.
        running += manager->GetDownloadingTaskById(id) != nullptr;
    }
    EXPECT_EQ(running, 8);
    EXPECT_EQ(manager->QueuedCount(), 2u);

    // Find the pass in which a running task has finished: the next pass replaces it.
    ASSERT_TRUE(RunFrames([&] { manager->Update(); },
                          [&] {
                              for (std::int32_t id : ids) {
                                  auto task = manager->GetDownloadingTaskById(id);
                                  // The null check comes first because ids still in the queue have
                                  // no running task to ask.
                                  if (task && task->IsDone()) {
                                      return true;
                                  }
                              }
                              return false;
                          }));
    // Just one Update lies between the two counts, so that pass must both reap the finished task
    // and start a queued one. If refilling took a further pass, the count would stay the same and
    // the strict comparison would fail.
    std::size_t queuedBefore = manager->QueuedCount();
    manager->Update();
    EXPECT_LT(manager->QueuedCount(), queuedBefore);
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(calls.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(TempDir::Read(Path("f" + std::to_string(i))), Pattern(2000, static_cast<unsigned>(i)));
    }
    // The totals still hold after the tasks have left their slots: ten files of 2000 declared
    // bytes make 20000.
    EXPECT_EQ(manager->GetTotalBytes(), 20000u);
    EXPECT_EQ(manager->GetTotalDownloadedBytes(), 20000u);
}

// A file already in place succeeds at once with 200 and nil; nothing is queued or counted.
TEST_F(DownloadManagerTest, DownloadOfAPresentFileSucceedsAtOnce) {
    auto manager = MakeManager(2);
    // The server is given no such file, so the 200 can come only from the check on disk. That
    // check runs inside Download, which returns -1 in place of a task id.
    folder.Write("files/there", "x");
    EXPECT_EQ(manager->Download(server.Url("/there"), Path("there"), std::nullopt, 10, Completion("there"),
                                Failure("there")),
              -1);
    EXPECT_EQ(calls, std::vector<std::string>{"there ok 200 <nil>"});
    EXPECT_EQ(manager->QueuedCount(), 0u);
    EXPECT_EQ(manager->GetTotalBytes(), 0u);
}

// Progress reads 1 and bytes 0 until a pass has put a task in a slot.
TEST_F(DownloadManagerTest, NothingCountsAsDownloadingBeforeTheFirstPass) {
    auto manager = MakeManager(2);
    HttpBehaviour stalling;
    // Stopping at 500 of 1000 bytes gives a state that holds still, so the byte count can be
    // awaited exactly and the progress is 500 / 1000 = 0.5.
    stalling.stallAfterBytes = 500;
    stalling.stallSeconds = 60;
    server.AddFile("/slow", Pattern(1000), stalling);
    EXPECT_EQ(manager->GetDownloadProgress(), 1.0f);
    std::int32_t id =
        manager->Download(server.Url("/slow"), Path("slow"), std::nullopt, 1000, nullptr, nullptr);
    EXPECT_FALSE(manager->IsDownloading());
    // A queued task leaves the progress at 1, so a reading of 1 does not prove that the work is
    // done; QueuedCount has to be read as well.
    EXPECT_EQ(manager->GetDownloadProgress(), 1.0f);
    EXPECT_EQ(manager->GetDownloadedBytes(), 0u);
    manager->Update();
    EXPECT_TRUE(manager->IsDownloading());
    ASSERT_TRUE(RunFrames([&] { manager->Update(); }, [&] { return manager->GetDownloadedBytes() == 500; }));
    EXPECT_FLOAT_EQ(manager->GetDownloadProgress(), 0.5f);
    manager->StopDownload(id);
    manager->Update();
    EXPECT_FALSE(manager->IsDownloading());
}

// Temporary names are the MD5 of the final path followed by the expected digest, if any.
TEST_F(DownloadManagerTest, TemporaryNamesFollowPathAndDigest) {
    auto manager = MakeManager(2);
    HttpBehaviour silent;
    // Withheld headers keep both tasks in their slots long enough to read temppath from them. The
    // two use one URL but different paths, so they are not merged.
    silent.delayBeforeHeaders = 60;
    server.AddFile("/a", "", silent);
    std::string digest = Md5("content");
    std::int32_t withDigest = manager->Download(server.Url("/a"), Path("a"), digest, 0, nullptr, nullptr);
    std::int32_t without = manager->Download(server.Url("/a"), Path("b"), std::nullopt, 0, nullptr, nullptr);
    manager->Update();
    ASSERT_NE(manager->GetDownloadingTaskById(withDigest), nullptr);
    ASSERT_NE(manager->GetDownloadingTaskById(without), nullptr);
    EXPECT_EQ(manager->GetDownloadingTaskById(withDigest)->temppath,
              folder / ("temp/" + Crypto::md5(Path("a")) + digest));
    EXPECT_EQ(manager->GetDownloadingTaskById(without)->temppath,
              folder / ("temp/" + Crypto::md5(Path("b"))));
    // Two MD5 texts of 32 hex digits each, path first and digest second, make 64 characters.
    EXPECT_EQ(fs::path(*manager->GetDownloadingTaskById(withDigest)->temppath).filename().string().size(),
              64u);
}

// Two requests for the same file and digest share one transfer and hear the same outcome; the
// same path with another digest is a download of its own.
TEST_F(DownloadManagerTest, IdenticalRequestsShareOneTransfer) {
    // Four slots leave room for both requests to run side by side, so a request count of 1 shows
    // sharing and not mere queueing.
    auto manager = MakeManager(4);
    std::string body = Pattern(3000);
    server.AddFile("/same", body);
    manager->Download(server.Url("/same"), Path("same"), Md5(body), 3000, Completion("first"),
                      Failure("first"));
    manager->Download(server.Url("/same"), Path("same"), Md5(body), 3000, Completion("second"),
                      Failure("second"));
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(server.RequestCount("/same"), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"first ok 200 ", "second ok 200 "}));
}

// A request for a file whose transfer has just finished (its slot not yet reaped) must not wait
// on it: that task has handed out its outcome already. It finds the file in place instead.
TEST_F(DownloadManagerTest, RequestAfterTheTransferFinishedIsNotLeftWaiting) {
    auto manager = MakeManager(2);
    HttpBehaviour silent;
    silent.delayBeforeHeaders = 60;
    server.AddFile("/slow", "", silent);
    server.AddFile("/same", "same");
    std::int32_t blocker =
        manager->Download(server.Url("/slow"), Path("slow"), std::nullopt, 0, nullptr, nullptr);
    std::int32_t first = manager->Download(server.Url("/same"), Path("same"), Md5("same"), 4,
                                           Completion("first"), Failure("first"));
    manager->Update();
    // Stops while the finished task still sits in its slot; one more pass could reap it and the
    // case under test would be gone.
    ASSERT_TRUE(RunFrames([&] { manager->Update(); },
                          [&] {
                              auto task = manager->GetDownloadingTaskById(first);
                              return task && task->IsDone();
                          }));
    // Slot 0 frees up ahead of the finished task's slot, so the next request is checked against it.
    manager->StopDownload(blocker);
    // The overload taking a path answers at once when the file is in place, so a ready-made task
    // is queued instead, to be looked at during Update. The "<nil>" expected below shows that it
    // found the file on disk and did not join the finished transfer.
    auto late = std::make_shared<DownloadTask>(server.Url("/same"), Path("same"), Md5("same"), 4);
    late->onComplete = Completion("late");
    manager->Download(late);
    manager->Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"first ok 200 ", "late ok 200 <nil>"}));
    EXPECT_EQ(server.RequestCount("/same"), 1u);
}

// Stopping a queued task is silent; stopping a running one reports the suspension and keeps a
// resumable partial file, which a later download of the same file continues.
TEST_F(DownloadManagerTest, StopDownloadOfQueuedAndRunningTasks) {
    // With a single slot the second download has to stay queued behind the first. The size of
    // 200000 is above the 102400-byte threshold, which makes the partial file worth keeping.
    auto manager = MakeManager(1);
    const std::size_t size = 200000;
    std::string body = Pattern(size, 3);
    HttpBehaviour stalling;
    stalling.stallAfterBytes = 100000;
    stalling.stallSeconds = 60;
    server.AddFile("/big", body, stalling);
    server.AddFile("/other", "other");
    std::int32_t running = manager->Download(server.Url("/big"), Path("big"), Md5(body), size,
                                             Completion("big"), Failure("big"));
    std::int32_t queued = manager->Download(server.Url("/other"), Path("other"), std::nullopt, 5,
                                            Completion("other"), Failure("other"));
    manager->Update();
    manager->StopDownload(queued);
    EXPECT_EQ(calls, std::vector<std::string>{});
    ASSERT_TRUE(
        RunFrames([&] { manager->Update(); }, [&] { return manager->GetDownloadedBytes() == 100000; }));
    // Copied before the stop, because the lookup returns null afterwards and there would be no
    // task left to read the path from.
    std::string temp = *manager->GetDownloadingTaskById(running)->temppath;
    manager->StopDownload(running);
    // No Update runs in between: the suspension is reported from within StopDownload, and the slot
    // lookup is already empty when it returns.
    EXPECT_EQ(calls, std::vector<std::string>{"big failed 0 Request Suspended"});
    EXPECT_EQ(manager->GetDownloadingTaskById(running), nullptr);
    // An id that belongs to no task is ignored.
    manager->StopDownload(12345);
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(server.RequestCount("/other"), 0u);
    EXPECT_EQ(fs::file_size(temp), 100000u);

    calls.clear();
    // Clearing the log makes Requests()[0] the resumed request, and the empty behaviour lifts the
    // stall so that the tail can arrive. Path and digest are the same as before, so the new task
    // arrives at the same temporary name and finds the 100000 bytes there; the other 100000 come
    // as a 206.
    server.ClearRequests();
    server.SetBehaviour("/big", {});
    manager->Download(server.Url("/big"), Path("big"), Md5(body), size, Completion("again"),
                      Failure("again"));
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(calls, std::vector<std::string>{"again ok 206 "});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=100000-");
    EXPECT_EQ(TempDir::Read(Path("big")), body);
    EXPECT_FALSE(fs::exists(temp));
}

// The second of five fails after its retry: the batch reports it, the files not yet started are
// never fetched, and the all-done callback never comes.
TEST_F(DownloadManagerTest, BatchFailureCancelsTheRest) {
    // One slot makes the files run in order, so the last three are still queued when the second
    // one fails.
    auto manager = MakeManager(1);
    manager->SetMaxRetryTime(1);
    HttpBehaviour missing;
    missing.status = 404;
    std::vector<std::string> urls;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        std::string name = "/b" + std::to_string(i);
        server.AddFile(name, "batch file", i == 1 ? missing : HttpBehaviour{});
        urls.push_back(server.Url(name));
        paths.push_back(Path("b" + std::to_string(i)));
    }
    auto holder = manager->BatchDownload(urls, paths, {}, {}, Completion("single"), Completion("all"),
                                         Failure("batch"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Count(), 5);
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(calls, (std::vector<std::string>{"single ok 200 ", "batch failed 404 HTTP/1.1 404 Not Found"}));
    EXPECT_EQ(holder->DownloadedCount(), 1);
    // One retry means two requests in all: the first attempt and its repeat.
    EXPECT_EQ(server.RequestCount("/b1"), 2u);
    for (const char* never : {"/b2", "/b3", "/b4"}) {
        EXPECT_EQ(server.RequestCount(never), 0u) << never;
    }
    // NaN is unequal even to itself, so it takes isnan to detect it; code that shows batch
    // progress must expect it when sizes are left out.
    EXPECT_TRUE(std::isnan(holder->GetProgress())) << "no sizes were declared";
}

// Sizes 100, 100 and 200 with the first two done and the third half through read 0.75.
TEST_F(DownloadManagerTest, BatchProgressOfAHalfDoneBatch) {
    auto manager = MakeManager(8);
    HttpBehaviour stalling;
    stalling.stallAfterBytes = 100;
    stalling.stallSeconds = 60;
    server.AddFile("/p0", Pattern(100, 0));
    server.AddFile("/p1", Pattern(100, 1));
    server.AddFile("/p2", Pattern(200, 2), stalling);
    auto holder = manager->BatchDownload({server.Url("/p0"), server.Url("/p1"), server.Url("/p2")},
                                         {Path("p0"), Path("p1"), Path("p2")}, {}, {100, 100, 200},
                                         Completion("single"), Completion("all"), Failure("batch"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetTotalBytes(), 400u);
    EXPECT_EQ(manager->GetTotalBytes(), 400u);
    // Bytes can be in before their task has completed, so the count of finished files is awaited
    // too. The bytes are then 100 + 100 + 100 = 300 of 400, or 0.75.
    ASSERT_TRUE(
        RunFrames([&] { manager->Update(); },
                  [&] { return holder->DownloadedCount() == 2 && holder->GetDownloadedBytes() == 300; }));
    EXPECT_FLOAT_EQ(holder->GetProgress(), 0.75f);
    // The extra frames let the two finished tasks leave their slots. The manager measures just
    // what is in a slot, 100 of 200 bytes, while the holder goes on measuring the whole batch.
    RunFixedFrames([&] { manager->Update(); }, 2, 0.02f);
    EXPECT_FLOAT_EQ(manager->GetDownloadProgress(), 0.5f) << "only the third file is still in a slot";
    EXPECT_EQ(calls, (std::vector<std::string>{"single ok 200 ", "single ok 200 "}));
}

// Files already present count as downloaded when their turn comes; the whole batch then completes.
TEST_F(DownloadManagerTest, BatchOfPresentFilesCompletes) {
    auto manager = MakeManager(2);
    folder.Write("files/x", "x");
    folder.Write("files/y", "y");
    auto holder = manager->BatchDownload({server.Url("/x"), server.Url("/y")}, {Path("x"), Path("y")}, {}, {},
                                         Completion("single"), Completion("all"), Failure("batch"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{}) << "batch files are checked when dequeued";
    // One pass settles both files and then the batch: "single" comes for each file before "all"
    // comes once.
    manager->Update();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"single ok 200 <nil>", "single ok 200 <nil>", "all ok 200 <nil>"}));
    EXPECT_EQ(holder->DownloadedCount(), 2);
    EXPECT_EQ(server.Requests().size(), 0u);
}

// A batch keeps the default stall time-out and gets the manager's retries; the holder outlives
// the script's reference until its tasks have reported.
TEST_F(DownloadManagerTest, BatchTasksTakeRetriesButNotTheStallSetting) {
    auto manager = MakeManager(2);
    // The settings must precede BatchDownload: the tasks carry the retries and time-out before any
    // Update has run. The 1.0 set for the stall does not reach them, and they keep 10.0.
    manager->SetMaxRetryTime(3);
    manager->SetStackTimeOut(1.0f);
    manager->SetTimeout(30);
    server.AddFile("/one", "one");
    std::weak_ptr<MultiDownloadTaskHolder> weak;
    {
        auto holder = manager->BatchDownload({server.Url("/one")}, {Path("one")}, {Md5("one")}, {3},
                                             Completion("single"), Completion("all"), Failure("batch"));
        ASSERT_NE(holder, nullptr);
        const auto& task = holder->GetTask(0);
        EXPECT_EQ(task->maxRetryTime, 3);
        EXPECT_EQ(task->timeout, 30);
        EXPECT_EQ(task->stackTimeOut, 10.0f);
        EXPECT_EQ(task->md5CheckCode, Md5("one"));
        weak = holder;
    }
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(RunUntilIdle(*manager));
    EXPECT_EQ(calls, (std::vector<std::string>{"single ok 200 ", "all ok 200 <nil>"}));
    // Ownership must end with the last report; a reference cycle between holder and tasks would
    // keep the holder alive and fail here.
    EXPECT_TRUE(weak.expired());
}

TEST_F(DownloadManagerTest, BatchWithShortArraysIsRefused) {
    auto manager = MakeManager(2);
    // Paths must match the URLs in number. Digests may be left out altogether, but a list that is
    // given must cover the URLs too: one digest for two URLs is refused. Each refusal returns
    // null, logs one error and queues nothing.
    EXPECT_EQ(manager->BatchDownload({"u1", "u2"}, {"p1"}, {}, {}, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager->BatchDownload({"u1", "u2"}, {"p1", "p2"}, {"m1"}, {}, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(log.Texts(Engine::LogType::Error).size(), 2u);
    EXPECT_EQ(manager->QueuedCount(), 0u);
}

TEST_F(DownloadManagerTest, SingletonUsesEightSlotsOf128KiB) {
    // The instance is shared by the whole process, so this test just reads it; a setting changed
    // here would leak into later users and upset the defaults checked below.
    DownloadManager& manager = DownloadManager::Instance();
    EXPECT_EQ(&manager, &DownloadManager::Instance());
    EXPECT_EQ(manager.GetMaxTaskCount(), 8);
    EXPECT_EQ(manager.StackTimeOut(), 10.0f);
    EXPECT_EQ(manager.MaxRetryTime(), 0);
    EXPECT_EQ(manager.Timeout(), 0);
    GameCore::Net::IgnoreCertificateHandler certificates;
    EXPECT_TRUE(certificates.ValidateCertificate({}));
}

}  // namespace
