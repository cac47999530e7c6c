#pragma once

#include <string>

#include "engine/base/Delegate.h"

namespace Engine {

class Player;
class RenderTexture;

// The frame's rendering: the screen image (sized like Screen), every enabled camera in depth
// order, the player's render hook and screenshots. Main thread only.
class RenderPipeline {
public:
    // Follows Screen::width() x height(); a size change starts it cleared.
    static RenderTexture& screen();
    static void RenderFrame();
    // Renders each frame the player's render step runs.
    static ScopedConnection Attach(Player& player);
    // Renders every camera to the screen image and writes it as a PNG file; false with an error
    // line when the file cannot be written.
    static bool WriteScreenshot(const std::string& path);
    // Writes the screen image of frame `frame` (1 = the first frame run after this call) when the
    // player reaches it; the player is asked to render that frame.
    static void ScheduleScreenshot(Player& player, std::string path, int frame);
    static bool WritePng(const RenderTexture& texture, const std::string& path);
    static void Reset();
};

}  // namespace Engine
