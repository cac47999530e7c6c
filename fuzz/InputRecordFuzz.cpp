// Recorded input sessions: refused with a message or read, and what is read writes back to the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/window/InputRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Engine::InputRecording recording;
    std::string error;
    if (!Engine::InputRecording::Parse(text, recording, error)) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    Engine::InputRecording again;
    if (!Engine::InputRecording::Parse(recording.ToText(), again, error) ||
        again.entries != recording.entries || again.width != recording.width ||
        again.height != recording.height || again.frameRate != recording.frameRate ||
        again.lastFrame != recording.lastFrame) {
        __builtin_trap();
    }
    return 0;
}
