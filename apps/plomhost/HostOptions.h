#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Player.h"

namespace PlomHost {

// Everything the command line can say. New flags join here and in ParseHostOptions only.
struct HostOptions {
    // A package folder or zip; "" runs the demo package built with the project.
    std::string package;
    // The writable folder; "" uses the desktop Java host's default.
    std::string dataDir;
    // 0 runs until the game asks to quit, in real time.
    int frames = 0;
    int fps = 60;
    // A bounded run in real time too.
    bool realtime = false;
    // --dev or --release; nullopt follows the package's "development" setting.
    std::optional<bool> development;
    // The package key as 32 hex digits; "" falls back to the PLOM_AES_KEY setting.
    std::string key;
    // Written as a PNG at screenshotFrame (default: the last frame of a bounded run, else the first).
    std::string screenshot;
    int screenshotFrame = 0;
    // Image files the web camera plays in turn (the desktop has no camera otherwise).
    std::vector<std::string> cameraImages;
    // A desktop window; the screen is `width` x `height` (the game's start-up resolution) either way.
    bool window = false;
    int width = 720;
    int height = 1280;
    // Pointer events written to a file, or read from one and fed back headless.
    std::string record;
    std::string replay;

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
