/*
 * Reads the command line into one options struct and derives the player's settings from it. CLI11
 * fills fields and a few locals, checks single values and refuses flags that exclude each other;
 * the code after the parse settles what depends on more than one flag, such as the screenshot
 * frame. A parse that ends early comes back as an exit code without options, so a caller tests for
 * options first.
 */
#include "HostOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace PlomHost {

// With --frames 300 the mode is headless; adding --realtime keeps the bound of 300 but follows the
// clock. A replay overrides some of these values later, in RunPackage.
Engine::PlayerSettings HostOptions::ToPlayerSettings() const {
    Engine::PlayerSettings settings;
    // Only a bounded run is deterministic; an unbounded one follows the wall clock rather than spin a core.
    settings.mode = realtime || frames == 0 ? Engine::PlayerMode::Realtime : Engine::PlayerMode::Headless;
    settings.frameRate = fps;
    settings.maxFrames = frames;
    return settings;
}

namespace {

// "WxH" with both sides 1..16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first lower-case "x"; a second one lands in the height part and is refused
    // there.
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) {
        return false;
    }
    // from_chars stops at the first character that is no digit, so the end test is what refuses
    // "1280px". An empty part or a number too large for int fails through the error code.
    auto number = [](std::string_view part, int& out) {
        auto [end, code] = std::from_chars(part.data(), part.data() + part.size(), out);
        return code == std::errc() && end == part.data() + part.size() && out >= 1 && out <= 16384;
    };
    const std::string_view all(text);
    // The width is written before the height is read: "640x" leaves 640 in width and still returns
    // false, so the outputs count only after true.
    return number(all.substr(0, cross), width) && number(all.substr(cross + 1), height);
}

}  // namespace

ParseResult ParseHostOptions(int argc, const char* const* argv) {
    HostOptions options;
    bool dev = false;
    bool release = false;
    CLI::App app{"plomhost: runs a game package (folder or zip) headless, or the demo package without one"};
    app.name("plomhost");
    app.add_option("PACKAGE", options.package, "Package folder or zip archive (default: the demo package)");
    app.add_option("--data-dir", options.dataDir, "Writable folder of the game (downloads, data, logs)");
    app.add_option("--frames", options.frames,
                   "Frames to run before exiting with 0 (0: until the game quits)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fps", options.fps, "Frame rate of the player")->check(CLI::PositiveNumber);
    app.add_flag("--realtime", options.realtime,
                 "Follow the wall clock and sleep to the frame rate "
                 "(default with --frames: headless, deterministic time; without: real time)");
    CLI::Option* devFlag = app.add_flag("--dev", dev, "Development build: a script error freezes the game");
    CLI::Option* releaseFlag =
        app.add_flag("--release", release, "Release build: a script error reports a crash and exits with -1");
    // Giving both is a parse error, so at most one of the two locals is true afterwards.
    devFlag->excludes(releaseFlag);
    app.add_option("--key", options.key, "Package key, 32 hex digits (default: the PLOM_AES_KEY setting)");
    app.add_option("--screenshot", options.screenshot, "Write the screen of one frame to this PNG file");
    app.add_option("--camera-images", options.cameraImages, "Image files the web camera shows in turn")
        ->check(CLI::ExistingFile);
    app.add_option("--screenshot-frame", options.screenshotFrame,
                   "Frame whose screen --screenshot writes (default: the last frame, or 1)")
        ->check(CLI::PositiveNumber);
    std::string size;
    CLI::Option* windowFlag = app.add_flag("--window", options.window, "Show the game in a desktop window");
    app.add_option("--size", size,
                   "Screen size WxH the game starts with (default 720x1280; phones: 720x1280, 1080x1920, "
                   "1080x2400); the window is scaled to fit the desktop")
        ->check([](const std::string& text) {
            int width = 0;
            int height = 0;
            return ParseSize(text, width, height) ? std::string() : std::string("expected WxH, e.g. 1080x1920");
        });
    CLI::Option* recordOption =
        app.add_option("--record", options.record, "Write every pointer event with its frame to this file");
    CLI::Option* replayOption = app.add_option(
        "--replay", options.replay, "Feed a recorded session back headless, frame by frame (see docs/recorded-input.md)");
    recordOption->excludes(replayOption);
    replayOption->excludes(windowFlag);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 throws for --help as well as for bad input; exit() prints the fitting text and
        // gives the process's code.
        return {std::nullopt, app.exit(error)};
    }
    if (!size.empty()) {
        // The option's check has already accepted this text, so the result needs no test. Without
        // --size the struct's 720x1280 stays.
        ParseSize(size, options.width, options.height);
    }
    // A replay's own length decides its default (main reads it).
    if (options.screenshotFrame == 0 && options.replay.empty()) {
        options.screenshotFrame = options.frames > 0 ? options.frames : 1;
    }
    // With neither flag the field stays nullopt; --release alone stores false, which is a
    // different answer.
    if (dev || release) {
        options.development = dev;
    }
    return {options, 0};
}

}  // namespace PlomHost
