#pragma once

#include <memory>
#include <string>

#include "engine/base/Color.h"
#include "engine/base/Delegate.h"
#include "engine/scene/Player.h"
#include "support/process/ResetProcess.h"

namespace Engine {
class Camera;
class GameObject;
class Texture2D;
class UIPanel;
class UIRoot;
class UITexture;
}  // namespace Engine
class MaskTexture;

namespace RenderUtilTest {

// A screen with a UI root of a design size (origin in the middle), a UI camera that does not see
// the mask layer, a panel and a red backdrop, run by a headless player on the host's frame.
class RenderUtilFixture : public PlomTest::ProcessTest {
public:
    static std::shared_ptr<Engine::Texture2D> Solid(int width, int height, Engine::Color32 color);

protected:
    void MakeScreen(int designWidth, int designHeight, int screenWidth, int screenHeight);
    void Frame(int count = 1);

    // A mask as its template builds it: render camera on the mask layer, hole materials, the
    // container and a full-screen layer widget with a collider, dimming to `opacity`.
    MaskTexture* AddMask(int downsampling, float opacity = 0.8f);

    Engine::Color32 Pixel(int x, int y) const;
    // Writes the screen to the build tree (renderutils-NAME.png) to look at.
    static void WriteScreen(const std::string& name);

    int screenWidth = 0;
    int screenHeight = 0;
    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection frame;
    Engine::UIRoot* root = nullptr;
    Engine::Camera* camera = nullptr;
    Engine::UIPanel* panel = nullptr;
    Engine::UITexture* backdrop = nullptr;
};

}  // namespace RenderUtilTest
