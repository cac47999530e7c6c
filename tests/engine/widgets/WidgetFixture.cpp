/*
 * Builds a small UI screen for widget tests and runs it through real player frames. MakeScreen
 * clears the engine's shared state, attaches the toolkit, tweens and renderer to a new player, and
 * takes the root, cameras and panel from a test screen. Tests then add widgets, queue touches,
 * call Frame and read pixels or compare a golden image. Positions given to the helpers have their
 * origin at the middle of the screen, while pixels count from a corner.
 */
#include "engine/widgets/WidgetFixture.h"

#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIToolkit.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "support/render/TestScreen.h"

using namespace Engine;

namespace WidgetTest {

// At 64x64 the UI origin falls on pixel (32, 32), which is why tests write pixels as 32 plus an
// offset.
void WidgetFixture::SetUp() {
    MakeScreen(64, 64);
}

// May be called again within a test to change the size: the teardown comes first, so widgets and
// pointers from the earlier screen must not be used afterwards. The call is virtual and reaches a
// derived fixture's TearDown too.
void WidgetFixture::MakeScreen(int width, int height) {
    TearDown();
    screenWidth = width;
    screenHeight = height;
    Screen::SetResolution(width, height);
    player = std::make_unique<Player>();
    // The engine's part of the product's frame, as the host assembly wires it.
    frame = {};
    frame.Add(UIToolkit::Attach(*player));
    frame.Add(TweenManager::Attach(*player));
    frame.Add(RenderPipeline::Attach(*player));
    player->SetRenderEveryFrame(true);

    const PlomTest::TestScreen screen = PlomTest::TestScreen::Make(width, height);
    rootObject = screen.rootObject;
    root = screen.root;
    camera = screen.camera;
    uiCamera = screen.uiCamera;
    panel = screen.panel;
    atlas = TestAtlas();
}

// What the Attach calls returned is released while the player they were given still exists. The
// rest is static state that would otherwise leak into the next test. It also runs before the first
// screen is made, when there is no player yet.
void WidgetFixture::TearDown() {
    frame = {};
    player.reset();
    UICamera::Reset();
    Input::Reset();
    Scene::Reset();
    // Comes after the scene reset, so that objects the reset leaves waiting for destruction are
    // gone before the later resets.
    Object::FlushDestroyed();
    TweenManager::Instance().Reset();
    RenderPipeline::Reset();
    Time::Reset();
    Screen::Reset();
}

void WidgetFixture::Frame(int count) {
    for (int i = 0; i < count; ++i) {
        player->Frame();
    }
}

// The page is painted with rows counted from the bottom, but the document counts y from the top.
// "frame" at y 8 with height 8 is therefore page rows 0 to 7.
std::shared_ptr<UIAtlas> WidgetFixture::TestAtlas() {
    auto page = MakeObject<Texture2D>(16, 16, "page");
    // Point filtering keeps neighbouring colours from blending, so tests can compare exact values.
    page->filterMode = FilterMode::Point;
    // Rows from the bottom: the top half of the image (y 0..7 from the top) holds red and green.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            Color32 c{0, 0, 0, 0};
            if (y >= 8) {
                c = x < 8 ? Color32{255, 0, 0, 255} : Color32{0, 255, 0, 255};
            } else {
                // A ring two pixels wide around the 16x8 frame, matching its border of 2 on each
                // side; the white middle is 12x4.
                const bool edge = x < 2 || x >= 14 || y < 2 || y >= 6;
                c = edge ? Color32{0, 0, 255, 255} : Color32{255, 255, 255, 255};
            }
            (void)page->SetPixel(x, y, c);
        }
    }
    const char* json = R"({"format": "plom-atlas", "version": 1, "page": "page.png", "width": 16, "height": 16,
        "sprites": [
          {"name": "red", "x": 0, "y": 0, "width": 8, "height": 8},
          {"name": "green", "x": 8, "y": 0, "width": 8, "height": 8},
          {"name": "frame", "x": 0, "y": 8, "width": 16, "height": 8, "border": [2, 2, 2, 2]}
        ]})";
    return UIAtlas::FromJson(json, page, "test atlas");
}

std::shared_ptr<Texture2D> WidgetFixture::SolidTexture(int width, int height, Color32 color) {
    return PlomTest::SolidTexture(width, height, color);
}

// A null parent puts the sprite directly under the panel. The position is local to the parent, in
// UI units.
UISprite* WidgetFixture::AddSprite(const std::string& name, const std::string& spriteName, int x, int y, int width,
                                   int height, int depth, GameObject* parent) {
    GameObject* object = GameObject::Create(name);
    object->transform()->SetParent(parent != nullptr ? parent->transform() : panel->transform(), false);
    object->transform()->SetLocalPosition({static_cast<float>(x), static_cast<float>(y), 0});
    auto* sprite = object->AddComponent<UISprite>();
    sprite->SetAtlas(atlas);
    sprite->SetSpriteName(spriteName);
    sprite->SetDimensions(width, height);
    sprite->SetDepth(depth);
    return sprite;
}

UITexture* WidgetFixture::AddTexture(const std::string& name, std::shared_ptr<Texture2D> texture, int x, int y,
                                     int width, int height, int depth, GameObject* parent) {
    GameObject* object = GameObject::Create(name);
    object->transform()->SetParent(parent != nullptr ? parent->transform() : panel->transform(), false);
    object->transform()->SetLocalPosition({static_cast<float>(x), static_cast<float>(y), 0});
    auto* widget = object->AddComponent<UITexture>();
    widget->SetMainTexture(std::move(texture));
    widget->SetDimensions(width, height);
    widget->SetDepth(depth);
    return widget;
}

// The collider is added before ResizeCollider, so there is one to fit to the widget's current
// size.
void WidgetFixture::AddCollider(UIWidget* widget) {
    widget->gameObject()->AddComponent<BoxCollider>();
    widget->autoResizeBoxCollider = true;
    widget->ResizeCollider();
}

Color32 WidgetFixture::Pixel(int x, int y) const {
    return PlomTest::ScreenPixel(x, y);
}

// Moves the origin from the middle to the corner: on a 64x64 screen (12, -12) becomes (44, 20).
Vector2 WidgetFixture::ScreenPoint(float x, float y) const {
    return {x + static_cast<float>(screenWidth) * 0.5f, y + static_cast<float>(screenHeight) * 0.5f};
}

// The touch is queued, so a test calls Frame after it to see the effect.
void WidgetFixture::Touch(int finger, UICamera::TouchPhase phase, float uiX, float uiY) {
    UICamera::QueueTouch(finger, phase, ScreenPoint(uiX, uiY));
}

// Compares what is on the screen now, so run a Frame after the last change.
void WidgetFixture::ExpectGolden(const std::string& name, int tolerance) {
    PlomTest::ExpectScreenGolden("tests/engine/widgets/golden", "widgets", name, tolerance);
}

}  // namespace WidgetTest
