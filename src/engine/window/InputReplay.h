#pragma once

#include <string>

#include "engine/base/Delegate.h"
#include "engine/window/InputRecording.h"

namespace Engine {

class Player;

// Feeds a recording back: the events of frame N reach the feed at the start of frame N, before the
// input step, as the window's would. Main thread only.
class InputReplay {
public:
    static void Load(InputRecording recording);
    // Reads and parses the file; false with an error line naming the file and the line.
    static bool LoadFile(const std::string& path);
    static const InputRecording* loaded();
    static ScopedConnection Attach(Player& player);
    static void Reset();
};

}  // namespace Engine
