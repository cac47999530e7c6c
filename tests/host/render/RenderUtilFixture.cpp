#include "RenderUtilFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "host/app/HostAssembly.h"
#include "host/render/MaskTexture.h"

using namespace Engine;

namespace RenderUtilTest {

void RenderUtilFixture::MakeScreen(int designWidth, int designHeight, int width, int height) {
    screenWidth = width;
    screenHeight = height;
    Screen::SetResolution(width, height);
    player = std::make_unique<Player>();
    frame = GameCore::AttachHostFrame(*player);
    player->SetRenderEveryFrame(true);

    GameObject* rootObject = GameObject::Create("UI Root");
    rootObject->tag = "UIRoot";
    root = rootObject->AddComponent<UIRoot>();
    root->manualWidth = designWidth;
    root->manualHeight = designHeight;
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetParent(rootObject->transform(), false);
    cameraObject->transform()->SetLocalPosition({0, 0, -500});
    camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = 1.0f;
    camera->backgroundColor = Color::black();
    camera->cullingMask = ~(1 << MaskTexture::maskLayer);
    cameraObject->AddComponent<UICamera>();
    GameObject* panelObject = GameObject::Create("Panel");
    panelObject->transform()->SetParent(rootObject->transform(), false);
    panel = panelObject->AddComponent<UIPanel>();

    GameObject* backdropObject = GameObject::Create("Backdrop");
    backdropObject->transform()->SetParent(panelObject->transform(), false);
    backdrop = backdropObject->AddComponent<UITexture>();
    backdrop->SetMainTexture(Solid(4, 4, {255, 0, 0, 255}));
    backdrop->SetWidth(designWidth);
    backdrop->SetHeight(designHeight);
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
    widget->SetColor({1, 1, 1, opacity});
    layer->AddComponent<BoxCollider>();
    mask->uiTexture = Handle<UITexture>(widget);

    maskObject->SetActive(true);
    return mask;
}

std::shared_ptr<Texture2D> RenderUtilFixture::Solid(int width, int height, Color32 color) {
    auto texture = MakeObject<Texture2D>(width, height, "solid");
    texture->filterMode = FilterMode::Point;
    std::vector<Color32> pixels(static_cast<std::size_t>(width * height), color);
    (void)texture->SetPixels32(pixels);
    return texture;
}

Color32 RenderUtilFixture::Pixel(int x, int y) const {
    const RenderTexture& screen = RenderPipeline::screen();
    return screen.data()[y * screen.width() + x];
}

void RenderUtilFixture::WriteScreen(const std::string& name) {
    (void)RenderPipeline::WriteScreenshot("renderutils-" + name + ".png");
}

}  // namespace RenderUtilTest
