/*
 * Mixes voices on the rendering thread from commands posted on the main thread. Post fills a
 * locked queue; Mix swaps it out, applies the commands to the voice list, adds up the voices and
 * clamps the sum. Clips travel the other way: an ended voice's clip waits in finishing, a later
 * Mix moves it to finished, and CollectFinished drops it. Only pending and finished are shared, so
 * the voices themselves need no lock.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/bundle/AudioClip.h"

namespace Engine {

// At least 1, because MixVoice divides by the rate.
AudioMixer::AudioMixer(int outputRate) : rate(std::max(1, outputRate)) {}

void AudioMixer::Post(AudioCommand command) {
    std::lock_guard lock(guard);
    pending.push_back(std::move(command));
}

void AudioMixer::CollectFinished() {
    std::vector<std::shared_ptr<AudioClip>> dropped;
    {
        std::lock_guard lock(guard);
        // Swapping keeps the lock short, so Mix seldom finds it taken.
        dropped.swap(finished);
    }
    // The clips go here, on the main thread, outside the lock.
}

void AudioMixer::Apply(AudioCommand& command) {
    auto found =
        std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == command.voice; });
    if (command.type == AudioCommand::Type::Play) {
        // A Play for an id that is still sounding replaces that voice, so an id names at most one
        // voice.
        if (found != voices.end()) {
            Finish(static_cast<std::size_t>(found - voices.begin()));
        }
        // A clip without samples never becomes a voice, which MixVoice relies on when it wraps by
        // the clip's length. Its reference still goes through finishing, so it is not released on
        // this thread.
        if (!command.clip || command.clip->samples() == 0) {
            finishing.push_back(std::move(command.clip));
            return;
        }
        Voice voice;
        voice.id = command.voice;
        // Seconds become clip frames: 0.5 s of a 44100 Hz clip is frame 22050. This must come
        // before the clip is moved into the voice.
        voice.position = std::max(0.0, command.position) * command.clip->frequency();
        voice.clip = std::move(command.clip);
        voice.volume = command.volume;
        voice.loop = command.loop;
        voices.push_back(std::move(voice));
        return;
    }
    if (found == voices.end()) {
        return;  // ended already, or never started
    }
    switch (command.type) {
        case AudioCommand::Type::Stop:
            Finish(static_cast<std::size_t>(found - voices.begin()));
            break;
        case AudioCommand::Type::Pause:
            found->paused = true;
            break;
        case AudioCommand::Type::Resume:
            found->paused = false;
            break;
        case AudioCommand::Type::SetVolume:
            found->volume = command.volume;
            break;
        case AudioCommand::Type::SetLoop:
            found->loop = command.loop;
            break;
        case AudioCommand::Type::Seek:
            found->position = std::max(0.0, command.position) * found->clip->frequency();
            break;
        case AudioCommand::Type::Play:
            break;
    }
}

// Moves the clip out before erasing, so that the erase cannot free it here. Later voices shift
// down by one and references into the list become invalid.
void AudioMixer::Finish(std::size_t index) {
    finishing.push_back(std::move(voices[index].clip));
    voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(index));
}

// Adds the voice into `out`; false once a clip that does not loop has run out.
bool AudioMixer::MixVoice(Voice& voice, std::span<float> out) {
    const AudioClip& clip = *voice.clip;
    const std::span<const float> samples = clip.interleaved();
    const int channels = clip.channels();
    const int length = clip.samples();
    // Clip frames per output frame: a 24000 Hz clip at an output rate of 48000 steps by 0.5, so
    // every other output frame falls halfway between two samples.
    const double step = static_cast<double>(clip.frequency()) / rate;
    const std::size_t frames = out.size() / 2;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Checked before reading, because Play or Seek may have put the position at or past the
        // end.
        if (voice.position >= length) {
            if (!voice.loop) {
                return false;
            }
            // The remainder keeps the fraction, so loops don't drift: with 100 frames, 100.5
            // becomes 0.5. It also handles a position several lengths past the end.
            voice.position = std::fmod(voice.position, static_cast<double>(length));
        }
        // Position 7.25 gives sample 7 and a blend of 0.25 towards sample 8.
        const int at = static_cast<int>(voice.position);
        const float blend = static_cast<float>(voice.position - at);
        // The sample after the clip's last one is its first when looping, silence otherwise.
        const int next = at + 1 < length ? at + 1 : (voice.loop ? 0 : -1);
        auto sample = [&](int index, int channel) {
            return index < 0 ? 0.0f : samples[static_cast<std::size_t>(index) * channels + channel];
        };
        // A mono clip plays its one channel on both sides; channels past the second are not heard.
        const int right = channels > 1 ? 1 : 0;
        const float left = sample(at, 0) + (sample(next, 0) - sample(at, 0)) * blend;
        const float rightValue = sample(at, right) + (sample(next, right) - sample(at, right)) * blend;
        out[frame * 2] += left * voice.volume;
        out[frame * 2 + 1] += rightValue * voice.volume;
        voice.position += step;
    }
    // Over the moment its last sample was mixed, as the main thread's clock sees it.
    return voice.loop || voice.position < length;
}

void AudioMixer::Mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    // Never wait for the main thread: commands that cannot be taken now are taken next time.
    if (guard.try_lock()) {
        std::lock_guard lock(guard, std::adopt_lock);
        // applying was emptied by the previous call, so pending gets back an empty vector and the
        // lock covers no command work.
        applying.swap(pending);
        // These clips ended in earlier calls. Those that end below wait for the next call that
        // gets the lock.
        for (auto& clip : finishing) {
            finished.push_back(std::move(clip));
        }
        finishing.clear();
    }
    for (AudioCommand& command : applying) {
        Apply(command);
    }
    applying.clear();
    for (std::size_t index = 0; index < voices.size();) {
        Voice& voice = voices[index];
        // A paused voice adds nothing and keeps its position. After Finish the index stays put,
        // because the next voice has moved into this slot.
        if (voice.paused || MixVoice(voice, out)) {
            ++index;
        } else {
            Finish(index);
        }
    }
    // Clamped once after all voices are added: 0.8 and 0.7 sum to 1.5 and come out as 1.0.
    for (float& value : out) {
        value = std::clamp(value, -1.0f, 1.0f);
    }
}

}  // namespace Engine
