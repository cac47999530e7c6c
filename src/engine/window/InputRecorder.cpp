/*
 * Streams pointer events to a text file as they are delivered, through one shared state that Start
 * fills and Stop or Reset empties. The hooks made by Attach look that state up on each call, so a
 * player can be attached before or after Start and nothing is written while no file is open. The
 * event listener appends lines, the frame hook flushes them and keeps the frame number, and Stop
 * turns that number into the end line.
 */
#include "engine/window/InputRecorder.h"

#include <fstream>
#include <memory>

#include "engine/base/Log.h"
#include "engine/scene/Player.h"
#include "engine/window/InputFeed.h"
#include "engine/window/InputRecording.h"

namespace Engine {
namespace {

struct RecorderState {
    std::unique_ptr<std::ofstream> file;
    std::string path;
    int lastFrame = 0;
    bool dirty = false;
};

RecorderState& State() {
    static RecorderState state;
    return state;
}

}  // namespace

bool InputRecorder::Start(const std::string& path, int width, int height, int frameRate) {
    Stop();
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file) {
        Log::Error("InputRecorder: cannot write \"" + path + "\"");
        return false;
    }
    *file << "# plomhost recorded input: FRAME KIND ID PHASE X Y\n"
          << InputRecording::FormatHeader(width, height, frameRate);
    file->flush();
    State().file = std::move(file);
    State().path = path;
    // The frame hook keeps counting while no file is open, so a number from before this recording
    // must not end up in its end line.
    State().lastFrame = 0;
    return true;
}

ScopedConnection InputRecorder::Attach(Player& player) {
    Player* owner = &player;
    return {InputFeed::OnDelivered([owner](const PointerEvent& event) {
                RecorderState& state = State();
                if (state.file) {
                    *state.file << InputRecording::FormatEntry({owner->framesRun() + 1, event});
                    state.dirty = true;
                }
            }),
            // Once a frame, so a crash loses at most the frame it happened in.
            player.AddHook(FramePhase::DeferredDestroy, [owner] {
                RecorderState& state = State();
                state.lastFrame = owner->framesRun() + 1;
                if (state.file && state.dirty) {
                    state.file->flush();
                    state.dirty = false;
                }
            })};
}

void InputRecorder::Stop() {
    RecorderState& state = State();
    if (!state.file) {
        return;
    }
    // Zero means no frame has finished since Start; Parse takes no frame below 1, so the end line
    // is left out.
    if (state.lastFrame > 0) {
        *state.file << InputRecording::FormatEnd(state.lastFrame);
    }
    // Flushed before the check, so a failure in writing the last buffered lines is reported too.
    state.file->flush();
    if (!*state.file) {
        Log::Error("InputRecorder: writing \"" + state.path + "\" failed");
    }
    state = RecorderState{};
}

bool InputRecorder::recording() {
    return State().file != nullptr;
}

void InputRecorder::Reset() {
    State() = RecorderState{};
}

}  // namespace Engine
