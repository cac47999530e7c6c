#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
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

struct SoftBlendCase {
    const char* name;
    BlendState blend;
    // The picture's one pixel (a widget's own alpha cannot be 0: it would not be drawn).
    Color32 pixel;
    // The expected target colour over grey 0.5 at falloff f (0..1).
    std::function<Color(float f)> expected;
};

class SoftClipBlend : public WidgetFixture, public ::testing::WithParamInterface<SoftBlendCase> {};

// A soft edge fades a widget whatever its material's blending: the edge keeps the blending, and
// sources the blending does not weigh by alpha fade in every channel. The falloff is read off a
// plain white widget in the same band.
TEST_P(SoftClipBlend, EdgesKeepTheBlending) {
    const SoftBlendCase& c = GetParam();
    AddTexture("Grey", SolidTexture(2, 2, {128, 128, 128, 255}), 0, 0, 64, 64, 0);
    GameObject* softObject = GameObject::Create("Soft");
    softObject->transform()->SetParent(rootObject->transform(), false);
    auto* soft = softObject->AddComponent<UIPanel>();
    soft->SetDepth(1);
    soft->SetClipping(UIClipping::SoftClip);
    soft->SetBaseClipRegion({0, 0, 40, 64});
    soft->SetClipSoftness({16, 0});
    AddTexture("Reference", SolidTexture(2, 2, {255, 255, 255, 255}), 0, 16, 64, 32, 0, softObject);
    ShaderDefinition definition;
    definition.name = std::string("Test/Soft ") + c.name;
    definition.properties = {{"_MainTex", ShaderPropertyType::Texture}, {"_Color", ShaderPropertyType::Color}};
    ShaderPass pass;
    pass.blend = c.blend;
    definition.passes.push_back(pass);
    auto material = MakeObject<Material>(Shader::Register(std::move(definition)));
    UITexture* tested = AddTexture("Tested", SolidTexture(2, 2, c.pixel), 0, -16, 64, 32, 0, softObject);
    tested->SetMaterial(material);
    Frame();
    int inBand = 0;
    for (int x = 12; x < 32; ++x) {
        const float f = (static_cast<float>(Pixel(x, 48).r) - 128.0f) / 127.0f;
        if (f > 0.05f && f < 0.95f) {
            ++inBand;
        }
        const Color want = c.expected(std::clamp(f, 0.0f, 1.0f));
        const Color32 got = Pixel(x, 16);
        EXPECT_NEAR(got.r, want.r * 255, 3) << "column " << x << " at falloff " << f;
        EXPECT_NEAR(got.g, want.g * 255, 3) << "column " << x << " at falloff " << f;
        EXPECT_NEAR(got.b, want.b * 255, 3) << "column " << x << " at falloff " << f;
    }
    EXPECT_GT(inBand, 8);
}

constexpr float grey = 128.0f / 255.0f;

INSTANTIATE_TEST_SUITE_P(
    Blends, SoftClipBlend,
    ::testing::Values(
        SoftBlendCase{"straight", BlendState::Alpha(), {255, 0, 0, 255},
                      [](float f) { return Color{grey + (1 - grey) * f, grey * (1 - f), grey * (1 - f), 1}; }},
        SoftBlendCase{"premultiplied", BlendState::Premultiplied(), {128, 0, 0, 128},
                      [](float f) {
                          const float a = 128.0f / 255.0f;
                          return Color{a * f + grey * (1 - a * f), grey * (1 - a * f), grey * (1 - a * f), 1};
                      }},
        SoftBlendCase{"additive", BlendState::Additive(), {102, 0, 0, 255},
                      [](float f) { return Color{grey + 0.4f * f, grey, grey, 1}; }},
        SoftBlendCase{"additive_premultiplied",
                      BlendState{BlendFactor::One, BlendFactor::One, BlendFactor::Zero, BlendFactor::One},
                      {102, 0, 0, 0}, [](float f) { return Color{grey + 0.4f * f, grey, grey, 1}; }},
        // Ignoring the target, an opaque material fades over it as straight alpha would.
        SoftBlendCase{"opaque", BlendState::Opaque(), {0, 0, 255, 255},
                      [](float f) { return Color{grey * (1 - f), grey * (1 - f), grey + (1 - grey) * f, 1}; }}),
    [](const ::testing::TestParamInfo<SoftBlendCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace WidgetTest
