#pragma once

#include <memory>
#include <string>

#include "engine/base/Color.h"

namespace Engine {
class Camera;
class GameObject;
class RenderTexture;
class Texture2D;
class UICamera;
class UIPanel;
class UIRoot;
}  // namespace Engine

namespace PlomTest {

// A UI root of a design size (origin in the middle of the screen), its camera at z -500 clearing
// to black with a UI camera, and one panel: what the rendering tests draw into.
struct TestScreen {
    static TestScreen Make(int designWidth, int designHeight);

    Engine::GameObject* rootObject = nullptr;
    Engine::UIRoot* root = nullptr;
    Engine::Camera* camera = nullptr;
    Engine::UICamera* uiCamera = nullptr;
    Engine::UIPanel* panel = nullptr;
};

// A pixel of the last rendered screen, origin bottom left.
Engine::Color32 ScreenPixel(int x, int y);

std::shared_ptr<Engine::Texture2D> SolidTexture(int width, int height, Engine::Color32 color);

// Compares a picture with GOLDEN_DIR/NAME.png of the source tree, every channel of every pixel
// within `tolerance`; PLOM_UPDATE_GOLDEN=1 writes that file instead. The picture is also written
// to the working folder as SHOWN_AS to look at.
void ExpectGolden(const Engine::RenderTexture& picture, const std::string& goldenDir, const std::string& shownAs,
                  const std::string& name, int tolerance = 2);

// Compares the last rendered screen with $PLOM_SOURCE_DIR/GOLDEN_DIR/NAME.png, every channel of
// every pixel within `tolerance`; PLOM_UPDATE_GOLDEN=1 writes that file instead. The screen is
// also written to the working folder as PREFIX-NAME.png to look at.
void ExpectScreenGolden(const std::string& goldenDir, const std::string& prefix, const std::string& name,
                        int tolerance = 2);

}  // namespace PlomTest
