/*
 * Renders small scenes into textures away from the screen and checks sizes, single pixels,
 * ownership and written files. The scenes are a red square of known size before a blue camera
 * background, so a pixel's colour tells whether the square covers it. The cameras are disabled,
 * and drawing is left to the component under test. Targets and objects that a component replaces
 * are held through shared pointers or handles, so that their release can be observed. Error cases
 * expect a null result together with a log line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "RenderUtilFixture.h"
#include "engine/base/BuiltInResources.h"
#include "engine/base/Log.h"
#include "engine/postfx/PostProcessingBehaviour.h"
#include "engine/postfx/PostProcessingProfile.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "host/render/DynamicTexture.h"
#include "host/render/ScreenCapture.h"
#include "host/render/UISnapshot.h"
#include "support/TempDir.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace RenderUtilTest {
namespace {

using PlomTest::Colors::red;
using PlomTest::Colors::blue;

// A 10 x 10 pixel red square (100 pixels per unit) centred on a world point.
GameObject* RedSquare(Vector3 at) {
    GameObject* object = GameObject::Create("Square");
    object->transform()->SetPosition(at);
    auto* renderer = object->AddComponent<SpriteRenderer>();
    // 10 pixels at 100 per unit make the square 0.1 units wide, with the given point at its
    // middle.
    renderer->sprite =
        Sprite::Create(RenderUtilFixture::Solid(10, 10, red), {0, 0, 10, 10}, {0.5f, 0.5f}, 100.0f);
    return object;
}

Camera* AddCamera(GameObject* object, float z = -10.0f) {
    GameObject* eye = GameObject::Create("Eye");
    // Passing false keeps local values, so the eye follows the object and looks at it from z units
    // along its own axis.
    eye->transform()->SetParent(object->transform(), false);
    eye->transform()->SetLocalPosition({0, 0, z});
    auto* camera = eye->AddComponent<Camera>();
    camera->backgroundColor = Color::blue();
    camera->SetEnabled(false);
    return camera;
}

class DynamicTextureTest : public RenderUtilFixture {
protected:
    // The camera is in place before the component is added, and one frame runs so that the
    // component can find it and set up its first target before a test body starts.
    void SetUp() override {
        MakeScreen(80, 80, 16, 16);
        GameObject* object = GameObject::Create("Dynamic");
        camera = AddCamera(object);
        // Just this layer is seen, so an object appears in the picture only once it has been moved
        // there.
        camera->cullingMask = 1 << DynamicTexture::dynamicLayer;
        dynamic = object->AddComponent<DynamicTexture>();
        Frame();
    }
    Camera* camera = nullptr;
    DynamicTexture* dynamic = nullptr;
};

TEST_F(DynamicTextureTest, SizesTargetAndCameraToHundredPixelsAUnit) {
    ASSERT_NE(dynamic->curRt, nullptr);
    EXPECT_EQ(dynamic->curRt->width(), 1024);
    // Half the height in units: 1024 / 100 / 2 = 5.12. With a height of 20 it becomes 20 / 100 / 2
    // = 0.1.
    EXPECT_FLOAT_EQ(camera->orthographicSize, 5.12f);
    EXPECT_EQ(camera->targetTexture, dynamic->curRt);
    // Held here so that the replaced target can still be asked whether it was released.
    std::shared_ptr<RenderTexture> old = dynamic->curRt;
    dynamic->SetSize(40, 20);
    EXPECT_EQ(dynamic->targetRt()->width(), 40);
    EXPECT_EQ(dynamic->targetRt()->height(), 20);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 0.1f);
    EXPECT_FALSE(old->IsCreated()) << "the old target is released";
}

TEST_F(DynamicTextureTest, ShowsOneObjectAtTheOriginOnItsLayer) {
    dynamic->SetSize(40, 20);
    GameObject* first = RedSquare({5, 5, 0});
    // Made inactive before it is attached, to show that the change of layer reaches objects that
    // are switched off.
    GameObject* child = RedSquare({0, 0, 0});
    child->SetActive(false);
    child->transform()->SetParent(first->transform(), false);
    dynamic->SetObject(first);
    EXPECT_EQ(first->layer, DynamicTexture::dynamicLayer);
    EXPECT_EQ(child->layer, DynamicTexture::dynamicLayer) << "inactive descendants too";
    EXPECT_EQ(first->transform()->parent(), dynamic->transform());
    EXPECT_FLOAT_EQ(first->transform()->position().x, 0.0f);

    dynamic->SetObject(first);
    EXPECT_FALSE(first->IsDestroyed()) << "showing the shown object again keeps it";
    EXPECT_EQ(dynamic->rootObject.Get(), first);

    GameObject* second = RedSquare({1, 1, 0});
    const Handle<GameObject> firstHandle(first);
    // The replaced object is gone at once: its handle is checked with no frame in between.
    dynamic->SetObject(second);
    EXPECT_TRUE(firstHandle.IsEmpty());
    EXPECT_EQ(dynamic->rootObject.Get(), second);

    // Holding the old target also keeps its address from being used again, so the comparison below
    // is meaningful.
    std::shared_ptr<RenderTexture> target = dynamic->curRt;
    std::shared_ptr<RenderTexture> copy = dynamic->Render();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic->curRt, target) << "a fresh target after each rendering";
    std::shared_ptr<RenderTexture> next = dynamic->Render();
    ASSERT_TRUE(copy->IsCreated()) << "a copy outlives the next rendering";
    // The data is stored row by row, 40 texels each: this is x 20, y 10, the middle of the 40 x 20
    // picture. The next line reads the corner 1, 1, where just background lies.
    EXPECT_EQ(copy->data()[10 * 40 + 20], red);
    EXPECT_EQ(copy->data()[1 * 40 + 1], blue);

    dynamic->SetOffset(0.1f, 0);
    std::shared_ptr<Texture2D> read = dynamic->RenderToTexture2D();
    ASSERT_NE(read, nullptr);
    // 0.1 units are 10 pixels, so the square moves from columns 15 to 25 to columns 5 to 15: 12 is
    // now red and 22 blue.
    EXPECT_EQ(read->GetPixel(12, 10), red);
    EXPECT_EQ(read->GetPixel(22, 10), blue) << "the camera moved 10 pixels right";
}

TEST_F(DynamicTextureTest, SwapsBuiltInProfilesOnTheBehaviourBelow) {
    auto gray = MakeObject<PostFx::PostProcessingProfile>();
    BuiltInResources::Add("fx/gray", gray);
    BuiltInResources::Add("fx/notAProfile", RenderUtilFixture::Solid(2, 2, red));
    // No behaviour yet: swapping is a no-op rather than a crash.
    dynamic->SetBehaviourProfile("fx/gray");
    EXPECT_EQ(dynamic->behaviour.Get(), nullptr);

    auto* effects = camera->gameObject()->AddComponent<PostFx::PostProcessingBehaviour>();
    // A behaviour added later is not known until the size is set again, which is what makes the
    // component look for it.
    dynamic->SetSize(80, 80);
    ASSERT_EQ(dynamic->behaviour.Get(), effects) << "found again when the size is reset";

    dynamic->SetBehaviourProfile("fx/gray");
    EXPECT_EQ(effects->profile, gray);
    // A name that leads to no profile clears the current one instead of leaving it in place. The
    // valid profile is set again before each such step, so a null afterwards comes from that step.
    dynamic->SetBehaviourProfile("fx/notAProfile");
    EXPECT_EQ(effects->profile, nullptr) << "another kind of asset clears the profile";
    dynamic->SetBehaviourProfile("fx/gray");
    dynamic->SetBehaviourProfile("fx/missing");
    EXPECT_EQ(effects->profile, nullptr);
    dynamic->SetBehaviourProfile("fx/gray");
    dynamic->ResetBehaviourProfile();
    EXPECT_EQ(effects->profile, nullptr);
    // The registry is shared by name and not owned by the fixture, so the entries are taken out
    // again for later tests.
    BuiltInResources::Clear();
}

TEST_F(DynamicTextureTest, RendersNothingWithoutACamera) {
    // The fixture's camera pointer dangles from here on and must not be used again.
    Object::DestroyImmediate(camera->gameObject());
    LogCapture log;
    EXPECT_EQ(dynamic->Render(), nullptr);
    EXPECT_EQ(dynamic->RenderToTexture2D(), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "no camera"));
}

// Fixture for the snapshot tests: the camera sees layer 3 alone, where the one red square lies,
// and the log is captured from construction on, so a test can also demand that nothing was logged.
class UISnapshotTest : public RenderUtilFixture {
protected:
    void SetUp() override {
        MakeScreen(80, 80, 16, 16);
        Application::SetPersistentDataPath(dir.Path().string());
        GameObject* object = GameObject::Create("Snapshot");
        camera = object->AddComponent<Camera>();
        camera->backgroundColor = Color::blue();
        // The camera sees 1 unit from bottom to top, so a texture 100 pixels high has 100 pixels
        // per unit. The square at -0.8, -0.2 then has its middle at 100 - 80 = 20 and 50 - 20 =
        // 30.
        camera->orthographicSize = 0.5f;
        camera->cullingMask = 1 << 3;
        camera->SetEnabled(false);
        object->transform()->SetPosition({0, 0, -10});
        snapshot = object->AddComponent<UISnapshot>();
        // At pixels 15..25 x 25..35 of a 200 x 100 texture.
        RedSquare({-0.8f, -0.2f, 0})->layer = 3;
    }
    PlomTest::TempDir dir;
    Camera* camera = nullptr;
    UISnapshot* snapshot = nullptr;
    LogCapture log;
};

// One area to read: x and y are its lower left corner in the prepared texture, while px and py
// count from that corner.
struct SnapshotCase {
    const char* name;
    float x, y;
    int width, height;
    const char* path;
    // Written below the writable directory, or nothing written and an error line.
    const char* written;
    // A pixel of the result and its colour.
    int px, py;
    Color32 expected;
};

class UISnapshotAreaTest : public UISnapshotTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(UISnapshotAreaTest, ReadsTheAreaAndWritesOnlyInsideTheWritableDirectory) {
    const SnapshotCase& c = GetParam();
    snapshot->Prepare(200, 100);
    std::shared_ptr<Texture2D> texture = snapshot->Capture(c.x, c.y, c.width, c.height, c.path);
    // The picture is returned even when its path is refused; just the writing is left out.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), c.width);
    EXPECT_EQ(texture->GetPixel(c.px, c.py), c.expected);
    EXPECT_EQ(snapshot->renderTexture, nullptr) << "each Prepare serves one Capture";
    // A written file is decoded again and must log nothing. A refused path must log an error and
    // leave no file beside the directory. An empty path asks for no file, so neither is checked.
    if (*c.written != '\0') {
        const std::string bytes = PlomTest::TempDir::Read(dir.Path() / c.written);
        Image image;
        std::string error;
        ASSERT_TRUE(ImageCodec::Decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), image, error))
            << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(log.Lines().empty());
    } else if (*c.path != '\0') {
        EXPECT_TRUE(log.Contains(LogType::Error, "outside the writable directory"));
        EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "escaped.png"));
    }
}

// In "offset", pixel 10, 10 of the area at 10, 20 is texture pixel 20, 30, the middle of the
// square. In "past_edge", 190 + 15 = 205 lies beyond the width of 200 and stays clear. In
// "below_origin", -10 + 30 = 20 and -10 + 40 = 30 meet the square again.
INSTANTIATE_TEST_SUITE_P(
    Areas, UISnapshotAreaTest,
    ::testing::Values(SnapshotCase{"offset", 10, 20, 100, 50, "shot.png", "shot.png", 10, 10, red},
                      SnapshotCase{"no_path", 10, 20, 100, 50, "", "", 40, 40, blue},
                      SnapshotCase{"subfolder", 0, 0, 30, 40, "shots/a.png", "shots/a.png", 20, 30, red},
                      SnapshotCase{"parent_escape", 0, 0, 30, 40, "../escaped.png", "", 20, 30, red},
                      SnapshotCase{"absolute_outside", 0, 0, 30, 40, "/tmp/../tmp/escaped.png", "", 20, 30,
                                   red},
                      // Reaching past the top right: the part outside stays clear.
                      SnapshotCase{"past_edge", 190, 90, 20, 20, "", "", 15, 15, Color32{0, 0, 0, 0}},
                      SnapshotCase{"past_edge_inside", 190, 90, 20, 20, "", "", 5, 5, blue},
                      SnapshotCase{"below_origin", -10, -10, 40, 50, "", "", 30, 40, red}),
    [](const ::testing::TestParamInfo<SnapshotCase>& row) { return std::string(row.param.name); });

TEST_F(UISnapshotTest, CaptureWithoutPrepareIsAnErrorLine) {
    EXPECT_EQ(snapshot->Capture(10, 10), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Prepare was not called"));
    snapshot->Prepare(20, 20);
    ASSERT_NE(snapshot->Capture(20, 20), nullptr);
    // A capture uses up the prepared texture, so a second one needs its own Prepare.
    EXPECT_EQ(snapshot->Capture(20, 20), nullptr) << "the prepared texture served one capture";
    EXPECT_EQ(camera->targetTexture, nullptr);
}

// The screen is 16 x 16 pixels; the camera sees 0.16 units, so the square fills the middle.
TEST_F(UISnapshotTest, ScreenCaptureKeepsOneCanvasAndOneTexture) {
    GameObject* object = GameObject::Create("Capture");
    auto* capture = object->AddComponent<ScreenCapture>();
    EXPECT_EQ(capture->Capture(), nullptr) << "no camera";
    EXPECT_TRUE(log.Contains(LogType::Error, "no camera"));
    object->transform()->SetPosition({-0.8f, -0.2f, -10});
    auto* eye = object->AddComponent<Camera>();
    // Twice 0.08 units over 16 pixels is again 100 pixels per unit, so the square covers pixels 3
    // to 13 and 8, 8 is red.
    eye->orthographicSize = 0.08f;
    eye->cullingMask = 1 << 3;
    eye->SetEnabled(false);
    GameObject* quad = capture->Capture();
    ASSERT_NE(quad, nullptr);
    std::shared_ptr<RenderTexture> texture = capture->renderTexture;
    EXPECT_EQ(texture->width(), 16);
    EXPECT_EQ(texture->data()[8 * 16 + 8], red);
    // A repeated capture reuses the quad and the texture, so calling it often does not pile up
    // children.
    EXPECT_EQ(capture->Capture(), quad);
    EXPECT_EQ(capture->renderTexture, texture);
    EXPECT_EQ(object->transform()->childCount(), 1u);
    EXPECT_EQ(quad->name, "canvas");
    EXPECT_EQ(eye->targetTexture, nullptr);
    // Taken before Stop, which destroys the quad at once; the raw pointer must not be used after
    // it.
    const Handle<GameObject> quadHandle(quad);
    capture->Stop();
    EXPECT_TRUE(quadHandle.IsEmpty());
    EXPECT_FALSE(texture->IsCreated());
}

}  // namespace
}  // namespace RenderUtilTest
