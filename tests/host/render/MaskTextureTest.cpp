/*
 * Draws a dimming layer with holes over a red backdrop and reads pixels back to see where the
 * backdrop shows through. A test builds the screen, then the mask, then its holes, and runs a
 * frame before it looks at the screen or at the mask's render texture. That order matters, because
 * redrawing and the removal of holes take effect in a frame. Further tests cover the texture's
 * size, names shared by several holes, the swallowing of touches and what is released on
 * destruction.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "RenderUtilFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIEventListener.h"
#include "engine/widgets/UITexture.h"
#include "host/render/MaskTexture.h"

using namespace Engine;

namespace RenderUtilTest {
namespace {

// The red backdrop through a hole, and under the dim layer at 0.8.
constexpr Color32 open{255, 0, 0, 255};
// The layer lets a fifth of the red through: 255 * (1 - 0.8) = 51.
constexpr Color32 dim{51, 0, 0, 255};

// A screen pixel, with y counted upwards from the bottom, and the colour it must show.
struct Point {
    int x;
    int y;
    Color32 expected;
};

// make adds the holes once the mask exists and before the first frame; points are then compared
// with that frame.
struct HoleCase {
    const char* name;
    int downsampling;
    std::function<void(MaskTexture&)> make;
    std::vector<Point> points;
};

std::shared_ptr<Sprite> HalfOpaqueSprite() {
    // Left half opaque, right half clear: a rotation shows in which half stays dim.
    auto texture = MakeObject<Texture2D>(20, 20, "half");
    // Point filtering keeps the edge between the halves sharp instead of blending it over
    // neighbouring pixels.
    texture->filterMode = FilterMode::Point;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            (void)texture->SetPixel(x, y, x < 10 ? Color32{255, 255, 255, 255} : Color32{255, 255, 255, 0});
        }
    }
    // The pivot in the middle lets a rotated hole turn about its own centre, pixel 40, 40 in the
    // test below.
    return Sprite::Create(texture, {0, 0, 20, 20}, {0.5f, 0.5f}, 100.0f);
}

class MaskHoleTest : public RenderUtilFixture, public ::testing::WithParamInterface<HoleCase> {};

// Screen pixels of an 80 x 80 screen showing an 80 x 80 design (the hole centre at pixel 40, 40);
// every channel within 2 (downsampling 1) or 6 (2, where the stretched texture blends a texel).
TEST_P(MaskHoleTest, ShowsTheBackdropOnlyInsideTheShape) {
    const HoleCase& c = GetParam();
    MakeScreen(80, 80, 80, 80);
    MaskTexture* mask = AddMask(c.downsampling);
    c.make(*mask);
    Frame();
    WriteScreen(c.name);
    // The tolerance stays far below the gap between open and dim, 255 against 51 in red, so a
    // pixel cannot pass for the wrong one.
    const int tolerance = c.downsampling == 1 ? 2 : 6;
    for (const Point& p : c.points) {
        const Color32 got = Pixel(p.x, p.y);
        EXPECT_NEAR(got.r, p.expected.r, tolerance) << "pixel " << p.x << ", " << p.y;
        EXPECT_NEAR(got.g, p.expected.g, tolerance) << "pixel " << p.x << ", " << p.y;
    }
}

// The circle has radius 12 around pixel 40, 40: 50, 40 lies inside and 54, 40 outside. Pixel 49,
// 49 is about 13 away along the diagonal and stays dim, although a square hole of the same
// half-width would open it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MaskHoleTest,
    ::testing::Values(HoleCase{"circle",
                               1,
                               [](MaskTexture& m) {
                                   (void)m.CreateCircleHole(12, {1, 1}, "c");
                               },
                               {{40, 40, open},
                                {50, 40, open},
                                {29, 40, open},
                                {40, 29, open},
                                {54, 40, dim},
                                {40, 54, dim},
                                {49, 49, dim},
                                {5, 5, dim}}},
                      // Scaled to an ellipse of 12 x 6 pixels.
                      HoleCase{"ellipse",
                               1,
                               [](MaskTexture& m) {
                                   (void)m.CreateCircleHole(12, {1, 0.5f}, "e");
                               },
                               {{50, 40, open}, {40, 44, open}, {54, 40, dim}, {40, 47, dim}}},
                      HoleCase{
                          "rect",
                          1,
                          [](MaskTexture& m) {
                              // Holes start at the centre of the screen. Moved by -10, 5, this one
                              // covers x 20 to 40 and y 40 to 50, so 45, 45 is just right of it
                              // and 25, 38 just below.
                              m.CreateRectHole({20, 10}, "r")->transform()->SetLocalPosition({-10, 5, 0});
                          },
                          {{21, 41, open}, {38, 48, open}, {45, 45, dim}, {25, 52, dim}, {25, 38, dim}}},
                      // Turned a quarter: the opaque left half of the sprite lies below its centre.
                      HoleCase{"sprite",
                               1,
                               [](MaskTexture& m) {
                                   (void)m.CreateSpriteHole(HalfOpaqueSprite(), {1, 1}, 90, "s");
                               },
                               {{40, 33, open}, {33, 38, open}, {40, 46, dim}, {40, 55, dim}}},
                      // Half-size texture stretched over the screen.
                      HoleCase{"rect_downsampled",
                               2,
                               [](MaskTexture& m) {
                                   (void)m.CreateRectHole({20, 20}, "r");
                               },
                               {{40, 40, open}, {33, 46, open}, {60, 40, dim}, {40, 20, dim}}},
                      // A hole that reaches past the screen is cut at the texture's edge.
                      HoleCase{"rect_past_edge",
                               1,
                               [](MaskTexture& m) {
                                   // Moved 40 to the right, the hole would span x 50 to 110; the
                                   // screen ends at 80, so pixel 79 is still open and 45 is dim.
                                   m.CreateRectHole({60, 20}, "r")->transform()->SetLocalPosition({40, 0, 0});
                               },
                               {{79, 40, open}, {55, 40, open}, {45, 40, dim}}}),
    [](const ::testing::TestParamInfo<HoleCase>& row) { return std::string(row.param.name); });

// stored is the divisor the mask reports afterwards, which differs from downsampling when that is
// below 1.
struct SizeCase {
    const char* name;
    int downsampling;
    int stored;
    int textureWidth;
    int textureHeight;
};

class MaskSizeTest : public RenderUtilFixture, public ::testing::WithParamInterface<SizeCase> {};

// The layer overlaps a 720 x 1280 design by 2 pixels a side; the texture is that divided down.
TEST_P(MaskSizeTest, SizesTheTextureFromTheRootAndTheDivisor) {
    const SizeCase& c = GetParam();
    // The design is 720 x 1280 while the screen has just 36 x 64 pixels, so the expected sizes can
    // come only from the design.
    MakeScreen(720, 1280, 36, 64);
    MaskTexture* mask = AddMask(c.downsampling);
    EXPECT_EQ(mask->Downsampling(), c.stored);
    ASSERT_NE(mask->renderTexture, nullptr);
    EXPECT_EQ(mask->renderTexture->width(), c.textureWidth);
    EXPECT_EQ(mask->renderTexture->height(), c.textureHeight);
    EXPECT_EQ(mask->GetTexture(), mask->renderTexture);
    // The widget keeps the layer's full size for every divisor; a smaller texture is stretched
    // over it.
    EXPECT_EQ(mask->uiTexture->width(), 724);
    EXPECT_EQ(mask->uiTexture->height(), 1284);
    EXPECT_EQ(mask->uiTexture->mainTexture(), mask->renderTexture);
    // The collider has to match the layer, or touches near its edge would get past it.
    const Vector3 size = mask->uiTexture->gameObject()->GetComponent<BoxCollider>()->size;
    EXPECT_EQ(size.x, 724.0f);
    EXPECT_EQ(size.y, 1284.0f);
    EXPECT_EQ(mask->renderCamera->targetTexture, mask->renderTexture);
}

// 720 + 2 * 2 = 724 and 1280 + 2 * 2 = 1284. Divided by 3 that is 241.33, cut to 241, and 428.
// Divisors of zero or less are stored as 1.
INSTANTIATE_TEST_SUITE_P(
    Divisors, MaskSizeTest,
    ::testing::Values(SizeCase{"half", 2, 2, 362, 642}, SizeCase{"third", 3, 3, 241, 428},
                      SizeCase{"zero", 0, 1, 724, 1284}, SizeCase{"negative", -3, 1, 724, 1284}),
    [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

class MaskTextureTest : public RenderUtilFixture {
protected:
    void SetUp() override { MakeScreen(80, 80, 80, 80); }

    // A texel the mask camera would overwrite; it survives a frame only if nothing was drawn.
    void Scribble(MaskTexture& mask) {
        (void)mask.renderTexture->data();
        // Red 1 is the mark that Redrawn looks for. It has to be set after the frame that handles
        // earlier changes, or that frame would wipe it.
        mask.renderTexture->data()[0] = {1, 2, 3, 4};
    }
    static bool Redrawn(MaskTexture& mask) { return mask.renderTexture->data()[0].r != 1; }
};

TEST_F(MaskTextureTest, RedrawsOnlyInAFrameAfterAHoleChanged) {
    MaskTexture* mask = AddMask(1);
    GameObject* hole = mask->CreateRectHole({10, 10}, "r");
    // This frame uses up the change made by creating the hole, so the frames after the mark have
    // nothing left to draw.
    Frame();
    Scribble(*mask);
    Frame(2);
    EXPECT_FALSE(Redrawn(*mask)) << "frames without changes draw nothing";

    // The hole is moved through its transform with no call to the mask, so the mask has to notice
    // the change by itself. Pixel 40 + 20 = 60 becomes the new centre.
    hole->transform()->SetLocalPosition({20, 0, 0});
    Frame();
    EXPECT_TRUE(Redrawn(*mask));
    EXPECT_EQ(Pixel(60, 40).r, open.r) << "the hole moved";
    EXPECT_NEAR(Pixel(40, 40).r, dim.r, 2);

    Scribble(*mask);
    mask->RemoveHoleByName("r");
    Frame();
    EXPECT_TRUE(Redrawn(*mask));
    EXPECT_NEAR(Pixel(60, 40).r, dim.r, 2) << "a removed hole leaves the picture in the same frame";
}

TEST_F(MaskTextureTest, KeepsTheFirstHoleOfANameAndRemovesAllOnRequest) {
    MaskTexture* mask = AddMask(1);
    GameObject* first = mask->CreateCircleHole(5, {1, 1}, "spot");
    // A second hole of the same name is still created and shown, but the name stays with the
    // first.
    GameObject* second = mask->CreateCircleHole(5, {1, 1}, "spot");
    GameObject* unnamed = mask->CreateRectHole({4, 4}, "");
    ASSERT_NE(first, second);
    EXPECT_EQ(mask->GetHoleByName("spot"), first);
    EXPECT_EQ(mask->GetHoleByName(""), nullptr) << "holes without a name are not recorded";
    EXPECT_EQ(mask->GetHoleByName("missing"), nullptr);
    EXPECT_EQ(first->layer, MaskTexture::maskLayer);
    EXPECT_EQ(first->transform()->parent(), mask->containerTransform.Get());

    mask->RemoveHoleByName("missing");
    mask->RemoveHoleByName("spot");
    // Taken before the frame in which the removed hole is gone. After that frame the raw pointers
    // may dangle, and just the handles can tell which holes are left.
    const Handle<GameObject> firstHandle(first), secondHandle(second), unnamedHandle(unnamed);
    Frame();
    EXPECT_TRUE(firstHandle.IsEmpty());
    EXPECT_FALSE(secondHandle.IsEmpty());
    EXPECT_EQ(mask->GetHoleByName("spot"), nullptr) << "the second hole never took the name";

    // Also reaches the holes that no name leads to: the second "spot" and the unnamed one.
    mask->RemoveAllHoles();
    Frame();
    EXPECT_TRUE(secondHandle.IsEmpty());
    EXPECT_TRUE(unnamedHandle.IsEmpty());
    EXPECT_EQ(mask->containerTransform->childCount(), 0u);
}

// Touches on the layer, holes included, reach nothing beneath while it swallows them.
TEST_F(MaskTextureTest, SwallowsTouchesAnywhereOnTheLayer) {
    backdrop->gameObject()->AddComponent<BoxCollider>()->size = {80, 80, 0};
    int clicks = 0;
    UIEventListener::Get(backdrop->gameObject())->onClick = [&](GameObject*) { ++clicks; };
    MaskTexture* mask = AddMask(1);
    (void)mask->CreateRectHole({20, 20}, "r");
    // A fainter layer must go on swallowing touches, so the opacity is changed before the first
    // tap.
    mask->SetOpacity(0.5f);
    EXPECT_FLOAT_EQ(mask->Opacity(), 0.5f);
    EXPECT_EQ(mask->uiTexture->color().r, 1.0f) << "opacity keeps the colour";
    // Press and release get a frame each, so the camera sees a touch begin and then end at the
    // same place, the middle of the hole.
    auto tap = [&] {
        UICamera::QueueTouch(0, UICamera::TouchPhase::Began, {40, 40});
        Frame();
        UICamera::QueueTouch(0, UICamera::TouchPhase::Ended, {40, 40});
        Frame();
    };
    ASSERT_TRUE(mask->SwallowTouches());
    tap();
    EXPECT_EQ(clicks, 0);
    mask->SetSwallowTouches(false);
    EXPECT_FALSE(mask->SwallowTouches());
    tap();
    EXPECT_EQ(clicks, 1);
}

TEST_F(MaskTextureTest, ReleasesItsTextureWhenDestroyed) {
    MaskTexture* mask = AddMask(1);
    // Sharing ownership keeps the texture object alive, so it can still be asked whether it was
    // released.
    std::shared_ptr<RenderTexture> texture = mask->renderTexture;
    Camera* maskCamera = mask->renderCamera.Get();
    // Destroys the mask component alone; its camera lives on and must not keep the released
    // texture as its target.
    Object::DestroyImmediate(mask);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(maskCamera->targetTexture, nullptr);
}

}  // namespace
}  // namespace RenderUtilTest
