#include <gtest/gtest.h>

#include <chrono>

#include "engine/http/DownloadHandler.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "engine/scene/Player.h"
#include "support/http/LoopbackHttpServer.h"

namespace {

// Attached to the player's network step, the process-wide client moves with frames alone; a
// detached one stays still.
TEST(HttpClientPlayerHook, FramesPumpTheProcessWideClient) {
    PlomTest::LoopbackHttpServer server;
    server.AddFile("/frame", "pumped by frames");
    Engine::Player player;
    Engine::ScopedConnection network = Engine::HttpClient::Attach(player);

    auto request = Engine::HttpRequest::Get(server.Url("/frame"));
    request->Send();
    // Headless frames do not sleep, so give each one a short wait on the sockets.
    for (int frame = 0; frame < 500 && !request->isDone(); ++frame) {
        Engine::HttpClient::Instance().Wait(std::chrono::milliseconds(10));
        player.Frame();
    }
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->downloadHandler->GetText(), "pumped by frames");

    network = {};
    auto detached = Engine::HttpRequest::Get(server.Url("/frame"));
    detached->Send();
    for (int frame = 0; frame < 3; ++frame) {
        Engine::HttpClient::Instance().Wait(std::chrono::milliseconds(5));
        player.Frame();
    }
    EXPECT_FALSE(detached->isDone());
    Engine::HttpClient::ResetInstance();
}

}  // namespace
