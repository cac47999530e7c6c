#pragma once

#include <string>

#include "engine/base/Delegate.h"

namespace Engine {

class Player;

// Writes every pointer event the feed delivers, with its frame, to a recording file as it
// happens, so a session cut short keeps what it had. Main thread only.
class InputRecorder {
public:
    // Starts a recording of a screen of that size at that frame rate; false with an error line
    // when the file cannot be written.
    static bool Start(const std::string& path, int width, int height, int frameRate);
    // Stamps events with the frame the player runs (or runs next, between frames).
    static ScopedConnection Attach(Player& player);
    // Writes the end line at the last frame run and closes the file.
    static void Stop();
    static bool recording();
    static void Reset();
};

}  // namespace Engine
