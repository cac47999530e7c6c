#include "engine/java/JavaBridge.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/java/DesktopJavaHost.h"
#include "engine/java/RecordingJavaHost.h"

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
    EXPECT_EQ(recording->RecordTexts().front(), "GetStatic org.plomhost.engine.PlomPlayer.currentActivity");
}

TEST_F(JavaBridgeTest, MessageWithoutReceiverIsDroppedWithWarning) {
    JavaBridge::Reset();
    LogCapture log;
    JavaBridge::PostMessage("PlatformSDK", "OnSdkPullUp", "");
    EXPECT_EQ(log.Texts(LogType::Warning),
              std::vector<std::string>{"JavaBridge::PostMessage: no receiver for \"PlatformSDK\".OnSdkPullUp"});
}

}  // namespace
}  // namespace Engine
