#include <gtest/gtest.h>

#include <chrono>

#include "engine/http/DownloadHandler.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "engine/scene/Player.h"
#include "support/http/LoopbackHttpServer.h"

namespace {

// One line attaches the process-wide client to the player's network step; frames alone then
// carry a request to the end.
TEST(HttpClientPlayerHook, FramesPumpTheProcessWideClient) {
    PlomTest::LoopbackHttpServer server;
    server.AddFile("/frame", "pumped by frames");
    Engine::Player player;
    auto hook = player.AddHook(Engine::FramePhase::NetworkPump, &Engine::HttpClient::PumpInstance);

    auto request = Engine::HttpRequest::Get(server.Url("/frame"));
    request->Send();
    // Headless frames do not sleep, so give each one a short wait on the sockets.
    for (int frame = 0; frame < 500 && !request->isDone(); ++frame) {
        Engine::HttpClient::Instance().Wait(std::chrono::milliseconds(10));
        player.Frame();
    }
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->downloadHandler->GetText(), "pumped by frames");
    hook.Disconnect();
    Engine::HttpClient::ResetInstance();
}

}  // namespace
