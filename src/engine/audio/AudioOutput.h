#pragma once

#include <memory>
#include <vector>

#include "engine/audio/AudioMixer.h"

namespace Engine {

// Where the mixer's sound goes. The device output mixes on SDL's audio thread; the null output
// (headless runs, tests) mixes a frame's worth of samples into nothing each frame, so voices end
// when they would have and every run sees the same state.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    AudioMixer& mixer() { return *mix; }
    // Once a frame on the main thread, with the frame's real duration.
    virtual void Advance(double seconds) = 0;
    virtual bool isDevice() const = 0;

protected:
    explicit AudioOutput(int rate) : mix(std::make_unique<AudioMixer>(rate)) {}
    std::unique_ptr<AudioMixer> mix;
};

class NullAudioOutput final : public AudioOutput {
public:
    static constexpr int rate = 48000;
    NullAudioOutput() : AudioOutput(rate) {}
    void Advance(double seconds) override;
    bool isDevice() const override { return false; }

private:
    // Fractions of a sample frame carried to the next frame, so 60 frames make exactly 48000.
    double carried = 0.0;
    std::vector<float> scratch;
};

// The default device through SDL; nullptr with an error line when there is none.
std::unique_ptr<AudioOutput> OpenDeviceAudioOutput();

}  // namespace Engine
