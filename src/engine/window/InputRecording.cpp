/*
 * Converts a recording to its line-based text form and back. ToText is built from the same Format
 * functions that a recorder calls one at a time, so a streamed file and a converted one share one
 * layout. Parse goes through the text once, and its checks lean on the lines before: the header
 * must come first because it sets the screen that positions are held to, and a frame is compared
 * with that of the previous entry.
 */
#include "engine/window/InputRecording.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace Engine {
namespace {

constexpr std::string_view Magic = "plom-input";
constexpr int MaxSide = 16384;
constexpr int MaxFrameRate = 1000;
// Keeps frame arithmetic far from overflow.
constexpr int MaxFrame = 1'000'000'000;
// Ids 0 to 31, the same 32 fingers the window can number.
constexpr int MaxFinger = 31;
constexpr int MaxButton = 2;
constexpr int MaxWheelSteps = 1000;

// Both tables follow the order of the enumerators in PointerEvent: FormatEntry uses the enum value
// as an index and Parse casts the found index back, so a new enumerator needs its name at the same
// position.
constexpr std::array<std::string_view, 3> KindNames{"touch", "mouse", "wheel"};
constexpr std::array<std::string_view, 4> PhaseNames{"down", "move", "up", "cancel"};

// Splits at runs of blanks and tabs, so "5  touch" gives two words. The views point into the
// caller's text and are valid no longer than it is.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            ++end;
        }
        // Blanks at the end of a line leave end equal to at, which must not become an empty word:
        // Parse reads the first character of words[0].
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

