#include "host/net/DynamicDownloadHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "engine/base/Log.h"
#include "support/TempDir.h"

namespace {

using Engine::LogCapture;
using Engine::LogType;
using GameCore::Net::DynamicDownloadHandler;
using NetTest::Md5;
using NetTest::Pattern;
using PlomTest::TempDir;

std::shared_ptr<std::vector<std::uint8_t>> Buffer(std::size_t length) {
    return std::make_shared<std::vector<std::uint8_t>>(length);
}

// Feeds bytes the way the client does: asked first, in pieces of the client's own size, or of the
// handler's buffer when it has one.
bool Feed(DynamicDownloadHandler& handler, const std::string& bytes, std::size_t pieceLength = 1000) {
    std::span<std::uint8_t> chunk = handler.ChunkBuffer();
    std::vector<std::uint8_t> own(chunk.empty() ? pieceLength : 0);
    std::span<std::uint8_t> buffer = chunk.empty() ? std::span<std::uint8_t>(own) : chunk;
    for (std::size_t offset = 0; offset < bytes.size();) {
        std::size_t piece = std::min(buffer.size(), bytes.size() - offset);
        // Bounded, so a handler that holds its transfer for ever fails here rather than hangs.
        for (int wait = 0; !handler.ReadyToReceive(piece); ++wait) {
            if (wait == 50000) {
                ADD_FAILURE() << "the handler never took the next piece";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::copy_n(bytes.data() + offset, piece, buffer.data());
        if (!handler.ReceiveData(buffer.data(), piece)) {
            return false;
        }
        offset += piece;
    }
    return true;
}

// The digest worker settles on its own time; a frame would poll, a test may wait for it.
bool Settle(DynamicDownloadHandler& handler) {
    for (int i = 0; i < 10000; ++i) {
        if (handler.PollSettled()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A new file and a continued one both end with the digest of the whole file on disk; a start at 0
// cuts whatever an older file had past the new body.
TEST(DynamicDownloadHandler, WritesChunksAndHashesTheWholeFile) {
    const std::string body = Pattern(10000);
    struct Case {
        const char* name;
        std::string onDisk;
        std::int64_t startIndex;
    };
    const Case cases[] = {
        {"fresh file", "", 0},
        {"continued half", body.substr(0, 5000), 5000},
        {"stale longer file restarted", Pattern(20000, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::string path = folder / "file.part";
        if (!c.onDisk.empty()) {
            folder.Write("file.part", c.onDisk);
        }
        DynamicDownloadHandler handler(Buffer(777));
        handler.dataSavePath = path;
        handler.fileStartIndex = c.startIndex;
        handler.ReceiveContentLength(body.size() - static_cast<std::size_t>(c.startIndex));
        ASSERT_TRUE(Feed(handler, body.substr(static_cast<std::size_t>(c.startIndex))));
        EXPECT_EQ(handler.GetMd5(), "") << "no digest before the body is complete";
        handler.CompleteContent();
        ASSERT_TRUE(Settle(handler));
        EXPECT_EQ(TempDir::Read(path), body);
        EXPECT_EQ(handler.GetMd5(), Md5(body));
        EXPECT_EQ(handler.md5(), Md5(body));
        EXPECT_EQ(handler.GetTotalLength(), static_cast<std::int32_t>(body.size() - c.startIndex));
        EXPECT_EQ(handler.GetWriteError(), "");
    }
}

// An offset past what the file holds cannot be continued: the file is cut to nothing, so the next
// attempt starts from byte 0, and the transfer stops (on a later chunk, or when the digest
// settles) with a warning, not a write error.
TEST(DynamicDownloadHandler, OffsetPastTheFileStartsOver) {
    TempDir folder;
    std::string path = folder.Write("file.part", Pattern(5000));
    LogCapture log;
    DynamicDownloadHandler handler(Buffer(777));
    handler.dataSavePath = path;
    handler.fileStartIndex = 8000;
    handler.ReceiveContentLength(2000);
    // The worker finds out; a short body may be queued whole before it does.
    if (Feed(handler, Pattern(2000))) {
        handler.CompleteContent();
        ASSERT_TRUE(Settle(handler));
    }
    EXPECT_FALSE(handler.ReceiveData(handler.ChunkBuffer().data(), 1));
    EXPECT_NE(handler.GetWriteError().find("does not continue its 8000 bytes; starting over"), std::string::npos)
        << handler.GetWriteError();
    EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{});
    EXPECT_EQ(log.Texts(LogType::Warning), std::vector<std::string>{handler.GetWriteError()});
    handler.Dispose();
    EXPECT_EQ(TempDir::Read(path), "");
}

TEST(DynamicDownloadHandler, WithoutTheCheckTheDigestIsEmpty) {
    TempDir folder;
    DynamicDownloadHandler handler(Buffer(16));
    handler.dataSavePath = folder / "f";
    handler.needCheckMd5 = false;
    ASSERT_TRUE(Feed(handler, "some bytes"));
    handler.CompleteContent();
    ASSERT_TRUE(Settle(handler));
    EXPECT_EQ(handler.GetMd5(), "");
    EXPECT_EQ(TempDir::Read(folder / "f"), "some bytes");
}

// An empty body still leaves an (empty) file to move into place.
TEST(DynamicDownloadHandler, EmptyBodyCreatesAnEmptyFile) {
    TempDir folder;
    DynamicDownloadHandler handler(Buffer(16));
    handler.dataSavePath = folder / "empty";
    handler.CompleteContent();
    ASSERT_TRUE(Settle(handler));
    EXPECT_TRUE(std::filesystem::exists(folder / "empty"));
    EXPECT_EQ(handler.GetMd5(), Md5(""));
}

TEST(DynamicDownloadHandler, WithoutASavePathNothingIsWritten) {
    LogCapture log;
    DynamicDownloadHandler handler(Buffer(16));
    handler.ReceiveContentLength(3);
    EXPECT_TRUE(handler.ReceiveData(reinterpret_cast<const std::uint8_t*>("abc"), 3));
    handler.CompleteContent();
    ASSERT_TRUE(Settle(handler));
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>{"[DynamicDownloadHandler]:Data Save Path is null"});
}

// A write that fails stops the transfer (on a later chunk, or when the digest settles) and keeps
// the system's reason for the task to report; more bytes than the worker's ring still end it, never
// hold it.
TEST(DynamicDownloadHandler, FailedWritesStopTheTransferWithTheSystemsText) {
    TempDir folder;
    std::string notADirectory = folder.Write("plain", "x");
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        std::size_t length;
    };
    const Case cases[] = {
        {"disk full", "/dev/full", "No space left on device", 5},
        {"disk full, more than a ring", "/dev/full", "No space left on device", 8 << 20},
        {"folder is a file", notADirectory + "/file.part", "Not a directory", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        DynamicDownloadHandler handler(Buffer(16));
        handler.dataSavePath = c.path;
        handler.ReceiveContentLength(c.length);
        if (Feed(handler, Pattern(c.length), 64 * 1024)) {
            handler.CompleteContent();
            ASSERT_TRUE(Settle(handler));
        }
        EXPECT_FALSE(handler.ReceiveData(handler.ChunkBuffer().data(), 1));
        EXPECT_NE(handler.GetWriteError().find(c.path), std::string::npos) << handler.GetWriteError();
        EXPECT_NE(handler.GetWriteError().find(c.reason), std::string::npos) << handler.GetWriteError();
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{handler.GetWriteError()});
        handler.Dispose();
    }
}

}  // namespace
