/*
 * Runs the download manager against a real nginx process instead of the loopback server, which
 * checks that range resuming works with a server not written for these tests. One test writes
 * files into nginx, plants a partial file under the manager's temporary root, then steps the
 * manager frame by frame until it is idle. Callbacks append short strings to one list, so their
 * codes and order can be compared at the end. A second, single download then covers a missing
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "host/net/DownloadManager.h"
#include "host/net/DownloadTask.h"
#include "host/net/MultiDownloadTaskHolder.h"
#include "support/TempDir.h"
#include "support/http/NginxServer.h"

namespace {

using GameCore::Net::DownloadManager;
using NetTest::Md5;
using NetTest::NetFixture;
using NetTest::Pattern;
using PlomTest::NginxServer;
using PlomTest::TempDir;

namespace fs = std::filesystem;

// Adds nothing to the fixture; googletest takes the suite name from the class, so these tests get
// a name of their own.
class DownloadManagerNginx : public NetFixture {};

// Against a real server: a batch with one file resumed from a partial file, one fetched whole
// and one missing.
TEST_F(DownloadManagerNginx, ResumesAndVerifiesAgainstARealServer) {
    // Checked before the server object is built, so a machine without the binary reports a skip
    // and not a failure.
    if (NginxServer::FindBinary().empty()) {
        GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it); skipping";
    }
    NginxServer nginx;
    // Different seeds give the two files different bytes, so a mix-up between them would show in
    // the digests and in the final reads.
    std::string resumed = Pattern(300000, 1);
    std::string whole = Pattern(150000, 2);
    nginx.WriteFile("resumed.bin", resumed);
    nginx.WriteFile("whole.bin", whole);
    ASSERT_TRUE(nginx.Start()) << nginx.LastError();

    DownloadManager manager(4, 8192);
    fs::create_directories(folder / "temp");
    manager.SetTempDownloadRoot(folder / "temp");
    std::string resumedPath = folder / "files/resumed.bin";
    // The partial file a stopped download left behind.
    std::string temp = folder / ("temp/" + GameCore::Crypto::md5(resumedPath) + Md5(resumed));
    // The name is the digest of the target path followed by the digest of the expected content,
    // and the manager finds the partial file only under that name. It holds the first 120000 of
    // 300000 bytes, which leaves 180000 to fetch.
    folder.Write("temp/" + fs::path(temp).filename().string(), resumed.substr(0, 120000));

    std::vector<std::string> calls;
    auto holder = manager.BatchDownload(
        {nginx.Url("/resumed.bin"), nginx.Url("/whole.bin")}, {resumedPath, folder / "files/whole.bin"},
        {Md5(resumed), Md5(whole)}, {resumed.size(), whole.size()},
        [&](std::int64_t code, const std::optional<std::string>&) { calls.push_back(std::to_string(code)); },
        [&](std::int64_t code, const std::optional<std::string>&) {
            calls.push_back("all " + std::to_string(code));
        },
        [&](std::int64_t code, const std::string& error) {
            calls.push_back(std::to_string(code) + " " + error);
        });
    ASSERT_NE(holder, nullptr);
    // A worker looks at the partial file first; the attempt goes out on a later frame.
    ASSERT_TRUE(RunFrames([&] { manager.Update(); }, [&] { return holder->GetTask(0)->request != nullptr; }));
    // Equals the length of the planted file, so the request asks for the remainder and not for the
    // whole body.
    EXPECT_EQ(holder->GetTask(0)->GetFileStartIndex(), 120000);
    ASSERT_TRUE(RunFrames([&] { manager.Update(); }, [&] { return !manager.IsDownloading(); }));
    // Files settle on their workers, so either may finish first; the batch's end comes last.
    ASSERT_EQ(calls.size(), 3u);
    // Only the first two entries are sorted, which leaves the batch's own entry where it arrived.
    // The size check above must come first, since a shorter list would make this range invalid.
    std::sort(calls.begin(), calls.begin() + 2);
    // 206 is the partial answer to the resumed file and 200 the full answer to the other one.
    EXPECT_EQ(calls, (std::vector<std::string>{"200", "206", "all 200"}));
    EXPECT_EQ(TempDir::Read(resumedPath), resumed);
    EXPECT_EQ(TempDir::Read(folder / "files/whole.bin"), whole);
    // The total is 450000: the 120000 bytes already on disk count as downloaded, although only
    // 330000 crossed the connection.
    EXPECT_EQ(manager.GetTotalDownloadedBytes(), resumed.size() + whole.size());

    calls.clear();
    manager.Download(nginx.Url("/missing.bin"), folder / "files/missing.bin", std::nullopt, 0, nullptr,
                     [&](std::int64_t code, const std::string& error) {
                         calls.push_back(std::to_string(code) + " " + error);
                     });
    ASSERT_TRUE(
        RunFrames([&] { manager.Update(); }, [&] { return !calls.empty() && !manager.IsDownloading(); }));
    // A single entry shows that the failure is reported once, with the status line as its text.
    EXPECT_EQ(calls, std::vector<std::string>{"404 HTTP/1.1 404 Not Found"});
    EXPECT_FALSE(fs::exists(folder / "files/missing.bin"));
}

}  // namespace
