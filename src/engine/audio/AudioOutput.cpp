/*
 * Drives the mixer in one of two ways. The null output turns each frame's duration into a number
 * of sample frames and mixes them into a scratch buffer, while the device output lets SDL's
 * callback pull the samples. OpenDeviceAudioOutput returns an output only once its device is
 * running.
 */
#include "engine/audio/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"

namespace Engine {

void NullAudioOutput::Advance(double seconds) {
    // Written this way so that NaN is turned away along with zero and negative durations.
    if (!(seconds > 0.0)) {
        return;
    }
    const double wanted = seconds * rate + carried;
    // A long stall (a debugger, a slow load) is not mixed sample by sample: a second at most.
    const double frames = std::min(std::floor(wanted), static_cast<double>(rate));
    // Taken from the uncapped value, so whole frames beyond the cap are dropped and not caught up
    // later: 2.5 s wants 120000 frames, mixes 48000 and carries 0.
    carried = wanted - std::floor(wanted);
    scratch.resize(static_cast<std::size_t>(frames) * 2);
    mix->Mix(scratch);
}

namespace {

// SDL keeps a raw pointer to this object for its callback, so it must stay at one address while
// the device is open.
class DeviceAudioOutput final : public AudioOutput {
public:
    static constexpr int wantedRate = 48000;
    DeviceAudioOutput() : AudioOutput(wantedRate) {}
    ~DeviceAudioOutput() override {
        // Zero means Open never succeeded and has already undone its own SDL setup, so there is
        // nothing to release.
        if (device != 0) {
            // Closing waits for a callback under way, so the mixer outlives it.
            SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            // SDL is shut down as a whole only when no other subsystem is still in use.
            if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
                SDL_Quit();
            }
        }
    }
    // Empty because the callback does the mixing; doing it here too would consume samples twice
    // and touch the voices from two threads.
    void Advance(double) override {}
    bool isDevice() const override { return true; }

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Error(std::string("Audio: no sound: ") + SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        // The same rate the mixer was built with; a different one would change pitch and speed.
        want.freq = wantedRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // 1024 sample frames at 48000 Hz are about 21 ms per callback.
        want.samples = 1024;
        want.callback = &DeviceAudioOutput::Callback;
        want.userdata = this;
        // SDL converts to the device's own format and rate.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device == 0) {
            Log::Error(std::string("Audio: no sound device: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens devices paused, so no callback comes before this.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

private:
    // Runs on SDL's audio thread. The size arrives in bytes: 1024 stereo frames are 8192 bytes, or
    // 2048 floats.
    static void Callback(void* self, Uint8* stream, int bytes) {
        auto* output = static_cast<DeviceAudioOutput*>(self);
        output->mix->Mix(std::span<float>(reinterpret_cast<float*>(stream),
                                          static_cast<std::size_t>(bytes) / sizeof(float)));
    }

    SDL_AudioDeviceID device = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenDeviceAudioOutput() {
    auto output = std::make_unique<DeviceAudioOutput>();
    if (!output->Open()) {
        return nullptr;
    }
    return output;
}

}  // namespace Engine
