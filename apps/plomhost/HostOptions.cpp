#include "HostOptions.h"

#include <CLI/CLI.hpp>

namespace PlomHost {

Engine::PlayerSettings HostOptions::ToPlayerSettings() const {
    Engine::PlayerSettings settings;
    settings.mode = realtime ? Engine::PlayerMode::Realtime : Engine::PlayerMode::Headless;
    settings.frameRate = fps;
    settings.maxFrames = frames;
    return settings;
}

ParseResult ParseHostOptions(int argc, const char* const* argv) {
    HostOptions options;
    CLI::App app{"plomhost: runs the game host's frame loop"};
    app.name("plomhost");
    app.add_option("--frames", options.frames, "Frames to run before exiting with 0 (0: until the game quits)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fps", options.fps, "Frame rate of the player")->check(CLI::PositiveNumber);
    app.add_flag("--realtime", options.realtime, "Follow the wall clock and sleep to the frame rate "
                                                 "(default: headless, deterministic time)");
    app.add_option("--screenshot", options.screenshot, "Write the screen of one frame to this PNG file");
    app.add_option("--screenshot-frame", options.screenshotFrame,
                   "Frame whose screen --screenshot writes (default: the last frame, or 1)")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, app.exit(error)};
    }
    if (options.screenshotFrame == 0) {
        options.screenshotFrame = options.frames > 0 ? options.frames : 1;
    }
    return {options, 0};
}

}  // namespace PlomHost