std::optional<int> Number(std::string_view word, int low, int high) {
    int value = 0;
    const char* last = word.data() + word.size();
    auto [end, code] = std::from_chars(word.data(), last, value);
    // The whole word has to be the number: "12a" stops before the end, and a value too large for
    // int comes back as an error code, so both give nothing, as does a value outside low to high.
    if (code != std::errc() || end != last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

template <std::size_t N>
std::optional<int> Index(const std::array<std::string_view, N>& names, std::string_view word) {
    auto found = std::find(names.begin(), names.end(), word);
    return found == names.end() ? std::nullopt : std::optional<int>(static_cast<int>(found - names.begin()));
}

}  // namespace

int InputRecording::FrameCount() const {
    int last = lastFrame;
    // Relies on entries being in frame order, so the last one is the latest: with no recorded end
    // and a last event in frame 40, the result is 40.
    if (!entries.empty()) {
        last = std::max(last, entries.back().frame);
    }
    return last;
}

std::string InputRecording::FormatHeader(int width, int height, int frameRate) {
    return std::string(Magic) + " " + std::to_string(formatVersion) + " " + std::to_string(width) + " " +
           std::to_string(height) + " " + std::to_string(frameRate) + "\n";
}

std::string InputRecording::FormatEntry(const Entry& entry) {
    const PointerEvent& event = entry.event;
    std::string line = std::to_string(entry.frame);
    line += ' ';
    line += KindNames[static_cast<std::size_t>(event.kind)];
    line += ' ' + std::to_string(event.id) + ' ';
    line += PhaseNames[static_cast<std::size_t>(event.phase)];
    line += ' ' + std::to_string(event.x) + ' ' + std::to_string(event.y) + '\n';
    return line;
}

std::string InputRecording::FormatEnd(int frame) {
    return std::to_string(frame) + " end\n";
}

std::string InputRecording::ToText() const {
    std::string text = FormatHeader(width, height, frameRate);
    for (const Entry& entry : entries) {
        text += FormatEntry(entry);
    }
    // An unrecorded end stays unrecorded after a round trip, as Parse leaves lastFrame at 0 when
    // there is no end line.
    if (lastFrame > 0) {
        text += FormatEnd(lastFrame);
    }
    return text;
}

bool InputRecording::Parse(std::string_view text, InputRecording& out, std::string& error) {
    InputRecording result;
    bool headerSeen = false;
    bool ended = false;
    int lineNumber = 0;
    // Sets the message and returns false, so a failed check can leave with a single return.
    auto fail = [&](std::string_view what) {
        error = "line " + std::to_string(lineNumber) + ": " + std::string(what);
        return false;
    };
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        // Without a newline the count is npos and substr takes the rest, so the last line needs no
        // line end.
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        ++lineNumber;
        // Lets files with CR LF line ends through.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> words = Words(line);
        // Blank lines and # comments are skipped after the line was counted, so messages still
        // name the right line. They are allowed before the header and after the end line.
        if (words.empty() || words[0].front() == '#') {
            continue;
        }
        if (!headerSeen) {
            if (words.size() != 5 || words[0] != Magic) {
                return fail("expected the header \"plom-input VERSION WIDTH HEIGHT FPS\"");
            }
            if (Number(words[1], formatVersion, formatVersion) != formatVersion) {
                return fail("unknown format version \"" + std::string(words[1]) + "\"");
            }
            auto width = Number(words[2], 1, MaxSide);
            auto height = Number(words[3], 1, MaxSide);
            auto rate = Number(words[4], 1, MaxFrameRate);
            if (!width || !height || !rate) {
                return fail("bad screen size or frame rate");
            }
            result.width = *width;
            result.height = *height;
            result.frameRate = *rate;
            headerSeen = true;
            continue;
        }
        if (ended) {
            return fail("nothing may follow the end line");
        }
        auto frame = Number(words[0], 1, MaxFrame);
        if (!frame) {
            return fail("bad frame number \"" + std::string(words[0]) + "\"");
        }
        // Equal frames pass, since one frame can hold several events: 3, 3, 5 is accepted, 5
        // followed by 4 is not. Before the first entry the lower limit is 1. The end line goes
        // through the same check.
        const int previous = result.entries.empty() ? 1 : result.entries.back().frame;
        if (*frame < previous) {
            return fail("frame " + std::to_string(*frame) + " comes after frame " + std::to_string(previous));
        }
        if (words.size() == 2 && words[1] == "end") {
            result.lastFrame = *frame;
            ended = true;
            continue;
        }
        if (words.size() != 6) {
            return fail("expected \"FRAME KIND ID PHASE X Y\" or \"FRAME end\"");
        }
        auto kind = Index(KindNames, words[1]);
        auto phase = Index(PhaseNames, words[3]);
        if (!kind) {
            return fail("unknown kind \"" + std::string(words[1]) + "\"");
        }
        if (!phase) {
            return fail("unknown phase \"" + std::string(words[3]) + "\"");
        }
        Entry entry;
        entry.frame = *frame;
        entry.event.kind = static_cast<PointerEvent::Kind>(*kind);
        entry.event.phase = static_cast<PointerEvent::Phase>(*phase);
        std::optional<int> id;
        // What an id may be depends on the kind; a wheel's is a signed number of steps.
        switch (entry.event.kind) {
            case PointerEvent::Kind::Touch:
                id = Number(words[2], 0, MaxFinger);
                break;
            case PointerEvent::Kind::Mouse:
                id = Number(words[2], 0, MaxButton);
                break;
            case PointerEvent::Kind::Wheel:
                id = Number(words[2], -MaxWheelSteps, MaxWheelSteps);
                break;
        }
        if (!id) {
            return fail("bad id \"" + std::string(words[2]) + "\" for a " + std::string(words[1]) + " event");
        }
        // On a screen 720 wide, x runs from 0 to 719.
        auto x = Number(words[4], 0, result.width - 1);
        auto y = Number(words[5], 0, result.height - 1);
        if (!x || !y) {
            return fail("position off the " + std::to_string(result.width) + "x" +
                        std::to_string(result.height) + " screen");
        }
        entry.event.id = *id;
        entry.event.x = *x;
        entry.event.y = *y;
        result.entries.push_back(entry);
    }
    if (!headerSeen) {
        lineNumber = std::max(lineNumber, 1);
        return fail("expected the header \"plom-input VERSION WIDTH HEIGHT FPS\"");
    }
    // Written at the very end, so a failed parse leaves the caller's recording untouched.
    out = std::move(result);
    return true;
}

}  // namespace Engine
