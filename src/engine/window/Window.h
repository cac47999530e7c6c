#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Delegate.h"

namespace Engine {

class Player;
class RenderTexture;

// The desktop window: shows the CPU-rendered screen each frame, scaled to fit with bars around
// it, and turns the mouse, touch devices and keys into the game's input through InputFeed. The
// screen keeps the size the game started with; resizing the window only rescales the picture.
// One window per process. Main thread only.
class Window {
public:
    struct Settings {
        // The game's screen in pixels.
        int width = 720;
        int height = 1280;
        // Shown in the title with the frame rate.
        std::string package;
        // SDL's own CPU renderer, loading no GPU driver (tests under the leak checker, whose
        // drivers keep state for the life of the process).
        bool software = false;
    };

    // Opens the window (the screen scaled down to fit the desktop); false with an error line
    // when there is no display or SDL fails.
    static bool Open(const Settings& settings);
    static void Close();
    static bool isOpen();

    // While a window is open: its events at the start of each frame, before the input step, and
    // the screen presented after rendering; the player renders every frame.
    static ScopedConnection Attach(Player& player);

    // The frame's work, also callable alone (tests and benchmarks).
    static void PollEvents();
    static void Present(const RenderTexture& screen);
    // The screen's pixels into the window's texture, the part of Present that is the window's own
    // work (the rest is the desktop's compositing); false when the sizes differ or none is open.
    static bool Upload(const RenderTexture& screen);

    // Escape (the phone's back key; the host has no message for it, so it quits) and F5 (restart).
    static void SetOnRestart(std::function<void()> restart);

    // Window pixels to screen pixels (origin top left); false outside the picture.
    static bool ToScreen(int windowX, int windowY, int& screenX, int& screenY);
    // The window's size in its own coordinates.
    static void GetSize(int& width, int& height);
    // The SDL window id, for tests that push events at it.
    static unsigned id();
    // SDL's name for the renderer in use ("opengl", "software" …), for benchmarks.
    static std::string rendererName();

    static void Reset() { Close(); }
};

}  // namespace Engine
