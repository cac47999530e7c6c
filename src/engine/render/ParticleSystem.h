#pragma once

#include "engine/scene/Component.h"

namespace Engine {

// The particle system's settings as far as the host touches them; nothing is simulated, so its
// renderer takes part in sorting but draws no particles.
class ParticleSystem : public Cloneable<ParticleSystem, Component> {
public:
    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& other) = default;

    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.0f;

    bool isPlaying() const { return playing; }
    void Play() { playing = true; }
    void Stop() { playing = false; }
    void Pause() { playing = false; }
    void Clear() {}
    int particleCount() const { return 0; }

private:
    bool playing = false;
};

}  // namespace Engine
