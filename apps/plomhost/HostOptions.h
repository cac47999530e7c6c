#pragma once

#include <optional>
#include <string>

#include "engine/scene/Player.h"

namespace PlomHost {

// Everything the command line can say. New flags join here and in ParseHostOptions only.
struct HostOptions {
    // 0 runs until the game asks to quit.
    int frames = 0;
    int fps = 60;
    bool realtime = false;
    // Written as a PNG at screenshotFrame (default: the last frame of a bounded run, else the first).
    std::string screenshot;
    int screenshotFrame = 0;

    Engine::PlayerSettings ToPlayerSettings() const;
};

// Parses the command line. Returns the options to run with, or an exit code when the process
// should stop now (--help prints and gives 0; a bad flag writes to stderr and gives non-zero).
struct ParseResult {
    std::optional<HostOptions> options;
    int exitCode = 0;
};
ParseResult ParseHostOptions(int argc, const char* const* argv);

}  // namespace PlomHost
