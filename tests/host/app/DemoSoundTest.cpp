// The demo's buttons click through the button sound hook: the script's sound reaches the mixer,
// here the null output.
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Player.h"
#include "engine/window/InputFeed.h"
#include "support/lua/ScriptHostFixture.h"

namespace {

using Engine::PointerEvent;

class DemoSoundTest : public PlomTest::ScriptHostFixture {
protected:
    void Tap(int x, int y) {
        Engine::InputFeed::Deliver({PointerEvent::Kind::Mouse, 0, PointerEvent::Phase::Down, x, y});
        Frames(1);
        Engine::InputFeed::Deliver({PointerEvent::Kind::Mouse, 0, PointerEvent::Phase::Up, x, y});
        Frames(1);  // the click: the script asks for the sound
        Frames(1);  // the mixer has taken it
    }
};

}  // namespace

TEST_F(DemoSoundTest, AButtonClickPlaysTheClickOnce) {
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(PLOMHOST_DEMO_PACKAGE));
    ASSERT_NE(Boot(), nullptr);
    Frames(90);  // the menu's buttons are in
    Engine::AudioMixer& mixer = Engine::Audio::output().mixer();
    EXPECT_EQ(mixer.voiceCount(), 0u);
    Tap(360, 1240);  // the background: no click
    EXPECT_EQ(mixer.voiceCount(), 0u);
    Tap(230, 1090);  // the settings button, from the screen's top left
    EXPECT_EQ(mixer.voiceCount(), 1u);
    Frames(6);  // the 60 ms click is over
    EXPECT_EQ(mixer.voiceCount(), 0u);
}
