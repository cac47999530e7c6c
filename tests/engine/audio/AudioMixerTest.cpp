#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/bundle/AudioClip.h"

using namespace Engine;

namespace {

constexpr int Rate = 48000;

std::shared_ptr<AudioClip> Constant(float value, int frames, int channels = 1, int rate = Rate) {
    return MakeObject<AudioClip>("constant", channels, rate,
                                 std::vector<float>(static_cast<std::size_t>(frames * channels), value));
}

std::vector<float> Mix(AudioMixer& mixer, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 99.0f);
    mixer.Mix(out);
    return out;
}

// Every left and right sample of `out` from frame `from` to `to` (exclusive).
bool AllFrames(const std::vector<float>& out, int from, int to, float left, float right) {
    for (int frame = from; frame < to; ++frame) {
        if (std::abs(out[frame * 2] - left) > 1e-5f || std::abs(out[frame * 2 + 1] - right) > 1e-5f) {
            return false;
        }
    }
    return true;
}

AudioCommand Play(std::uint64_t voice, std::shared_ptr<AudioClip> clip, float volume = 1.0f,
                  bool loop = false) {
    return {AudioCommand::Type::Play, voice, std::move(clip), 0.0, volume, loop};
}

}  // namespace

TEST(AudioMixerTest, PlaysMixesAndEndsVoices) {
    AudioMixer mixer(Rate);
    mixer.Post(Play(1, Constant(0.25f, 300)));
    mixer.Post(Play(2, Constant(0.5f, 100), 0.5f));
    const std::vector<float> out = Mix(mixer, 400);
    EXPECT_TRUE(AllFrames(out, 0, 100, 0.5f, 0.5f));  // both, the second at half volume
    EXPECT_TRUE(AllFrames(out, 100, 300, 0.25f, 0.25f));
    EXPECT_TRUE(AllFrames(out, 300, 400, 0.0f, 0.0f));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(AudioMixerTest, StereoKeepsItsSidesAndLoudMixesAreClamped) {
    AudioMixer mixer(Rate);
    mixer.Post(Play(1, MakeObject<AudioClip>("lr", 2, Rate, std::vector<float>{0.8f, -0.8f, 0.8f, -0.8f})));
    mixer.Post(Play(2, MakeObject<AudioClip>("lr", 2, Rate, std::vector<float>{0.8f, -0.8f, 0.8f, -0.8f})));
    EXPECT_TRUE(AllFrames(Mix(mixer, 2), 0, 2, 1.0f, -1.0f));
}

TEST(AudioMixerTest, ResamplesSlowerClipsBetweenTheirSamples) {
    AudioMixer mixer(Rate);
    mixer.Post(Play(1, MakeObject<AudioClip>("ramp", 1, Rate / 2, std::vector<float>{0.0f, 0.5f, 1.0f})));
    const std::vector<float> out = Mix(mixer, 6);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f};  // the last fades to silence
    for (int frame = 0; frame < 6; ++frame) {
        EXPECT_NEAR(out[frame * 2], expected[frame], 1e-5f) << frame;
    }
}

TEST(AudioMixerTest, CommandsPauseResumeLoopSeekAndStop) {
    AudioMixer mixer(Rate);
    mixer.Post(Play(7, Constant(0.5f, 10), 1.0f, true));
    EXPECT_TRUE(AllFrames(Mix(mixer, 25), 0, 25, 0.5f, 0.5f));  // looping past its end
    mixer.Post({AudioCommand::Type::Pause, 7});
    EXPECT_TRUE(AllFrames(Mix(mixer, 5), 0, 5, 0.0f, 0.0f));
    mixer.Post({AudioCommand::Type::Resume, 7});
    mixer.Post({AudioCommand::Type::SetVolume, 7, nullptr, 0.0, 0.5f});
    EXPECT_TRUE(AllFrames(Mix(mixer, 5), 0, 5, 0.25f, 0.25f));
    mixer.Post({AudioCommand::Type::SetLoop, 7, nullptr, 0.0, 1.0f, false});
    mixer.Post({AudioCommand::Type::Seek, 7, nullptr, 8.0 / Rate});
    const std::vector<float> out = Mix(mixer, 5);
    EXPECT_TRUE(AllFrames(out, 0, 2, 0.25f, 0.25f));
    EXPECT_TRUE(AllFrames(out, 2, 5, 0.0f, 0.0f));
    EXPECT_EQ(mixer.voiceCount(), 0u);
    // Commands for a voice that has gone change nothing.
    mixer.Post({AudioCommand::Type::Resume, 7});
    mixer.Post({AudioCommand::Type::Stop, 42});
    EXPECT_TRUE(AllFrames(Mix(mixer, 3), 0, 3, 0.0f, 0.0f));
}

TEST(AudioMixerTest, ClipsAreLetGoOnlyWhereTheyAreCollected) {
    AudioMixer mixer(Rate);
    auto clip = Constant(0.5f, 4);
    std::weak_ptr<AudioClip> watch = clip;
    mixer.Post(Play(1, std::move(clip)));
    Mix(mixer, 8);  // ends the voice
    Mix(mixer, 8);  // hands the clip over
    EXPECT_FALSE(watch.expired());
    mixer.CollectFinished();
    EXPECT_TRUE(watch.expired());

    // An empty clip or none plays nothing and is handed back all the same.
    mixer.Post(Play(2, MakeObject<AudioClip>("empty", 1, Rate, std::vector<float>{})));
    mixer.Post(Play(3, nullptr));
    EXPECT_TRUE(AllFrames(Mix(mixer, 4), 0, 4, 0.0f, 0.0f));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

// SDL's device output with its "dummy" driver, which mixes on SDL's audio thread and throws the
// sound away: a clip played there ends and comes back to this thread to be let go.
TEST(AudioDeviceTest, MixesOnSdlsThreadAndHandsClipsBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioOutput> device = OpenDeviceAudioOutput();
    unsetenv("SDL_AUDIODRIVER");
    if (!device) {
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    }
    EXPECT_TRUE(device->isDevice());
    auto clip = Constant(0.5f, 480);  // 10 ms
    std::weak_ptr<AudioClip> watch = clip;
    device->mixer().Post(Play(1, std::move(clip)));
    // Waits for SDL's thread to get round to it; a bound on the wait, not a measure of speed.
    for (int i = 0; i < 500 && !watch.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device->mixer().CollectFinished();
    }
    EXPECT_TRUE(watch.expired());
    device.reset();  // closes the device while nothing plays
}
