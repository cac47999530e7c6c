#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

// Decoded audio kept as interleaved float samples in -1..1 (engine/audio plays it). An asset, shared
// through MakeObject. Main thread only, but for its samples.
class AudioClip : public Object {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved);

    // RIFF/WAVE with integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples. nullptr with an
    // error line naming the clip for anything else.
    static std::shared_ptr<AudioClip> FromWav(std::span<const std::uint8_t> bytes, std::string name);

    // The decoding alone, with no object made and nothing logged, for worker threads.
    struct WavData {
        int channels = 0;
        int frequency = 0;
        std::vector<float> samples;
    };
    [[nodiscard]] static bool DecodeWav(std::span<const std::uint8_t> bytes, WavData& out,
                                        std::string& error);

    int channels() const { return channelCount; }
    int frequency() const { return sampleRate; }
    // Sample frames per channel.
    int samples() const { return channelCount > 0 ? static_cast<int>(data.size() / channelCount) : 0; }
    float length() const { return sampleRate > 0 ? static_cast<float>(samples()) / sampleRate : 0.0f; }

    // Fills `out` with interleaved samples from frame `offsetSamples` on; false (out untouched) when
    // the range leaves the clip.
    bool GetData(std::span<float> out, int offsetSamples) const;
    // The samples themselves; they never change once the clip is made, so a mixer thread holding
    // the clip may read them.
    std::span<const float> interleaved() const { return data; }

private:
    int channelCount;
    int sampleRate;
    std::vector<float> data;
};

}  // namespace Engine
