/*
 * Keeps the screen's size, density and orientation in one process-wide record that the static
 * accessors read and write.
 */
#include "engine/scene/Screen.h"

#include <string>

#include "engine/base/Log.h"

namespace Engine {
namespace {

struct ScreenState {
    // A phone held upright, the game's design size.
    int width = 720;
    int height = 1280;
    float dpi = 320.0f;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
};

ScreenState& State() {
    // Built on first use, so it is ready even for calls made during static initialisation.
    static ScreenState state;
    return state;
}

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
float Screen::dpi() { return State().dpi; }
ScreenOrientation Screen::orientation() { return State().orientation; }

void Screen::SetResolution(int width, int height) {
    // Both sides are checked before either is stored: 0x1280 is logged and the old size stays
    // whole.
    if (width < 1 || height < 1) {
        Log::Error("Screen::SetResolution: bad size " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    State().width = width;
    State().height = height;
}

void Screen::SetDpi(float dpi) { State().dpi = dpi; }
void Screen::SetOrientation(ScreenOrientation orientation) { State().orientation = orientation; }
// A fresh record brings back the defaults declared in ScreenState.
void Screen::Reset() { State() = ScreenState{}; }

}  // namespace Engine
