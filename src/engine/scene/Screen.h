#pragma once

namespace Engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

// Size of the screen (window or off-screen target) in pixels. Settable, so tests and the desktop
// host choose it. Main thread only.
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static ScreenOrientation orientation();
    // Sizes below 1 are refused with an error line.
    static void SetResolution(int width, int height);
    static void SetDpi(float dpi);
    static void SetOrientation(ScreenOrientation orientation);
    static void Reset();
};

}  // namespace Engine
