#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Delegate.h"

namespace Engine {

class AudioOutput;
class AudioSource;
class Player;

// The process's sound: one output (a null one until a device is opened) and the sources that
// play through it. Scripts see the sources' state as the main thread keeps it, frame by frame, so
// a headless run and a run with sound see the same. Main thread only.
class Audio {
public:
    // The desktop's sound device; false (keeping the null output) with an error line when there is none.
    static bool OpenDevice();
    static AudioOutput& output();
    // Each frame before the input step: sources advance by the frame's real duration, the null
    // output mixes as much, and clips of ended voices are let go.
    static ScopedConnection Attach(Player& player);
    // Every source advances by that many seconds (Attach does this each frame).
    static void Advance(double seconds);

    // Sources join when they first play.
    static void Track(const std::shared_ptr<AudioSource>& source);
    static std::uint64_t NewVoice();
    // Back to a fresh null output with no sources.
    static void Reset();
};

}  // namespace Engine
