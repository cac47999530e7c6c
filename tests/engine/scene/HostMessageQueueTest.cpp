/*
 * Posts messages naming an object, a method and a text, then checks who gets them, when and on
 * which thread. Posting only queues; delivery happens at the start of Player::Frame or through a
 * direct call to Deliver, and the handlers run inside it. The queue is static, so a message left
 * over from one test could reach the next.
 */
#include "engine/scene/HostMessageQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "SceneFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"

using namespace Engine;

namespace {

class HostMessageQueueTest : public SceneTest::SceneFixture {};

}  // namespace

// Messages posted from other threads reach the named object on the main thread, at the start of
// the next frame, each thread's in its posting order.
TEST_F(HostMessageQueueTest, PostedFromThreadsDeliveredOnMainThread) {
    auto* receiver = GameObject::Create("Bridge")->AddComponent<SceneTest::Recorder>();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> got;
    bool offThread = false;
    // Writes got without a lock, which is sound only because delivery stays on the main thread.
    // Once set, offThread stays set.
    receiver->AddMessageHandler("OnResult", [&](const std::string& text) {
        offThread = offThread || std::this_thread::get_id() != mainThread;
        got.push_back(text);
    });
    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // The loop variable t is captured by value, since it changes while the threads run.
        posters.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                HostMessageQueue::Post("Bridge", "OnResult", std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    // Waiting here makes sure all 4 * 50 = 200 messages are queued before the frame starts.
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_TRUE(got.empty());
    Player player;
    player.Frame();
    EXPECT_FALSE(offThread);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(threads * perThread));
    // Threads may interleave freely, so order is checked per thread: "2:7" is right only if thread
    // 2 has had exactly seven messages before it.
    std::vector<int> next(threads, 0);
    for (const auto& text : got) {
        int t = std::stoi(text.substr(0, text.find(':')));
        EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++);
    }
    EXPECT_EQ(HostMessageQueue::Count(), 0u);
}

// An unknown object or method is logged; the messages after it are still delivered.
TEST_F(HostMessageQueueTest, UnknownTargetsAreLoggedAndSkipped) {
    auto* receiver = GameObject::Create("Bridge")->AddComponent<SceneTest::Recorder>();
    std::vector<std::string> got;
    receiver->AddMessageHandler("OnResult", [&](const std::string& text) { got.push_back(text); });
    HostMessageQueue::Post("Nobody", "OnResult", "a");
    HostMessageQueue::Post("Bridge", "OnMissing", "b");
    HostMessageQueue::Post("Bridge", "OnResult", "c");
    // Counts messages taken from the queue, including the two that found no receiver.
    EXPECT_EQ(HostMessageQueue::Deliver(), 3u);
    EXPECT_EQ(got, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(log.Contains(LogType::Error, "HostMessageQueue::Deliver: no object \"Nobody\" for \"OnResult\""));
    EXPECT_TRUE(log.Contains(LogType::Error, "GameObject::SendMessage: no receiver for \"OnMissing\" on \"Bridge\""));
}

// A message posted while messages are delivered waits for the next delivery.
TEST_F(HostMessageQueueTest, PostDuringDeliveryWaits) {
    auto* receiver = GameObject::Create("Bridge")->AddComponent<SceneTest::Recorder>();
    int calls = 0;
    receiver->AddMessageHandler("Again", [&](const std::string&) {
        // Posts on the first call only; otherwise each delivery would leave another message
        // behind.
        if (++calls == 1) {
            HostMessageQueue::Post("Bridge", "Again", "");
        }
    });
    HostMessageQueue::Post("Bridge", "Again", "");
    EXPECT_EQ(HostMessageQueue::Deliver(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(HostMessageQueue::Deliver(), 1u);
    EXPECT_EQ(calls, 2);
}
