#include "host/net/DownloadTask.h"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "engine/http/HttpRequest.h"
#include "support/TempDir.h"

namespace {

using Engine::LogType;
using GameCore::Net::DownloadTask;
using ErrorType = GameCore::Net::WebRequestTask::TaskErrorType;
using NetTest::Md5;
using NetTest::NetFixture;
using NetTest::Pattern;
using PlomTest::HttpBehaviour;
using PlomTest::TempDir;

namespace fs = std::filesystem;

constexpr std::size_t chunkLength = 4096;

class DownloadTaskTest : public NetFixture {
protected:
    struct Outcome {
        std::vector<std::string> completions;
        std::vector<std::string> failures;
    };

    // A task fetching /file into final, through part, on a 4 KiB chunk buffer.
    std::shared_ptr<DownloadTask> MakeTask(const std::optional<std::string>& md5, std::uint64_t size) {
        auto task = std::make_shared<DownloadTask>(server.Url("/file"), folder / "out/final.bin", md5, size);
        task->SetDownloadPath(folder / "part");
        task->SetAllocBuffer(std::make_shared<std::vector<std::uint8_t>>(chunkLength));
        task->onComplete = [this](std::int64_t code, const std::optional<std::string>& data) {
            outcome.completions.push_back(std::to_string(code) + " " + data.value_or("<nil>"));
        };
        task->onNetworkError = [this](std::int64_t code, const std::string& error) {
            outcome.failures.push_back(std::to_string(code) + " " + error);
        };
        return task;
    }

    bool Run(DownloadTask& task) {
        task.Start();
        return RunFrames([&] { task.Update(); }, [&] { return task.IsDone(); });
    }

    std::vector<std::string> RangeHeaders() const {
        std::vector<std::string> ranges;
        for (const auto& request : server.Requests()) {
            ranges.push_back(request.Header("Range"));
        }
        return ranges;
    }

    std::string Final() const { return TempDir::Read(folder / "out/final.bin"); }

    Outcome outcome;
};

// Up to 100 KiB a leftover is deleted and the file fetched whole; above, the tail is asked for
// and only it crosses the wire, while the digest still covers the whole file.
TEST_F(DownloadTaskTest, ResumesOnlyFilesAboveTheThreshold) {
    struct Case {
        const char* name;
        std::size_t size;
        bool resumes;
    };
    const Case cases[] = {{"small restarts", 50000, false}, {"large resumes", 200000, true}};
    // A resumed answer is a 206, and that is the code the callback sees.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        outcome = {};
        log.Clear();
        fs::remove(folder / "out/final.bin");
        std::string body = Pattern(c.size, 1);
        server.AddFile("/file", body);
        std::size_t half = c.size / 2;
        folder.Write("part", body.substr(0, half));
        auto task = MakeTask(Md5(body), c.size);
        ASSERT_TRUE(Run(*task));
        EXPECT_EQ(outcome.completions, std::vector<std::string>{c.resumes ? "206 " : "200 "})
            << "success passes \"\", not the body";
        EXPECT_EQ(Final(), body);
        EXPECT_FALSE(fs::exists(folder / "part"));
        EXPECT_TRUE(log.Contains(LogType::Warning, "temppath and fullpath\n" + (folder / "part") + "\n" +
                                                       (folder / "out/final.bin")));
        std::string expectedRange = c.resumes ? "bytes=" + std::to_string(half) + "-" : "";
        EXPECT_EQ(RangeHeaders(), std::vector<std::string>{expectedRange});
        EXPECT_EQ(task->GetFileStartIndex(), c.resumes ? static_cast<std::int64_t>(half) : 0);
        EXPECT_EQ(task->GetDownloadedBytes(), c.size);
        if (c.resumes) {
            // Bytes received by the attempt, counted by the client.
            EXPECT_LE(task->GetDownloadedBytes() - half, c.size / 2 + chunkLength);
        }
    }
}

