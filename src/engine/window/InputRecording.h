#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/window/PointerEvent.h"

namespace Engine {

// A recorded session of pointer events, each with the frame whose input step saw it; the text
// form is docs/recorded-input.md's. Frames count from 1, the first frame the player runs.
struct InputRecording {
    static constexpr int formatVersion = 1;

    struct Entry {
        int frame = 1;
        PointerEvent event;
        bool operator==(const Entry&) const = default;
    };

    // The screen the session started with, and its frame rate.
    int width = 720;
    int height = 1280;
    int frameRate = 60;
    std::vector<Entry> entries;
    // The last frame of the session (0: not recorded; the last event's frame then ends it).
    int lastFrame = 0;

    // Frames a replay runs: to the recorded end, and at least to the last event.
    int FrameCount() const;

    static std::string FormatHeader(int width, int height, int frameRate);
    static std::string FormatEntry(const Entry& entry);
    static std::string FormatEnd(int frame);
    std::string ToText() const;

    // False with a message naming the line for anything but a well-formed recording: unknown
    // words, numbers out of range or followed by other characters, frames going backwards,
    // positions off the recorded screen, lines after the end.
    [[nodiscard]] static bool Parse(std::string_view text, InputRecording& out, std::string& error);
};

}  // namespace Engine
