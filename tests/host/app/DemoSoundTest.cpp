// The demo clicks when a finger lands: the script's sound reaches the mixer, here the null output.
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Player.h"
#include "engine/window/InputFeed.h"
#include "support/lua/ScriptHostFixture.h"

namespace {

class DemoSoundTest : public PlomTest::ScriptHostFixture {};

}  // namespace

TEST_F(DemoSoundTest, AFingerLandingPlaysTheClickOnce) {
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(PLOMHOST_DEMO_PACKAGE));
    ASSERT_NE(Boot(), nullptr);
    Frames(2);
    Engine::AudioMixer& mixer = Engine::Audio::output().mixer();
    EXPECT_EQ(mixer.voiceCount(), 0u);
    Engine::InputFeed::Deliver(
        {Engine::PointerEvent::Kind::Mouse, 0, Engine::PointerEvent::Phase::Down, 300, 900});
    Frames(1);  // the script asks for the click
    Frames(1);  // the mixer has taken it
    EXPECT_EQ(mixer.voiceCount(), 1u);
    // Moving the held finger clicks no more; the 60 ms click is over within a few frames.
    Engine::InputFeed::Deliver(
        {Engine::PointerEvent::Kind::Mouse, 0, Engine::PointerEvent::Phase::Move, 320, 880});
    Frames(6);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}
