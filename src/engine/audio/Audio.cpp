/*
 * Keeps the process-wide audio state in one lazily built object: the current output, weak links to
 * the sources that have played, and the counter for voice ids. Each Advance prunes dead sources,
 * lets the live ones post their commands, then advances the output and releases the clips its
 * mixer has finished with. That order lets the null output mix a frame with the commands posted in
 * it.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Player.h"
#include "engine/scene/Time.h"

namespace Engine {
namespace {

struct AudioState {
    std::unique_ptr<AudioOutput> output = std::make_unique<NullAudioOutput>();
    std::vector<std::weak_ptr<AudioSource>> sources;
    // Starts at 1 because AudioSource uses 0 for "no voice".
    std::uint64_t nextVoice = 1;
};

AudioState& State() {
    static AudioState state;
    return state;
}

}  // namespace

bool Audio::OpenDevice() {
    std::unique_ptr<AudioOutput> device = OpenDeviceAudioOutput();
    if (!device) {
        return false;
    }
    State().output = std::move(device);
    return true;
}

// The reference dangles once OpenDevice succeeds or Reset runs, since both replace the output.
AudioOutput& Audio::output() {
    return *State().output;
}

ScopedConnection Audio::Attach(Player& player) {
    return {player.AddHook(FramePhase::AdvanceTime, [] { Advance(Time::unscaledDeltaTime()); })};
}

void Audio::Advance(double seconds) {
    AudioState& state = State();
    std::erase_if(state.sources, [](const std::weak_ptr<AudioSource>& weak) { return weak.expired(); });
    // A copy: a source that stops may drop out while we walk.
    std::vector<std::weak_ptr<AudioSource>> sources = state.sources;
    for (const auto& weak : sources) {
        // The lock fails for a source freed earlier in this walk, and holding it keeps this one
        // alive through its Advance.
        if (auto source = weak.lock(); source && !source->IsDestroyed()) {
            source->Advance(seconds);
        }
    }
    state.output->Advance(seconds);
    state.output->mixer().CollectFinished();
}

void Audio::Track(const std::shared_ptr<AudioSource>& source) {
    AudioState& state = State();
    const bool known =
        std::any_of(state.sources.begin(), state.sources.end(),
                    [&](const std::weak_ptr<AudioSource>& weak) { return weak.lock() == source; });
    if (!known) {
        state.sources.push_back(source);
    }
}

std::uint64_t Audio::NewVoice() {
    return State().nextVoice++;
}

void Audio::Reset() {
    State() = AudioState{};
}

}  // namespace Engine
