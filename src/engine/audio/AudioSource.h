#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/Behaviour.h"

namespace Engine {

class AudioClip;

// Plays a clip on its scene object: play, stop, pause, loop, volume, one-shots and the playback
// time. Its state (isPlaying, time) is kept on the main thread and advanced by the frame clock; the
// mixer follows the commands it posts. The public fields are authored and may change at any time;
// volume and loop reach the playing voice in the next frame. Main thread only.
class AudioSource : public Cloneable<AudioSource, Behaviour> {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;

    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    // From the beginning if already playing (or paused); else from `time`.
    void Play();
    // Back to the beginning; one-shots play on.
    void Stop();
    void Pause();
    void UnPause();
    // Another voice, mixed over the clip and outliving Stop; volumeScale times `volume`.
    void PlayOneShot(const std::shared_ptr<AudioClip>& shot, float volumeScale = 1.0f);

    bool isPlaying() const { return playing && !paused; }
    // Seconds into the clip; setting it seeks (clamped into the clip).
    float time() const { return static_cast<float>(position); }
    void SetTime(float seconds);

    // Audio only: the frame's advance.
    void Advance(double seconds);

    // The type and its authored fields for AddComponent("AudioSource") and prefabs.
    static void Register();

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    float EffectiveVolume(float scale = 1.0f) const;
    void Begin(double from);
    void Silence();

    std::uint64_t voice = 0;
    bool playing = false;
    bool paused = false;
    double position = 0.0;
    // What the voice was last told, so field changes are sent once.
    float sentVolume = 1.0f;
    bool sentLoop = false;
    std::vector<std::uint64_t> shots;
};

}  // namespace Engine
