#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Engine {

class AudioClip;

// What the main thread asks of the mixer; the mixer applies commands in the order posted.
struct AudioCommand {
    enum class Type { Play, Stop, Pause, Resume, SetVolume, SetLoop, Seek };
    Type type = Type::Play;
    std::uint64_t voice = 0;
    // Play only.
    std::shared_ptr<AudioClip> clip;
    // Play and Seek: seconds into the clip.
    double position = 0.0;
    float volume = 1.0f;
    bool loop = false;
};

// Voices playing clips, mixed into interleaved stereo floats. The main thread only posts commands
// and collects the clips of finished voices (so no asset is freed on the audio thread); Mix runs on
// whichever thread renders sound and never waits for the main thread.
class AudioMixer {
public:
    explicit AudioMixer(int outputRate);

    int outputRate() const { return rate; }

    // Main thread.
    void Post(AudioCommand command);
    // Clips of voices that ended, handed back to be dropped here.
    void CollectFinished();

    // Audio thread: fills `out` (frames * 2 floats) with the next frames.
    void Mix(std::span<float> out);

    // Voices alive in the mixer's own view; read it on the thread that mixes.
    std::size_t voiceCount() const { return voices.size(); }

private:
    struct Voice {
        std::uint64_t id = 0;
        std::shared_ptr<AudioClip> clip;
        double position = 0.0;  // in clip frames
        float volume = 1.0f;
        bool loop = false;
        bool paused = false;
    };

    void Apply(AudioCommand& command);
    void Finish(std::size_t index);
    bool MixVoice(Voice& voice, std::span<float> out);

    const int rate;
    // Guards pending and finished between the two threads.
    mutable std::mutex guard;
    std::vector<AudioCommand> pending;
    std::vector<std::shared_ptr<AudioClip>> finished;
    // Audio thread only.
    std::vector<AudioCommand> applying;
    std::vector<std::shared_ptr<AudioClip>> finishing;
    std::vector<Voice> voices;
};

}  // namespace Engine
