/*
 * Keeps a playback clock on the main thread and mirrors it to the mixer by posting commands under
 * a voice id. Begin takes a new id and registers the source with Audio, whose Advance then moves
 * the clock and sends changed volume and loop values. Nothing is read back from the mixer: both
 * sides reach the clip's end by their own count. One-shots have ids of their own and no clock.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioOutput.h"
#include "engine/bundle/AudioClip.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"

namespace Engine {
namespace {

// Looks the output up on every call, so commands go to whichever one is current.
void Post(AudioCommand command) {
    Audio::output().mixer().Post(std::move(command));
}

}  // namespace

// A copy has the settings, not the playback.
AudioSource::AudioSource(const AudioSource& other)
    : Cloneable(other),
      clip(other.clip),
      volume(other.volume),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake) {}

AudioSource::~AudioSource() = default;

// Volume is capped at 1 but the scale is not, so volume 0.5 with scale 3 gives 1.5. NaN must not
// get through: it never equals sentVolume, so Advance would post a command every frame.
float AudioSource::EffectiveVolume(float scale) const {
    if (mute || !std::isfinite(volume) || !std::isfinite(scale)) {
        return 0.0f;
    }
    return std::clamp(volume, 0.0f, 1.0f) * std::max(scale, 0.0f);
}

// Every start gets a fresh voice id, so commands for the old voice cannot touch the new one.
// `from` is a copy, which is why position can be cleared before it is used.
void AudioSource::Begin(double from) {
    if (voice != 0) {
        Post({AudioCommand::Type::Stop, voice});
    }
    playing = false;
    paused = false;
    position = 0.0;
    if (!clip || clip->samples() == 0) {
        return;
    }
    voice = Audio::NewVoice();
    position = std::clamp(from, 0.0, static_cast<double>(clip->length()));
    // Recorded as sent, so that Advance posts only later changes.
    sentVolume = EffectiveVolume();
    sentLoop = loop;
    Post({AudioCommand::Type::Play, voice, clip, position, sentVolume, sentLoop});
    playing = true;
    // Needs the source to be owned by a shared_ptr. Starting again is harmless, because Track
    // skips a source it already holds.
    Audio::Track(std::static_pointer_cast<AudioSource>(shared_from_this()));
}

void AudioSource::Play() {
    // While not playing, position is nonzero only after SetTime, so a seek made beforehand decides
    // where playback starts.
    Begin(playing ? 0.0 : position);
}

void AudioSource::Stop() {
    if (voice != 0) {
        Post({AudioCommand::Type::Stop, voice});
        voice = 0;
    }
    playing = false;
    paused = false;
    position = 0.0;
}

void AudioSource::Pause() {
    if (playing && !paused) {
        paused = true;
        Post({AudioCommand::Type::Pause, voice});
    }
}

void AudioSource::UnPause() {
    if (playing && paused) {
        paused = false;
        Post({AudioCommand::Type::Resume, voice});
    }
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& shot, float volumeScale) {
    if (!shot || shot->samples() == 0) {
        return;
    }
    const std::uint64_t id = Audio::NewVoice();
    // The volume is fixed here; later changes to volume or mute don't reach a one-shot.
    Post({AudioCommand::Type::Play, id, shot, 0.0, EffectiveVolume(volumeScale), false});
    shots.push_back(id);
    // Only the most recent shots are remembered for Silence; older ones have long ended.
    if (shots.size() > 32) {
        shots.erase(shots.begin());
    }
}

void AudioSource::SetTime(float seconds) {
    if (!clip || !std::isfinite(seconds)) {
        return;
    }
    position = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(clip->length()));
    // True while paused as well, so the paused voice moves too. When stopped, only the stored
    // position changes, for the next Play.
    if (playing) {
        Post({AudioCommand::Type::Seek, voice, nullptr, position});
    }
}

void AudioSource::Advance(double seconds) {
    if (!playing) {
        return;
    }
    // Settings are sent before the pause check, so a paused voice resumes with the current ones.
    const float wantedVolume = EffectiveVolume();
    if (wantedVolume != sentVolume) {
        sentVolume = wantedVolume;
        Post({AudioCommand::Type::SetVolume, voice, nullptr, 0.0, sentVolume});
    }
    if (loop != sentLoop) {
        sentLoop = loop;
        // The values before sentLoop only fill earlier fields; the mixer reads just the loop flag
        // for SetLoop.
        Post({AudioCommand::Type::SetLoop, voice, nullptr, 0.0, 1.0f, sentLoop});
    }
    if (paused || !clip) {
        return;
    }
    const double length = clip->length();
    position += seconds;
    if (position >= length) {
        // Tests the flag the mixer was told, so both sides wrap or end alike. With a 2 s clip, 1.9
        // plus 0.25 gives 2.15 and wraps to 0.15.
        if (sentLoop && length > 0.0) {
            position = std::fmod(position, length);
        } else {
            // Ended: the mixer lets the voice go by itself at the same point.
            voice = 0;
            playing = false;
            position = 0.0;
        }
    }
}

// Unlike Stop, this ends the remembered one-shots too. Some may be over already, and the mixer
// ignores a Stop for an unknown voice.
void AudioSource::Silence() {
    Stop();
    for (std::uint64_t shot : shots) {
        Post({AudioCommand::Type::Stop, shot});
    }
    shots.clear();
}

void AudioSource::Awake() {
    if (playOnAwake && clip) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Silence();
}

void AudioSource::OnDestroy() {
    Silence();
}

// Only the authored settings are listed; playback state stays out, as it does in the copy
// constructor.
void AudioSource::Register() {
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentFields::Add("AudioSource", "clip", &AudioSource::clip);
    ComponentFields::Add("AudioSource", "volume", &AudioSource::volume);
    ComponentFields::Add("AudioSource", "loop", &AudioSource::loop);
    ComponentFields::Add("AudioSource", "mute", &AudioSource::mute);
    ComponentFields::Add("AudioSource", "playOnAwake", &AudioSource::playOnAwake);
}

}  // namespace Engine
