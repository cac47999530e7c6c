/*
 * Exercises a full-screen tutorial layer that either shows a plain tint (mode 1) or the picture of
 * a second camera drawn into a render texture (modes 2 and 3). The fixture wires up the layer
 * widget, its collider and the mask camera, and keeps pointers to the widget and camera so tests
 * can see what the mask did to them. The tests cover waking, switching modes, texture lifetime,
 * following the main camera, opacity and fades.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderUtilFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UITexture.h"
#include "host/render/TutorialMask.h"

using namespace Engine;

namespace RenderUtilTest {
namespace {

class TutorialMaskTest : public RenderUtilFixture {
protected:
    // The tag marks this camera as the main one, whose size and position the mask camera takes
    // over. Its size of 1 differs from the 7 given to the mask camera below, so a copied size is
    // visible.
    void SetUp() override {
        MakeScreen(80, 80, 80, 80);
        camera->gameObject()->tag = "MainCamera";
        camera->orthographicSize = 1.0f;
    }

    // Builds the mask inactive, fills in its references and size, and wakes it last, so waking
    // sees the authored mode. The widget and maskCamera members are replaced on every call and
    // refer to the newest mask.
    TutorialMask* AddTutorialMask(int authoredMode = 1) {
        GameObject* object = GameObject::Create("Tutorial");
        object->SetActive(false);
        object->transform()->SetParent(panel->transform(), false);
        auto* mask = object->AddComponent<TutorialMask>();
        mask->maskMode = authoredMode;
        GameObject* layer = GameObject::Create("Layer");
        layer->transform()->SetParent(object->transform(), false);
        widget = layer->AddComponent<UITexture>();
        widget->SetDepth(10);
        layer->AddComponent<BoxCollider>();
        mask->maskTexture = Handle<UITexture>(widget);
        GameObject* cameraObject = GameObject::Create("MaskCamera");
        maskCamera = cameraObject->AddComponent<Camera>();
        maskCamera->orthographicSize = 7.0f;
        mask->maskCamera = Handle<Camera>(maskCamera);
        // The size reaches the widget and its collider, and is also the width of the camera
        // texture. At 84 it is slightly larger than the 80-pixel screen.
        mask->SetSize(84, 84);
        object->SetActive(true);
        return mask;
    }

    UITexture* widget = nullptr;
    Camera* maskCamera = nullptr;
};

TEST_F(TutorialMaskTest, WakesAsAPlainTintedLayer) {
    TutorialMask* mask = AddTutorialMask();
    EXPECT_EQ(widget->mainTexture(), Texture2D::whiteTexture());
    EXPECT_FLOAT_EQ(mask->Opacity(), 0.8f);
    EXPECT_FALSE(maskCamera->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(maskCamera->orthographicSize, 1.0f) << "takes the main camera's size";
    EXPECT_TRUE(mask->SwallowTouches());
    EXPECT_EQ(widget->width(), 84);
    EXPECT_EQ(widget->gameObject()->GetComponent<BoxCollider>()->size.x, 84.0f);
    // Red that shines through is 255 x (1 - 0.8) = 51.
    Frame();
    // Black at 0.8 over the red backdrop.
    EXPECT_NEAR(Pixel(40, 40).r, 51, 2);
    // Touches are swallowed by the layer's collider, so turning this off must disable it.
    mask->SetSwallowTouches(false);
    EXPECT_FALSE(widget->gameObject()->GetComponent<BoxCollider>()->enabled);
}

TEST_F(TutorialMaskTest, SwitchingModesLeavesNoTextureBehind) {
    TutorialMask* mask = AddTutorialMask();
    mask->SetMaskMode(1);
    EXPECT_EQ(widget->mainTexture(), Texture2D::whiteTexture()) << "the same mode changes nothing";

    mask->SetMaskMode(2);
    // Holding the pointer keeps the object alive after the mask drops it, so the test can still
    // ask whether its storage was released.
    std::shared_ptr<RenderTexture> first = mask->cameraTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 84);
    EXPECT_EQ(maskCamera->targetTexture, first);
    EXPECT_EQ(widget->mainTexture(), first);
    EXPECT_TRUE(maskCamera->gameObject()->activeSelf());
    // The frame gets the texture created, without which the later check that it is gone would
    // prove nothing.
    Frame();
    EXPECT_TRUE(first->IsCreated());

    mask->SetMaskMode(3);
    EXPECT_FALSE(first->IsCreated()) << "a replaced texture is released";
    EXPECT_NE(mask->cameraTexture(), first);
    std::shared_ptr<RenderTexture> second = mask->cameraTexture();

    mask->SetMaskMode(1);
    // By the end of this frame the camera texture must be released, and the mask camera must be
    // off and point at no target.
    Frame();
    EXPECT_FALSE(second->IsCreated());
    EXPECT_EQ(mask->cameraTexture(), nullptr);
    EXPECT_EQ(maskCamera->targetTexture, nullptr);
    EXPECT_EQ(widget->mainTexture(), Texture2D::whiteTexture());
    EXPECT_FALSE(maskCamera->gameObject()->activeSelf());
}

// Authored in a camera mode, the layer still wakes on the shared white texture: going back to
// mode 1 must not destroy it for everyone else.
TEST_F(TutorialMaskTest, NeverDestroysTheSharedWhiteTexture) {
    // The same pointer is compared at the end, so a destroyed and recreated white texture would be
    // caught too.
    std::shared_ptr<Texture2D> white = Texture2D::whiteTexture();
    TutorialMask* mask = AddTutorialMask(2);
    mask->SetMaskMode(1);
    Frame();
    EXPECT_FALSE(white->IsDestroyed());
    EXPECT_TRUE(white->HasPixels());
    EXPECT_EQ(Texture2D::whiteTexture(), white);
    EXPECT_NEAR(Pixel(40, 40).r, 51, 2);
}

TEST_F(TutorialMaskTest, MaskCameraFollowsTheMainCamera) {
    AddTutorialMask();
    Frame();
    // All three coordinates are off the origin, so an axis that is not copied shows up.
    camera->transform()->SetPosition({3, -2, -5});
    Frame();
    const Vector3 p = maskCamera->transform()->position();
    const Vector3 main = camera->transform()->position();
    EXPECT_FLOAT_EQ(p.x, main.x);
    EXPECT_FLOAT_EQ(p.y, main.y);
    EXPECT_FLOAT_EQ(p.z, main.z);
}

// In mode 1 the opacity is the widget's alpha; in mode 2 it is the alpha of the mask camera's
// background, and writing it leaves the colour channels alone.
TEST_F(TutorialMaskTest, OpacityReadsAndWritesWhatTheModeShows) {
    TutorialMask* mask = AddTutorialMask();
    mask->SetOpacity(0.5f);
    EXPECT_FLOAT_EQ(widget->color().a, 0.5f);
    mask->SetMaskMode(2);
    maskCamera->backgroundColor = {0.2f, 0.4f, 0.6f, 0.3f};
    EXPECT_FLOAT_EQ(mask->Opacity(), 0.3f);
    mask->SetOpacity(0.7f);
    EXPECT_FLOAT_EQ(maskCamera->backgroundColor.a, 0.7f);
    EXPECT_FLOAT_EQ(maskCamera->backgroundColor.b, 0.6f);
    mask->SetMaskMode(3);
    mask->SetOpacity(0.1f);
    EXPECT_FLOAT_EQ(maskCamera->backgroundColor.a, 0.7f) << "other modes ignore writes";
}

// One fade: the mode decides whether the colour is set on and read from the widget or the mask
// camera's background.
struct FadeCase {
    const char* name;
    int mode;
    bool in;
    float seconds;
    // What the mode shows before the fade, and after it has run its course.
    Color before;
    Color after;
};

class TutorialFadeTest : public TutorialMaskTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(TutorialFadeTest, EndsAtTheRightColour) {
    const FadeCase& c = GetParam();
    TutorialMask* mask = AddTutorialMask();
    mask->SetMaskMode(c.mode);
    if (c.mode == 1) {
        widget->SetColor(c.before);
    } else {
        maskCamera->backgroundColor = c.before;
    }
    if (c.in) {
        mask->FadeIn(c.seconds);
    } else {
        mask->FadeOut(c.seconds);
    }
    // One second of frames covers every fade here.
    Frame(61);
    const Color got = c.mode == 1 ? widget->color() : maskCamera->backgroundColor;
    EXPECT_NEAR(got.r, c.after.r, 1e-4f);
    EXPECT_NEAR(got.g, c.after.g, 1e-4f);
    EXPECT_NEAR(got.b, c.after.b, 1e-4f);
    EXPECT_NEAR(got.a, c.after.a, 1e-4f);
}

// Comparisons with this value are false, so it checks that a duration which is not a number still
// ends the fade at a definite colour.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A fade out ends at alpha 0.004, about one step of 255, not at zero. With no duration the camera
// background also turns black, while a timed fade keeps its colour. A fade in returns to the
// colour set beforehand, even when the duration is too short or not a number.
INSTANTIATE_TEST_SUITE_P(
    Fades, TutorialFadeTest,
    ::testing::Values(
        FadeCase{"out_now_camera_goes_black", 2, false, 0.0f, {1, 0.5f, 0, 0.6f}, {0, 0, 0, 0.004f}},
        FadeCase{"out_camera_keeps_colour", 2, false, 0.5f, {1, 0.5f, 0, 0.6f}, {1, 0.5f, 0, 0.004f}},
        FadeCase{"in_camera_back_to_colour", 2, true, 0.5f, {1, 0.5f, 0, 0.6f}, {1, 0.5f, 0, 0.6f}},
        FadeCase{"out_layer", 1, false, 0.5f, {0, 0, 0, 0.8f}, {0, 0, 0, 0.004f}},
        FadeCase{"out_now_layer", 1, false, 0.0f, {0, 0, 0, 0.8f}, {0, 0, 0, 0.004f}},
        FadeCase{"in_layer", 1, true, 0.5f, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}},
        FadeCase{"in_too_short", 1, true, 0.0005f, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}},
        FadeCase{"in_nan", 1, true, nan, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}},
        FadeCase{"out_nan_is_at_once", 1, false, nan, {0, 0, 0, 0.8f}, {0, 0, 0, 0.004f}}),
    [](const ::testing::TestParamInfo<FadeCase>& row) { return std::string(row.param.name); });

// Half way through a fade in, the alpha is between the faded end and the target.
TEST_F(TutorialMaskTest, FadeInStartsFromTheFadedEnd) {
    TutorialMask* mask = AddTutorialMask();
    // The alpha drops to the faded end within the call, before a frame has run. The bounds below
    // are looser than 0.004 and 0.8, so they require a value on the way without fixing the exact
    // curve.
    mask->FadeIn(1.0f);
    EXPECT_FLOAT_EQ(widget->color().a, TutorialMask::fadedAlpha);
    Frame(30);
    EXPECT_GT(mask->Opacity(), 0.1f);
    EXPECT_LT(mask->Opacity(), 0.7f);
}

}  // namespace
}  // namespace RenderUtilTest
