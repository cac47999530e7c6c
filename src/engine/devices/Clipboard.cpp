/*
 * Clipboard text is kept in the process and also offered to the desktop when a backend is
 * installed; reads ask the backend first and fall back to the kept text.
 */
#include "engine/devices/Clipboard.h"

#include "engine/base/Log.h"

namespace Engine {
namespace {

struct ClipboardState {
    Clipboard::Backend backend;
    std::string text;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

}  // namespace

void Clipboard::SetText(const std::string& text) {
    ClipboardState& state = State();
    state.text = text;
    if (state.backend.set && !state.backend.set(text)) {
        Log::Warning("Clipboard: the desktop refused the text; it stays with this process");
    }
}

std::string Clipboard::GetText() {
    ClipboardState& state = State();
    // Separate from the kept text, so a getter that fails halfway leaves the fallback intact.
    std::string text;
    if (state.backend.get && state.backend.get(text)) {
        return text;
    }
    return state.text;
}

void Clipboard::SetBackend(Backend backend) { State().backend = std::move(backend); }

void Clipboard::Reset() { State() = ClipboardState{}; }

}  // namespace Engine