// However the server answers a resume, the file that lands is the server's file: a 200 restarts
// from byte 0, an earlier range start continues from there, a later one (a gap) restarts cleanly.
TEST_F(DownloadTaskTest, ResumedAnswersThatDoNotMatchTheOffsetNeverCorruptTheFile) {
    const std::size_t size = 300000;
    const std::size_t onDisk = 150000;
    std::string body = Pattern(size, 2);
    struct Case {
        const char* name;
        HttpBehaviour behaviour;
        std::vector<std::string> expectedRanges;
        const char* expectedCompletion;
    };
    HttpBehaviour ignoring;
    ignoring.ignoreRange = true;
    HttpBehaviour earlier;
    earlier.rangeStart = 1000;
    HttpBehaviour later;
    later.rangeStart = onDisk + 5000;
    const std::string asked = "bytes=" + std::to_string(onDisk) + "-";
    const Case cases[] = {
        {"honoured", {}, {asked}, "206 "},
        {"range ignored", ignoring, {asked}, "200 "},
        {"earlier start", earlier, {asked}, "206 "},
        {"later start", later, {asked, ""}, "200 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        outcome = {};
        fs::remove(folder / "out/final.bin");
        server.AddFile("/file", body, c.behaviour);
        folder.Write("part", body.substr(0, onDisk));
        auto task = MakeTask(Md5(body), size);
        task->maxRetryTime = 1;
        ASSERT_TRUE(Run(*task));
        EXPECT_EQ(outcome.failures, std::vector<std::string>{});
        EXPECT_EQ(outcome.completions, std::vector<std::string>{c.expectedCompletion});
        EXPECT_TRUE(Final() == body);
        EXPECT_EQ(RangeHeaders(), c.expectedRanges);
    }
}

// The digest is compared exactly: none accepts anything, upper case and wrong bytes fail with
// "Check Bytes Failed" and leave no partial file behind.
TEST_F(DownloadTaskTest, DigestCheck) {
    std::string body = Pattern(1000, 4);
    std::string upper = Md5(body);
    for (char& digit : upper) {
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
    HttpBehaviour wrong;
    wrong.wrongBytes = true;
    struct Case {
        const char* name;
        std::optional<std::string> md5;
        HttpBehaviour behaviour;
        bool succeeds;
    };
    const Case cases[] = {
        {"no digest accepts wrong bytes", std::nullopt, wrong, true},
        {"exact digest", Md5(body), {}, true},
        {"upper-case digest", upper, {}, false},
        {"wrong bytes", Md5(body), wrong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        log.Clear();
        fs::remove(folder / "out/final.bin");
        server.AddFile("/file", body, c.behaviour);
        auto task = MakeTask(c.md5, body.size());
        ASSERT_TRUE(Run(*task));
        EXPECT_EQ(task->IsSuccess, c.succeeds);
        EXPECT_FALSE(fs::exists(folder / "part"));
        if (c.succeeds) {
            EXPECT_EQ(outcome.completions, std::vector<std::string>{"200 "});
        } else {
            EXPECT_EQ(outcome.failures, std::vector<std::string>{"200 Check Bytes Failed"});
            EXPECT_EQ(task->GetErrorType(), ErrorType::CheckBytesError);
            EXPECT_FALSE(fs::exists(folder / "out/final.bin"));
            ASSERT_EQ(log.Texts(LogType::Error).size(), 1u);
            EXPECT_EQ(log.Texts(LogType::Error)[0].rfind("Bytes Error: " + *c.md5 + " but ", 0), 0u);
        }
    }
}

// A leftover as long as the file makes the server answer 416; the leftover goes and the clean
// download gets an attempt of its own even with no retries allowed.
TEST_F(DownloadTaskTest, RangeNotSatisfiableOnTheFirstAttemptGrantsOneMore) {
    std::string body = Pattern(200000, 5);
    server.AddFile("/file", body);
    folder.Write("part", Pattern(200000, 6));
    auto task = MakeTask(Md5(body), body.size());
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(outcome.completions, std::vector<std::string>{"200 "});
    EXPECT_EQ(RangeHeaders(), (std::vector<std::string>{"bytes=200000-", ""}));
    EXPECT_EQ(Final(), body);
}

// The verified file replaces an older one in one step; a move that fails is a failure.
TEST_F(DownloadTaskTest, MovesOverTheFinalPathAndReportsAFailedMove) {
    std::string body = Pattern(5000, 7);
    server.AddFile("/file", body);
    folder.Write("out/final.bin", "old version");
    auto task = MakeTask(Md5(body), body.size());
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(Final(), body);

    outcome = {};
    fs::remove(folder / "out/final.bin");
    fs::create_directories(folder / "out/final.bin/occupied");
    auto blocked = MakeTask(Md5(body), body.size());
    ASSERT_TRUE(Run(*blocked));
    EXPECT_FALSE(blocked->IsSuccess);
    EXPECT_EQ(outcome.completions, std::vector<std::string>{});
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0], "200 DownloadTask: cannot move \"" + (folder / "part") + "\" to \"" +
                                       (folder / "out/final.bin") + "\"");
}

// A write the system refuses fails the attempt with its text; a resumable download keeps what
// it wrote and a later download continues from there.
TEST_F(DownloadTaskTest, FailedWriteKeepsThePartialFileOfAResumableDownload) {
    const std::size_t size = 400000;
    std::string body = Pattern(size, 8);
    server.AddFile("/file", body);
    folder.Write("part", body.substr(0, 150000));
    auto task = MakeTask(Md5(body), size);
    {
        // Files may grow to 300000 bytes here; the signal would end the process instead of failing.
        struct Limit {
            Limit() {
                ::getrlimit(RLIMIT_FSIZE, &saved);
                previous = std::signal(SIGXFSZ, SIG_IGN);
                rlimit limited = saved;
                limited.rlim_cur = 300000;
                ::setrlimit(RLIMIT_FSIZE, &limited);
            }
            ~Limit() {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, previous);
            }
            rlimit saved{};
            void (*previous)(int) = nullptr;
        } limit;
        ASSERT_TRUE(Run(*task));
    }
    EXPECT_FALSE(task->IsSuccess);
    EXPECT_EQ(outcome.completions, std::vector<std::string>{});
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_NE(outcome.failures[0].find("File too large"), std::string::npos) << outcome.failures[0];
    EXPECT_FALSE(fs::exists(folder / "out/final.bin"));
    EXPECT_EQ(fs::file_size(folder / "part"), 300000u);

    outcome = {};
    server.ClearRequests();
    auto again = MakeTask(Md5(body), size);
    ASSERT_TRUE(Run(*again));
    EXPECT_EQ(outcome.completions, std::vector<std::string>{"206 "});
    EXPECT_EQ(RangeHeaders(), std::vector<std::string>{"bytes=300000-"});
    EXPECT_EQ(Final(), body);
}

