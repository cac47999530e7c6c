/*
 * Checks which host the process-wide JavaBridge hands out, and where host messages go when no sink
 * is set. The tests reset the bridge before and after, since its state outlives them.
 */
#include "engine/java/JavaBridge.h"

#include <gtest/gtest.h>

#include "engine/java/DesktopJavaHost.h"
#include "engine/java/RecordingJavaHost.h"
#include "engine/scene/HostMessageQueue.h"

namespace Engine {
namespace {

class JavaBridgeTest : public ::testing::Test {
protected:
    void TearDown() override { JavaBridge::Reset(); }
};

TEST_F(JavaBridgeTest, DesktopHostUnlessSet) {
    JavaBridge::Reset();
    EXPECT_NE(std::dynamic_pointer_cast<DesktopJavaHost>(JavaBridge::Host()), nullptr);
    auto recording = RecordingJavaHost::Create();
    JavaBridge::SetHost(recording);
    EXPECT_EQ(JavaBridge::Host(), recording);
    EXPECT_EQ(JavaBridge::CurrentActivity(), recording->Activity());
    // CurrentActivity reads a static field through the host, so the lookup itself is the first
    // record.
    EXPECT_EQ(recording->RecordTexts().front(), "GetStatic org.plomhost.engine.PlomPlayer.currentActivity");
}

// Without a sink of their own, host messages wait in the scene's queue for the next frame.
TEST_F(JavaBridgeTest, MessagesJoinTheSceneQueue) {
    JavaBridge::Reset();
    // The queue is shared too, so leftovers must go before counting.
    HostMessageQueue::Clear();
    JavaBridge::PostMessage("PlatformSDK", "OnSdkPullUp", "");
    EXPECT_EQ(HostMessageQueue::Count(), 1u);
    HostMessageQueue::Clear();
}

}  // namespace
}  // namespace Engine
