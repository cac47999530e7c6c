#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/http/HttpClient.h"
#include "engine/scene/Time.h"
#include "host/files/Crypto.h"
#include "host/net/DownloadManager.h"
#include "support/Md5.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/process/ResetProcess.h"

namespace NetTest {

using PlomTest::Md5;
using PlomTest::Pattern;

// A loopback server, a temporary folder and a log capture, with frames driven by hand: each frame
// pumps the process-wide client, then advances Engine::Time by frameSeconds, then runs the step.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        PlomTest::ResetProcess();
        Engine::Time::SetMaximumDeltaTime(100.0f);
    }
    void TearDown() override { PlomTest::ResetProcess(); }

    // Runs frames until done() holds; false after maxFrames or ten seconds of wall time.
    bool RunFrames(const std::function<void()>& step, const std::function<bool()>& done, int maxFrames = 5000,
                   float frameSeconds = 0.02f) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int frame = 0; frame < maxFrames && std::chrono::steady_clock::now() < deadline; ++frame) {
            if (done()) {
                return true;
            }
            Engine::HttpClient& client = Engine::HttpClient::Instance();
            if (client.ActiveCount() > 0) {
                client.Wait(std::chrono::milliseconds(5));
            } else {
                // Digests and moves finish on workers; give them a moment as a real frame would.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            client.Pump();
            Engine::Time::BeginFrame(frameSeconds);
            step();
        }
        return done();
    }

    // Exactly frames frames, whatever happens.
    void RunFixedFrames(const std::function<void()>& step, int frames, float frameSeconds) {
        int count = 0;
        RunFrames(
            step, [&] { return count++ >= frames; }, frames + 1, frameSeconds);
    }

    PlomTest::LoopbackHttpServer server;
    PlomTest::TempDir folder;
    Engine::LogCapture log;
};

}  // namespace NetTest
