#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Delegate.h"
#include "engine/base/Log.h"
#include "engine/scene/Player.h"
#include "engine/widgets/UICamera.h"

namespace Engine {
class Camera;
class GameObject;
class Texture2D;
class UIAtlas;
class UIPanel;
class UIRoot;
class UISprite;
class UITexture;
class UIWidget;
}  // namespace Engine

namespace WidgetTest {

// A screen of `width` x `height` pixels with a UI root at that design size (one UI pixel is one
// screen pixel, origin in the middle), a UI camera and one panel, run by a headless player joined
// to the frame the way the product is: UI input, panel refills, tweens and rendering.
class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void MakeScreen(int width, int height);
    void Frame(int count = 1);

    // A 16x16 page: "red" 0..7 x 0..7, "green" 8..15 x 0..7, "frame" the lower half (16x8): a
    // 2-pixel blue border around white, with a border of 2 for slicing.
    static std::shared_ptr<Engine::UIAtlas> TestAtlas();
    static std::shared_ptr<Engine::Texture2D> SolidTexture(int width, int height, Engine::Color32 color);

    Engine::UISprite* AddSprite(const std::string& name, const std::string& spriteName, int x, int y, int width,
                                int height, int depth, Engine::GameObject* parent = nullptr);
    Engine::UITexture* AddTexture(const std::string& name, std::shared_ptr<Engine::Texture2D> texture, int x, int y,
                                  int width, int height, int depth, Engine::GameObject* parent = nullptr);
    // A collider the size of the widget that follows it.
    static void AddCollider(Engine::UIWidget* widget);

    // Screen pixel (bottom-left origin).
    Engine::Color32 Pixel(int x, int y) const;
    // Screen point of a UI point (UI origin in the middle of the screen).
    Engine::Vector2 ScreenPoint(float x, float y) const;
    void Touch(int finger, Engine::UICamera::TouchPhase phase, float uiX, float uiY);

    // Compares the screen with tests/engine/widgets/golden/NAME.png: every channel of every pixel
    // within `tolerance`. PLOM_UPDATE_GOLDEN=1 writes the file instead; the screen is also written
    // to the build tree (widgets-NAME.png) to look at.
    void ExpectGolden(const std::string& name, int tolerance = 2);

    int screenWidth = 64;
    int screenHeight = 64;
    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection frame;
    Engine::GameObject* rootObject = nullptr;
    Engine::UIRoot* root = nullptr;
    Engine::Camera* camera = nullptr;
    Engine::UICamera* uiCamera = nullptr;
    Engine::UIPanel* panel = nullptr;
    std::shared_ptr<Engine::UIAtlas> atlas;
    Engine::LogCapture log;
};

}  // namespace WidgetTest
