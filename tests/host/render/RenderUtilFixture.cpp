/*
 * Sets up a small UI scene for pixel tests and steps it frame by frame. MakeScreen comes first: it
 * creates the player and stores the root, camera and panel that Frame, AddMask and the derived
 * tests use. A test then adds its own objects under the panel or root, runs Frame and reads the
 * drawn result through Pixel or saves it with WriteScreen.
 */
#include "RenderUtilFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "host/app/HostAssembly.h"
#include "host/render/MaskTexture.h"
#include "support/render/TestScreen.h"

using namespace Engine;

namespace RenderUtilTest {

// The design size goes to the UI root and the backdrop, while the screen size sets the resolution
// that Pixel's coordinates refer to. The two may differ.
void RenderUtilFixture::MakeScreen(int designWidth, int designHeight, int width, int height) {
    screenWidth = width;
    screenHeight = height;
    Screen::SetResolution(width, height);
    player = std::make_unique<Player>();
    frame = GameCore::AttachHostFrame(*player);
    player->SetRenderEveryFrame(true);

    const PlomTest::TestScreen screen = PlomTest::TestScreen::Make(designWidth, designHeight);
    screen.rootObject->tag = "UIRoot";
    root = screen.root;
    camera = screen.camera;
    // Clears just the mask layer's bit. AddMask gives its own camera that single bit, so neither
    // camera draws the other's layers.
    camera->cullingMask = ~(1 << MaskTexture::maskLayer);
    panel = screen.panel;

    GameObject* backdropObject = GameObject::Create("Backdrop");
    backdropObject->transform()->SetParent(panel->transform(), false);
    backdrop = backdropObject->AddComponent<UITexture>();
    backdrop->SetMainTexture(Solid(4, 4, {255, 0, 0, 255}));
    backdrop->SetWidth(designWidth);
    backdrop->SetHeight(designHeight);
    // Depth 0 keeps the backdrop under the layer that AddMask puts at depth 10.
    backdrop->SetDepth(0);
}

void RenderUtilFixture::Frame(int count) {
    for (int i = 0; i < count; ++i) {
        player->Frame();
    }
}

MaskTexture* RenderUtilFixture::AddMask(int downsampling, float opacity) {
    // Built inactive so the fields are in place when it wakes, as a prefab's are.
    GameObject* maskObject = GameObject::Create("Mask");
    maskObject->SetActive(false);
    maskObject->transform()->SetParent(panel->transform(), false);
    auto* mask = maskObject->AddComponent<MaskTexture>();
    mask->SetDownsampling(downsampling);

    GameObject* cameraObject = GameObject::Create("MaskCamera");
    cameraObject->transform()->SetParent(maskObject->transform(), false);
    auto* maskCamera = cameraObject->AddComponent<Camera>();
    maskCamera->cullingMask = 1 << MaskTexture::maskLayer;
    maskCamera->backgroundColor = Color::black();
    maskCamera->nearClipPlane = -10.0f;
    maskCamera->farClipPlane = 10.0f;
    const float activeHeight = static_cast<float>(root->activeHeight());
    // For an active height of 80 this is 84 / 80 = 1.05, slightly more than a size of 1, so the
    // view gets a small margin. The cast above keeps the division in floating point; whole numbers
    // would round it down to 1.
    maskCamera->orthographicSize = (activeHeight + 4.0f) / activeHeight;
    // Drawn on demand by the mask, never by the frame.
    maskCamera->SetEnabled(false);
    mask->renderCamera = Handle<Camera>(maskCamera);

    mask->holeMaterial = MakeObject<Material>(MaskTexture::HoleShader());
    mask->spriteHoleMaterial = MakeObject<Material>(MaskTexture::SpriteHoleShader());

    GameObject* container = GameObject::Create("Container");
    container->transform()->SetParent(maskObject->transform(), false);
    mask->containerTransform = Handle<Transform>(container->transform());

    GameObject* layer = GameObject::Create("Layer");
    layer->transform()->SetParent(maskObject->transform(), false);
    auto* widget = layer->AddComponent<UITexture>();
    widget->SetDepth(10);
    // White leaves the texture's colours as they are; only the alpha dims.
    widget->SetColor({1, 1, 1, opacity});
    layer->AddComponent<BoxCollider>();
    mask->uiTexture = Handle<UITexture>(widget);

    maskObject->SetActive(true);
    return mask;
}

std::shared_ptr<Texture2D> RenderUtilFixture::Solid(int width, int height, Color32 color) {
    return PlomTest::SolidTexture(width, height, color);
}

Color32 RenderUtilFixture::Pixel(int x, int y) const {
    return PlomTest::ScreenPixel(x, y);
}

void RenderUtilFixture::WriteScreen(const std::string& name) {
    (void)RenderPipeline::WriteScreenshot("renderutils-" + name + ".png");
}

}  // namespace RenderUtilTest
