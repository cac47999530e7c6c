#include <gtest/gtest.h>

#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/WidgetFixture.h"

using namespace Engine;

namespace WidgetTest {
namespace {

// Golden pictures of small screens; every channel must be within 2 of the stored image (the
// rasteriser's own rounding), so a moved edge, a lost batch or a wrong UV shows.
class WidgetRender : public WidgetFixture {};

TEST_F(WidgetRender, SpritesSlicedAndLayeredByDepth) {
    AddSprite("Back", "red", -16, 8, 24, 24, 0);
    AddSprite("Front", "green", -6, 0, 16, 16, 2);
    UISprite* frame = AddSprite("Frame", "frame", 12, -16, 36, 20, 1);
    frame->SetType(UIBasicSprite::Type::Sliced);
    UITexture* half = AddTexture("Half", SolidTexture(2, 2, {255, 255, 255, 255}), 14, 16, 20, 12, 3);
    half->SetAlpha(0.5f);
    Frame();
    ExpectGolden("sprites");
    // The green sprite's pixels lie over the red one's, the sliced border stays 2 pixels wide.
    EXPECT_EQ(Pixel(32 - 6, 32), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(32 + 12 - 17, 32 - 16), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(32 + 12 - 15, 32 - 16), (Color32{255, 255, 255, 255}));
}

TEST_F(WidgetRender, FilledAndTiledSprites) {
    UISprite* horizontal = AddSprite("Horizontal", "red", -20, 20, 20, 12, 0);
    horizontal->SetType(UIBasicSprite::Type::Filled);
    horizontal->SetFillDirection(UIBasicSprite::FillDirection::Horizontal);
    horizontal->SetFillAmount(0.5f);
    UISprite* vertical = AddSprite("Vertical", "green", 10, 20, 12, 20, 0);
    vertical->SetType(UIBasicSprite::Type::Filled);
    vertical->SetFillDirection(UIBasicSprite::FillDirection::Vertical);
    vertical->SetInvert(true);
    vertical->SetFillAmount(0.25f);
    UISprite* radial = AddSprite("Radial", "frame", -16, -12, 24, 24, 0);
    radial->SetType(UIBasicSprite::Type::Filled);
    radial->SetFillDirection(UIBasicSprite::FillDirection::Radial360);
    radial->SetFillAmount(0.625f);
    auto checker = SolidTexture(4, 4, {255, 255, 0, 255});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if ((x < 2) != (y < 2)) {
                (void)checker->SetPixel(x, y, {0, 0, 255, 255});
            }
        }
    }
    UITexture* tiled = AddTexture("Tiled", checker, 16, -16, 22, 18, 0);
    tiled->SetType(UIBasicSprite::Type::Tiled);
    Frame();
    ExpectGolden("fills");
}

TEST_F(WidgetRender, RectangleAndSoftClipping) {
    panel->SetClipping(UIClipping::HardClip);
    panel->SetBaseClipRegion({-14, 0, 28, 40});
    AddTexture("Clipped", SolidTexture(2, 2, {255, 0, 0, 255}), -14, 0, 50, 50, 0);
    GameObject* softObject = GameObject::Create("Soft");
    softObject->transform()->SetParent(rootObject->transform(), false);
    auto* soft = softObject->AddComponent<UIPanel>();
    soft->SetDepth(1);
    soft->SetClipping(UIClipping::SoftClip);
    soft->SetBaseClipRegion({16, 0, 24, 40});
    soft->SetClipSoftness({8, 8});
    AddTexture("Faded", SolidTexture(2, 2, {0, 255, 0, 255}), 16, 0, 40, 60, 0, softObject);
    Frame();
    ExpectGolden("clipping");
    // Hard edge: the last column inside is red, the first outside black.
    EXPECT_EQ(Pixel(32 - 1, 32), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(32, 32), (Color32{0, 0, 0, 255}));
    // Soft edge: full inside the softness, fading to black at the region's edge.
    EXPECT_EQ(Pixel(32 + 16, 32).g, 255);
    EXPECT_LT(Pixel(32 + 4, 32).g, 40);
    EXPECT_GT(Pixel(32 + 8, 32).g, Pixel(32 + 5, 32).g);
    // Moving the clip offset moves the window, not the content.
    panel->SetClipOffset({10, 0});
    Frame();
    EXPECT_EQ(Pixel(32 + 2, 32).r, 255);
    EXPECT_EQ(Pixel(32 - 29, 32).r, 0);
}

}  // namespace
}  // namespace WidgetTest
