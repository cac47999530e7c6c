/*
 * Drives an AudioSource through a headless player and compares two views of it: the source's own
 * isPlaying and time, and the number of voices in the output's mixer. The fixture builds a source
 * with a half-second clip, the test acts on it, and stepping frames moves playback on, so expected
 * times are frame counts divided by 60. The parameterized tests at the end pass odd clips, times
 * and volumes through the same fixture and check the state one frame later.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/bundle/AudioClip.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "host/app/HostAssembly.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

// Half a second at 48 kHz, mono.
std::shared_ptr<AudioClip> HalfSecond() {
    // At 60 frames a second these 24000 samples last 30 frames, the length the frame counts below
    // are measured against.
    return MakeObject<AudioClip>("half", 1, 48000, std::vector<float>(24000, 0.1f));
}

class AudioSourceTest : public PlomTest::ProcessTest {
protected:
    // One step is worth 1/60 s of playback, so Frames(15) moves a playing source on by 0.25 s.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            player.Frame();
        }
    }
    // The object stays inactive while the component is added and filled in, so the clip and
    // playOnAwake are already set when activation comes. Activating first would let the source
    // wake with its default fields. The returned pointer is borrowed; tests don't free it.
    AudioSource* MakeSource(bool playOnAwake = false) {
        GameObject* object = GameObject::Create("speaker");
        object->SetActive(false);
        auto* source = object->AddComponent<AudioSource>();
        source->clip = HalfSecond();
        source->playOnAwake = playOnAwake;
        object->SetActive(true);
        return source;
    }
    // Counts the voices of the whole output, not those of one source, so an exact count relies on
    // nothing else sounding during the test.
    std::size_t Voices() { return Audio::output().mixer().voiceCount(); }

    Player player;  // headless, 60 frames a second
    // Declared after player, because members are destroyed in reverse order: the connection is
    // dropped while the player it was made with still exists.
    ScopedConnection frame = GameCore::AttachHostFrame(player);
};

}  // namespace

TEST_F(AudioSourceTest, TimeAndStateFollowTheFrameClock) {
    AudioSource* source = MakeSource();
    source->Play();
    // Play takes effect on the source at once, before a frame has run.
    EXPECT_TRUE(source->isPlaying());
    Frames(15);
    EXPECT_NEAR(source->time(), 0.25f, 1e-4f);
    EXPECT_EQ(Voices(), 1u);
    Frames(15);  // half a second: the clip is over, here and in the mixer alike
    EXPECT_FALSE(source->isPlaying());
    // A clip that runs out rewinds: the time reads exactly 0 after 30 frames, not 0.5.
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_EQ(Voices(), 0u);
}

TEST_F(AudioSourceTest, PauseHoldsLoopWrapsStopRewinds) {
    AudioSource* source = MakeSource();
    source->loop = true;
    source->Play();
    Frames(6);
    source->Pause();
    // A paused source reports not playing, just as a stopped one does; the difference is that its
    // time is kept instead of going back to 0.
    EXPECT_FALSE(source->isPlaying());
    Frames(30);
    EXPECT_NEAR(source->time(), 0.1f, 1e-4f);
    source->UnPause();
    Frames(30);  // 0.6 s in a 0.5 s loop
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.1f, 1e-4f);
    // Wrapping round keeps a single voice; the loop doesn't add another one for its second pass.
    EXPECT_EQ(Voices(), 1u);
    source->Stop();
    // Voices are counted after a frame, once the mixer has had the chance to follow the stop.
    Frames(1);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_EQ(Voices(), 0u);
}

// One-shots are separate from the source's main playback: they take their own clip and volume,
// don't make isPlaying true and aren't ended by Stop. Deactivating the object does end them. The
// three frames run here come to 0.05 s, far less than the half-second clip, so the voices can't
// have gone merely by running out.
TEST_F(AudioSourceTest, OneShotsPlayOverAndOutliveStopButNotTheObject) {
    AudioSource* source = MakeSource();
    source->PlayOneShot(HalfSecond(), 0.5f);
    source->PlayOneShot(HalfSecond());
    EXPECT_FALSE(source->isPlaying());
    Frames(1);
    EXPECT_EQ(Voices(), 2u);
    source->Stop();
    Frames(1);
    EXPECT_EQ(Voices(), 2u);
    source->gameObject()->SetActive(false);
    Frames(1);
    EXPECT_EQ(Voices(), 0u);
}

TEST_F(AudioSourceTest, PlayOnAwakeAndTheAuthoredFields) {
    AudioSource::Register();
    // Fatal on failure, as the field lookups that follow need the registered type.
    ASSERT_TRUE(ComponentRegistry::Contains("AudioSource"));
    const ComponentField* volume = ComponentFields::Find("AudioSource", "volume");
    // Also fatal, since the pointer is dereferenced below.
    ASSERT_NE(volume, nullptr);
    AudioSource* source = MakeSource(true);
    // No frame has run yet: playback was started by the SetActive(true) inside MakeSource.
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(volume->set(*source, FieldValue(0.25f)));
    // 0.25 is exact in binary, so the value can be compared without a tolerance after passing
    // through the field's setter and getter.
    EXPECT_EQ(std::get<float>(volume->get(*source)), 0.25f);
    EXPECT_NE(ComponentFields::Find("AudioSource", "clip"), nullptr);
    EXPECT_NE(ComponentFields::Find("AudioSource", "loop"), nullptr);
}

// One row of the table below. The action is a plain function pointer, so its lambda can't capture
// anything and works only on the source it is given. The expected state is the one after a single
// frame, which is why a source playing from the start has a time of 1/60 and not 0.
struct HostileCase {
    const char* name;
    void (*act)(AudioSource& source);
    bool playing;
    float time;
};

// Adds the parameter to the existing fixture through WithParamInterface, because AudioSourceTest
// already brings its own test base class.
class AudioSourceHostileTest : public AudioSourceTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(AudioSourceHostileTest, OddValuesLeaveASaneState) {
    AudioSource* source = MakeSource();
    GetParam().act(*source);
    Frames(1);
    EXPECT_EQ(source->isPlaying(), GetParam().playing);
    EXPECT_NEAR(source->time(), GetParam().time, 1e-4f);
    EXPECT_TRUE(std::isfinite(source->time()));
}

// The last argument turns each row's name into the test's suffix, so names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Values, AudioSourceHostileTest,
                         ::testing::Values(HostileCase{"NoClip",
                                                       [](AudioSource& s) {
                                                           // Without a clip Play has nothing to start, and the
                                                           // source stays stopped at 0.
                                                           s.clip = nullptr;
                                                           s.Play();
                                                       },
                                                       false, 0.0f},
                                           HostileCase{"EmptyClip",
                                                       [](AudioSource& s) {
                                                           // A clip with no samples counts as nothing to play,
                                                           // the same as a null one.
                                                           s.clip = MakeObject<AudioClip>(
                                                               "empty", 1, 48000, std::vector<float>{});
                                                           s.Play();
                                                       },
                                                       false, 0.0f},
                                           HostileCase{"NotANumberTimeIsIgnored",
                                                       [](AudioSource& s) {
                                                           s.Play();
                                                           // The seek is dropped, not treated as a stop:
                                                           // playback goes on from 0 and reaches 1/60 after the
                                                           // frame.
                                                           s.SetTime(std::nanf(""));
                                                       },
                                                       true, 1.0f / 60},
                                           HostileCase{"TimePastTheEndEndsIt",
                                                       [](AudioSource& s) {
                                                           s.Play();
                                                           // Far more seconds than any sample index could hold,
                                                           // so it has to be seen as past the end; the source
                                                           // finishes and rewinds to 0.
                                                           s.SetTime(1e30f);
                                                       },
                                                       false, 0.0f},
                                           HostileCase{"NegativeTimeIsTheStart",
                                                       [](AudioSource& s) {
                                                           // Taken as 0, so playback reaches 1/60 and not -5 +
                                                           // 1/60.
                                                           s.SetTime(-5.0f);
                                                           s.Play();
                                                       },
                                                       true, 1.0f / 60},
                                           HostileCase{"NotANumberVolumeIsSilence",
                                                       [](AudioSource& s) {
                                                           // A bad volume doesn't touch the playback state: the
                                                           // source still plays and its clock still advances.
                                                           s.volume = std::nanf("");
                                                           s.Play();
                                                       },
                                                       true, 1.0f / 60},
                                           HostileCase{"UnPauseWithoutPauseDoesNothing",
                                                       [](AudioSource& s) { s.UnPause(); }, false, 0.0f},
                                           HostileCase{"SeekThenPlayStartsThere",
                                                       [](AudioSource& s) {
                                                           // A seek made while stopped is kept, and Play
                                                           // doesn't rewind it: 0.2 + 1/60 is about 0.217.
                                                           s.SetTime(0.2f);
                                                           s.Play();
                                                       },
                                                       true, 0.2f + 1.0f / 60}),
                         [](const auto& row) { return std::string(row.param.name); });