// Network failures keep a resumable partial file, and drop a non-resumable one.
TEST_F(DownloadTaskTest, CutConnectionKeepsOnlyResumablePartialFiles) {
    struct Case {
        const char* name;
        std::size_t size;
        bool keeps;
    };
    const Case cases[] = {{"resumable", 200000, true}, {"small", 60000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        HttpBehaviour cut;
        cut.cutAfterBytes = 40000;
        std::string body = Pattern(c.size, 9);
        server.AddFile("/file", body, cut);
        auto task = MakeTask(Md5(body), c.size);
        ASSERT_TRUE(Run(*task));
        EXPECT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(task->GetErrorType(), ErrorType::RequstError);
        EXPECT_EQ(fs::exists(folder / "part"), c.keeps);
        if (c.keeps) {
            EXPECT_EQ(fs::file_size(folder / "part"), 40000u);
        }
        fs::remove(folder / "part");
    }
}

// Nothing unverified is published: with or without a temporary root, a failed check leaves the
// final path as it was, and a download without a digest is held to its declared size.
struct PublishCase {
    const char* name;
    bool tempRoot;
    bool withDigest;
    bool wrongBytes;
    std::size_t served;
    std::uint64_t declared;
    bool succeeds;
};

class DownloadPublishTest : public DownloadTaskTest, public ::testing::WithParamInterface<PublishCase> {};

TEST_P(DownloadPublishTest, FinalPathHoldsOnlyVerifiedFiles) {
    const PublishCase& c = GetParam();
    std::string body = Pattern(c.served, 11);
    HttpBehaviour behaviour;
    behaviour.wrongBytes = c.wrongBytes;
    server.AddFile("/file", body, behaviour);
    folder.Write("out/final.bin", "old version");
    auto task = MakeTask(c.withDigest ? std::optional<std::string>(Md5(body)) : std::nullopt, c.declared);
    if (!c.tempRoot) {
        task->SetDownloadPath(std::nullopt);
    }
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(task->IsSuccess, c.succeeds);
    if (c.succeeds) {
        EXPECT_EQ(outcome.completions, std::vector<std::string>{"200 "});
        EXPECT_TRUE(Final() == body);
    } else {
        EXPECT_EQ(outcome.failures, std::vector<std::string>{"200 Check Bytes Failed"});
        EXPECT_EQ(Final(), "old version");
    }
    EXPECT_FALSE(fs::exists(task->PartialPath()));
    EXPECT_EQ(task->PartialPath(), c.tempRoot ? folder / "part" : folder / "out/final.bin.part");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadPublishTest,
    ::testing::Values(PublishCase{"beside_final_good_digest", false, true, false, 5000, 5000, true},
                      PublishCase{"beside_final_wrong_bytes", false, true, true, 5000, 5000, false},
                      PublishCase{"no_digest_right_size", true, false, false, 150000, 150000, true},
                      PublishCase{"no_digest_short_body", true, false, false, 150000, 200000, false},
                      PublishCase{"no_digest_long_body", false, false, false, 200000, 150000, false},
                      PublishCase{"no_digest_undeclared_size", true, false, false, 150000, 0, true}),
    [](const ::testing::TestParamInfo<PublishCase>& row) { return std::string(row.param.name); });

// An error answer to a resume leaves the partial file byte for byte as it was (the client drops
// error bodies for the task; a handler fed the page would truncate the file and write it there).
TEST_F(DownloadTaskTest, ErrorPageNeverReachesAResumablePartialFile) {
    std::string body = Pattern(300000, 12);
    HttpBehaviour failing;
    failing.status = 500;
    failing.body = std::string(2000, 'E');
    server.AddFile("/file", body, failing);
    folder.Write("part", body.substr(0, 150000));
    auto task = MakeTask(Md5(body), body.size());
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_TRUE(TempDir::Read(folder / "part") == body.substr(0, 150000));
    EXPECT_FALSE(fs::exists(folder / "out/final.bin"));
}

// Without a digest a resume continues only the version it began: the validator of the first
// answer goes out in "If-Range", a changed file comes back whole, and no validator starts over.
struct ValidatorCase {
    const char* name;
    const char* savedValidator;  // nullptr: none kept
    bool partialFromOldVersion;
    std::vector<std::string> expectedRanges;
    std::vector<std::string> expectedIfRange;
    const char* expectedCompletion;
};

class DownloadValidatorTest : public DownloadTaskTest, public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(DownloadValidatorTest, ResumeNeverSplicesTwoVersions) {
    const ValidatorCase& c = GetParam();
    const std::size_t size = 300000;
    std::string body = Pattern(size, 13);
    HttpBehaviour versioned;
    versioned.etag = "\"v2\"";
    server.AddFile("/file", body, versioned);
    folder.Write("part", (c.partialFromOldVersion ? Pattern(size, 14) : body).substr(0, 100000));
    if (c.savedValidator != nullptr) {
        folder.Write("part.validator", c.savedValidator);
    }
    auto task = MakeTask(std::nullopt, size);
    ASSERT_TRUE(Run(*task));
    EXPECT_EQ(outcome.completions, std::vector<std::string>{c.expectedCompletion});
    EXPECT_TRUE(Final() == body);
    EXPECT_EQ(RangeHeaders(), c.expectedRanges);
    std::vector<std::string> ifRange;
    for (const auto& request : server.Requests()) {
        ifRange.push_back(request.Header("If-Range"));
    }
    EXPECT_EQ(ifRange, c.expectedIfRange);
    EXPECT_FALSE(fs::exists(folder / "part.validator"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadValidatorTest,
    ::testing::Values(
        ValidatorCase{"same_version_resumes", "\"v2\"", false, {"bytes=100000-"}, {"\"v2\""}, "206 "},
        ValidatorCase{"changed_file_comes_back_whole", "\"v1\"", true, {"bytes=100000-"}, {"\"v1\""}, "200 "},
        ValidatorCase{"no_validator_starts_over", nullptr, true, {""}, {""}, "200 "}),
    [](const ::testing::TestParamInfo<ValidatorCase>& row) { return std::string(row.param.name); });

// The validator of a broken first attempt is kept beside the partial file for the next one.
TEST_F(DownloadTaskTest, BrokenUncheckedDownloadKeepsItsValidator) {
    std::string body = Pattern(300000, 15);
    HttpBehaviour cut;
    cut.etag = "\"v7\"";
    cut.cutAfterBytes = 120000;
    server.AddFile("/file", body, cut);
    auto task = MakeTask(std::nullopt, body.size());
    ASSERT_TRUE(Run(*task));
    EXPECT_FALSE(task->IsSuccess);
    EXPECT_EQ(TempDir::Read(folder / "part.validator"), "\"v7\"");

    HttpBehaviour whole;
    whole.etag = "\"v7\"";
    server.SetBehaviour("/file", whole);
    server.ClearRequests();
    auto again = MakeTask(std::nullopt, body.size());
    ASSERT_TRUE(Run(*again));
    EXPECT_EQ(RangeHeaders(), std::vector<std::string>{"bytes=120000-"});
    EXPECT_TRUE(Final() == body);
}

// A worker looks at the partial file before the attempt goes out; a task stopped meanwhile is
// suspended at once, as one in flight is, and never sends it.
TEST_F(DownloadTaskTest, StoppedBeforeItsRequestIsSentNeverSendsIt) {
    server.AddFile("/file", Pattern(200000, 4));
    folder.Write("part", Pattern(1000, 4));
    auto task = MakeTask(std::nullopt, 200000);
    task->Start();
    EXPECT_EQ(task->request, nullptr);
    task->Dispose();
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(outcome.failures, std::vector<std::string>{"0 Request Suspended"});
    for (int frame = 0; frame < 20; ++frame) {
        task->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(task->request, nullptr);
    EXPECT_TRUE(server.Requests().empty());
}

// The frame that brings the last byte never waits for the digest: the task completes on a later
// frame, once the worker has settled it.
TEST_F(DownloadTaskTest, CompletesOnAFrameAfterItsLastByte) {
    std::string body = Pattern(200000, 16);
    server.AddFile("/file", body);
    auto task = MakeTask(Md5(body), body.size());
    task->Start();
    int frame = 0;
    int lastByteFrame = -1;
    int doneFrame = -1;
    ASSERT_TRUE(RunFrames(
        [&] {
            ++frame;
            if (lastByteFrame < 0 && task->request && task->request->isDone()) {
                lastByteFrame = frame;
            }
            task->Update();
            if (doneFrame < 0 && task->IsDone()) {
                doneFrame = frame;
            }
        },
        [&] { return task->IsDone(); }));
    EXPECT_TRUE(task->IsSuccess);
    ASSERT_GT(lastByteFrame, 0);
    EXPECT_GT(doneFrame, lastByteFrame);
}

// A verified file whose move fails stays verified: the retries move it again and never fetch it.
TEST_F(DownloadTaskTest, FailedMoveReusesTheVerifiedFile) {
    std::string body = Pattern(200000, 17);
    server.AddFile("/file", body);
    fs::create_directories(folder / "out/final.bin/occupied");
    auto task = MakeTask(Md5(body), body.size());
    task->maxRetryTime = 2;
    ASSERT_TRUE(Run(*task));
    EXPECT_FALSE(task->IsSuccess);
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(server.RequestCount("/file"), 1u);
    EXPECT_TRUE(TempDir::Read(folder / "part") == body);
}

// A partial file on another file system is copied into place by the worker.
TEST_F(DownloadTaskTest, MovesAcrossFileSystems) {
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.Path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "no second file system";
    }
    std::string other = "/dev/shm/plom-move-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{other};
    std::string body = Pattern(300000, 18);
    server.AddFile("/file", body);
    auto task = MakeTask(Md5(body), body.size());
    task->SetDownloadPath(other + "/part");
    ASSERT_TRUE(Run(*task));
    EXPECT_TRUE(task->IsSuccess);
    EXPECT_TRUE(Final() == body);
    EXPECT_FALSE(fs::exists(other + "/part"));
}

// A full disk ends the download at once and gives the space back, instead of each retry
// growing the partial file into it again.
TEST_F(DownloadTaskTest, FullDiskGivesTheSpaceBack) {
    fs::create_directories(folder / "small");
    if (::mount("tmpfs", (folder / "small").c_str(), "tmpfs", 0, "size=128k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder / "small"};
    std::string body = Pattern(400000, 19);
    server.AddFile("/file", body);
    auto task = MakeTask(Md5(body), body.size());
    task->SetDownloadPath(folder / "small/part");
    task->maxRetryTime = 3;
    ASSERT_TRUE(Run(*task));
    EXPECT_FALSE(task->IsSuccess);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_NE(outcome.failures[0].find("No space left on device"), std::string::npos) << outcome.failures[0];
    EXPECT_EQ(server.RequestCount("/file"), 1u);
    EXPECT_FALSE(fs::exists(folder / "small/part"));
}

TEST(DownloadTaskValues, ResumabilityFollowsTheDeclaredSize) {
    struct Case {
        const char* name;
        std::uint64_t size;
        bool resumable;
    };
    const Case cases[] = {
        {"undeclared", 0, true},
        {"one byte", 1, false},
        {"at the threshold", 102400, false},
        {"just above", 102401, true},
    };
    for (const Case& c : cases) {
        DownloadTask task("http://127.0.0.1:1/f", "/tmp/x", std::nullopt, c.size);
        EXPECT_EQ(task.GetAllowFileResumeFromBreakPoint(), c.resumable) << c.name;
        EXPECT_EQ(task.GetTotalBytes(), c.size) << c.name;
    }
}

}  // namespace
