#pragma once

namespace Engine {

// One raw event of a pointing device as the desktop sees it, before the engine makes touches of
// it: the window, a recording and tests all speak this. Positions are whole pixels of the screen
// the game started with, origin top left, as the native library's touch queue carries them.
struct PointerEvent {
    enum class Kind { Touch, Mouse, Wheel };
    enum class Phase { Down, Move, Up, Cancel };

    Kind kind = Kind::Touch;
    // Touch: the finger. Mouse: the button (0 left, 1 right, 2 middle; ignored for Move).
    // Wheel: steps turned, positive away from the user.
    int id = 0;
    Phase phase = Phase::Down;
    int x = 0;
    int y = 0;

    bool operator==(const PointerEvent&) const = default;
};

}  // namespace Engine
