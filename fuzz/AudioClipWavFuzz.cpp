// WAV files of audio clips in bundles: refused cleanly or decoded, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/Log.h"
#include "engine/bundle/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Log::SetMinimumType(Engine::LogType::Exception), true);
    (void)quiet;
    auto clip = Engine::AudioClip::FromWav(std::span<const std::uint8_t>(data, size), "fuzz");
    if (clip) {
        std::vector<float> samples(static_cast<std::size_t>(clip->channels()));
        if (clip->samples() > 0 && !clip->GetData(samples, clip->samples() - 1)) {
            __builtin_trap();
        }
    }
    return 0;
}
