/*
 * Plays one loaded recording by walking a cursor through its entries, which must be in frame
 * order. The hook from Attach runs at the start of a frame and delivers the entries of that frame
 * through InputFeed. Load puts the cursor back to the start and can be called before or after
 * Attach, since the hook looks the recording up each time.
 */
#include "engine/window/InputReplay.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/scene/Player.h"
#include "engine/window/InputFeed.h"

namespace Engine {
namespace {

struct ReplayState {
    std::optional<InputRecording> recording;
    std::size_t next = 0;
};

ReplayState& State() {
    static ReplayState state;
    return state;
}

}  // namespace

void InputReplay::Load(InputRecording recording) {
    State().recording = std::move(recording);
    State().next = 0;
}

bool InputReplay::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Log::Error("InputReplay: cannot read \"" + path + "\"");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Parsed into a local first, so a bad file leaves the recording already loaded, and its
    // cursor, as they were.
    InputRecording recording;
    std::string error;
    if (!InputRecording::Parse(text.str(), recording, error)) {
        Log::Error("InputReplay: \"" + path + "\" " + error);
        return false;
    }
    Load(std::move(recording));
    return true;
}

// The pointer leads into the shared state: a later Load changes what it shows and Reset ends its
// validity.
const InputRecording* InputReplay::loaded() {
    return State().recording ? &*State().recording : nullptr;
}

ScopedConnection InputReplay::Attach(Player& player) {
    Player* owner = &player;
    return {player.AddHook(FramePhase::AdvanceTime, [owner] {
        ReplayState& state = State();
        if (!state.recording) {
            return;
        }
        // During the first frame framesRun() is still 0, which makes this 1, the number recordings
        // start from.
        const int frame = owner->framesRun() + 1;
        const auto& entries = state.recording->entries;
        // Entries of frames already gone (a replay attached late) are skipped, not bunched up.
        while (state.next < entries.size() && entries[state.next].frame < frame) {
            ++state.next;
        }
        while (state.next < entries.size() && entries[state.next].frame == frame) {
            InputFeed::Deliver(entries[state.next++].event);
        }
    })};
}

void InputReplay::Reset() {
    State() = ReplayState{};
}

}  // namespace Engine
