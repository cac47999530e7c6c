/*
 * Draws sprites, lines and meshes through a camera into an 8x8 image and compares single pixels.
 * The fixture resets the process state, then sets up a view in which world units and pixels match,
 * so expected positions can be worked out by hand. Most tests add objects, render the camera
 * directly and read its target texture. Those about camera order and the player clear the target,
 * so that the camera draws to the screen image that the render pipeline fills.
 */
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/SortingGroup.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "support/TempDir.h"
#include "support/process/ResetProcess.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace {

using PlomTest::Colors::red;
using PlomTest::Colors::green;
using PlomTest::Colors::blue;
using PlomTest::Colors::black;

// An 8x8 target seen by an orthographic camera of size 4: one world unit is one pixel and pixel
// (0, 0) covers world (-4, -4)..(-3, -3).
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before anything is built, because the screen size and the list of cameras are
        // shared by the whole process and would otherwise carry over from an earlier test.
        PlomTest::ResetProcess();
        Screen::SetResolution(8, 8);
        target = MakeObject<RenderTexture>(8, 8);
        GameObject* object = GameObject::Create("Camera");
        object->tag = "MainCamera";
        // The camera looks along +z, so an object at z = 0 is 10 away and a smaller z is nearer.
        // The sorting and point conversion tests rely on this.
        object->transform()->SetPosition({0, 0, -10});
        camera = object->AddComponent<Camera>();
        camera->orthographicSize = 4;
        camera->backgroundColor = Color::black();
        camera->targetTexture = target;
    }
    void TearDown() override { PlomTest::ResetProcess(); }

    // One texel per world unit with the pivot in the middle, so a sprite covers as many pixels as
    // its texture has, centred on its object.
    static std::shared_ptr<Sprite> SolidSprite(Color32 color, int width = 2, int height = 2) {
        auto texture = MakeObject<Texture2D>(width, height);
        (void)texture->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(width * height), color));
        return Sprite::Create(texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                              {0.5f, 0.5f}, 1.0f);
    }

    // With the default 2x2 size, a sprite at the origin covers world -1..1, which is pixels 3 and
    // 4 on both axes. Moved to x = -2 it covers columns 1 and 2, at x = 2 columns 5 and 6; hence
    // the probes at (4, 4), (2, 4) and (6, 4).
    static SpriteRenderer* AddSprite(const char* name, Color32 color, Vector3 position = {}, int width = 2,
                                     int height = 2) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetPosition(position);
        auto* renderer = object->AddComponent<SpriteRenderer>();
        renderer->sprite = SolidSprite(color, width, height);
        return renderer;
    }

    Color32 Pixel(int x, int y) const { return target->data()[y * 8 + x]; }

    std::shared_ptr<RenderTexture> target;
    Camera* camera = nullptr;
};

// The setup callback gets the red sprite first and the green one second; top is the colour
// expected where they overlap.
struct SortCase {
    const char* name;
    std::function<void(SpriteRenderer& red, SpriteRenderer& green)> setup;
    Color32 top;
};

class CameraSort : public CameraTest, public ::testing::WithParamInterface<SortCase> {};

// Two overlapping sprites, red made first: queue, then sorting layer, then order, then distance
// back to front, then submission order decide which one ends on top.
TEST_P(CameraSort, DecidesWhichSpriteIsOnTop) {
    // Must come before the setup callback, since naming an unknown sorting layer logs an error. A
    // layer added later sorts above the default one.
    SortingLayer::Add("Front");
    SpriteRenderer* first = AddSprite("Red", red);
    SpriteRenderer* second = AddSprite("Green", green);
    GetParam().setup(*first, *second);
    camera->Render();
    EXPECT_EQ(Pixel(4, 4), GetParam().top);
}

// Green is submitted last and wins a plain tie, so a case that expects red shows its rule
// overriding submission order. Some also set a weaker key against red: LayerBeatsOrder gives it
// order -5 against 10, and the layer still decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraSort,
    ::testing::Values(
        SortCase{"LaterSubmissionWinsTies", [](SpriteRenderer&, SpriteRenderer&) {}, green},
        SortCase{"HigherOrderOnTop", [](SpriteRenderer& r, SpriteRenderer&) { r.sortingOrder = 1; }, red},
        SortCase{"LayerBeatsOrder",
                 [](SpriteRenderer& r, SpriteRenderer& g) {
                     r.SetSortingLayerName("Front");
                     r.sortingOrder = -5;
                     g.sortingOrder = 10;
                 },
                 red},
        SortCase{"QueueBeatsLayer",
                 [](SpriteRenderer& r, SpriteRenderer& g) {
                     auto late = MakeObject<Material>(Shader::Find("Sprites/Default"));
                     // Later than the queue of green's default material, so red draws last even
                     // though green sits in the higher layer.
                     late->SetRenderQueue(3100);
                     r.SetSharedMaterial(late);
                     g.SetSortingLayerName("Front");
                 },
                 red},
        SortCase{"NearerDrawsLast",
                 [](SpriteRenderer& r, SpriteRenderer&) {
                     // Red is now 9 from the camera and green 10; the nearer one draws last and
                     // covers the other.
                     r.transform()->SetPosition({0, 0, -1});
                 },
                 red},
        SortCase{"FartherDrawsFirst",
                 [](SpriteRenderer&, SpriteRenderer& g) {
                     // The same rule from the other side: green at distance 13 is drawn before red
                     // at 10.
                     g.transform()->SetPosition({0, 0, 3});
                 },
                 red},
        SortCase{"DisabledRendererIsSkipped", [](SpriteRenderer&, SpriteRenderer& g) { g.SetEnabled(false); }, red},
        SortCase{"InactiveObjectIsSkipped",
                 [](SpriteRenderer&, SpriteRenderer& g) { g.gameObject()->SetActive(false); }, red},
        SortCase{"SortingGroupSortsAsOneUnit",
                 [](SpriteRenderer& r, SpriteRenderer&) {
                     // The group's order, not the child's -100, meets the green sprite's 0.
                     GameObject* group = GameObject::Create("Group");
                     group->AddComponent<SortingGroup>()->sortingOrder = 1;
                     r.transform()->SetParent(group->transform());
                     r.sortingOrder = -100;
                 },
                 red},
        SortCase{"DisabledSortingGroupIsIgnored",
                 [](SpriteRenderer& r, SpriteRenderer&) {
                     GameObject* group = GameObject::Create("Group");
                     auto* sorting = group->AddComponent<SortingGroup>();
                     sorting->sortingOrder = 1;
                     // A disabled group adds nothing, so red competes with its own -100 against
                     // green's 0 and ends below.
                     sorting->enabled = false;
                     r.transform()->SetParent(group->transform());
                     r.sortingOrder = -100;
                 },
                 green}),
    [](const auto& row) { return std::string(row.param.name); });

// Inside a sorting group the children sort among themselves by their own order.
TEST_F(CameraTest, SortingGroupChildrenSortByTheirOwnOrder) {
    GameObject* group = GameObject::Create("Group");
    group->AddComponent<SortingGroup>();
    SpriteRenderer* inner = AddSprite("Red", red);
    SpriteRenderer* other = AddSprite("Green", green);
    inner->transform()->SetParent(group->transform());
    other->transform()->SetParent(group->transform());
    // Green keeps order 0 and was added later, so it would win without this; the 2 puts red above
    // it inside the group.
    inner->sortingOrder = 2;
    camera->Render();
    EXPECT_EQ(Pixel(4, 4), red);
}

// Sprites blend over the background with straight alpha; the golden values are the integer
// blend of the bytes.
TEST_F(CameraTest, RendersBlendedSpritesIntoRenderTextureAndReadsBack) {
    camera->backgroundColor = Color(0, 0, 1, 1);
    // Covers pixels 0..3 on both axes. Alpha 128 over blue gives 255 * 128 / 255 = 128 red and 255
    // * 127 / 255 = 127 blue.
    SpriteRenderer* sprite = AddSprite("Half", Color32{255, 0, 0, 128}, {-2, -2, 0}, 4, 4);
    // A 2x2 sprite that covers pixels 5 and 6. Its texture is opaque white, so colour and alpha
    // both come from the tint.
    AddSprite("Tinted", Color32{255, 255, 255, 255}, {2, 2, 0})->color = Color(0, 1, 0, 0.5f);
    camera->Render();
    (void)sprite;
    // ReadPixels copies from the active render texture, so the target has to be made active first.
    RenderTexture::SetActive(target.get());
    auto readBack = MakeObject<Texture2D>(8, 8);
    ASSERT_TRUE(readBack->ReadPixels(RectInt{0, 0, 8, 8}, 0, 0));
    EXPECT_EQ(readBack->GetPixel(0, 0), (Color32{128, 0, 127, 255}));
    EXPECT_EQ(readBack->GetPixel(3, 3), (Color32{128, 0, 127, 255}));
    // The tint is an 8-bit colour (alpha 128), as vertex colours are.
    EXPECT_EQ(readBack->GetPixel(5, 5), (Color32{0, 128, 127, 255}));
    EXPECT_EQ(readBack->GetPixel(6, 6), (Color32{0, 128, 127, 255}));
    // This pixel lies between the two sprites and the next two at the rim; they stay pure
    // background, which pins down where the sprites end.
    EXPECT_EQ(readBack->GetPixel(4, 4), blue);
    EXPECT_EQ(readBack->GetPixel(7, 7), blue);
    EXPECT_EQ(readBack->GetPixel(7, 0), blue);
}

// Layers outside the culling mask are not drawn and their will-render hooks do not run; the
// same goes for renderers outside the view.
TEST_F(CameraTest, CullingMaskAndViewDecideWhatIsDrawnAndHooked) {
    // Counts how often the camera announces a draw, which shows whether culling happens before the
    // hook or merely hides the pixels.
    struct Counter : public Cloneable<Counter, Component>, public WillRenderObjectListener {
        int calls = 0;
        void OnWillRenderObject() override { ++calls; }
    };
    SpriteRenderer* masked = AddSprite("Masked", red, {-2, 0, 0});
    masked->gameObject()->layer = 5;
    SpriteRenderer* shown = AddSprite("Shown", green, {2, 0, 0});
    // The view spans x from -4 to 4, so a sprite at 40 is far outside it.
    SpriteRenderer* away = AddSprite("Away", blue, {40, 0, 0});
    auto* maskedHook = masked->gameObject()->AddComponent<Counter>();
    auto* shownHook = shown->gameObject()->AddComponent<Counter>();
    auto* awayHook = away->gameObject()->AddComponent<Counter>();
    // The mask has one bit per layer: this clears bit 5 and keeps the rest. The second render sets
    // bit 5 alone, so the two visible sprites trade places.
    camera->cullingMask = ~(1 << 5);
    camera->Render();
    EXPECT_EQ(Pixel(2, 4), black);
    EXPECT_EQ(Pixel(6, 4), green);
    EXPECT_EQ(maskedHook->calls, 0);
    EXPECT_EQ(shownHook->calls, 1);
    EXPECT_EQ(awayHook->calls, 0);
    camera->cullingMask = 1 << 5;
    camera->Render();
    EXPECT_EQ(Pixel(2, 4), red);
    EXPECT_EQ(Pixel(6, 4), black);
}

// A hook that destroys the next renderer at once does not leave a dangling draw.
TEST_F(CameraTest, WillRenderHookMayDestroyAnotherRenderer) {
    // Destroys another object while the camera is in the middle of its render, when that object's
    // renderer may already be queued for drawing.
    struct Destroyer : public Cloneable<Destroyer, Component>, public WillRenderObjectListener {
        GameObject* victim = nullptr;
        void OnWillRenderObject() override {
            if (victim != nullptr) {
                Object::DestroyImmediate(victim);
                // Forgets the pointer, so that a further render does not destroy a dead object.
                victim = nullptr;
            }
        }
    };
    SpriteRenderer* first = AddSprite("First", red, {-2, 0, 0});
    SpriteRenderer* second = AddSprite("Second", green, {2, 0, 0});
    first->gameObject()->AddComponent<Destroyer>()->victim = second->gameObject();
    camera->Render();
    EXPECT_EQ(Pixel(2, 4), red);
    // Background colour: the second sprite was gone before its turn to draw.
    EXPECT_EQ(Pixel(6, 4), black);
}

TEST_F(CameraTest, ClearFlagsAndImageEffect) {
    AddSprite("Sprite", red, {0, 0, 0});
    camera->Render();
    EXPECT_EQ(Pixel(0, 0), black);
    // Nothing keeps what was there.
    target->Clear(blue);
    // The blue is put there by hand, so seeing it in the corner proves that no clear ran while the
    // sprite was still drawn.
    camera->clearFlags = CameraClearFlags::Nothing;
    camera->Render();
    EXPECT_EQ(Pixel(0, 0), blue);
    EXPECT_EQ(Pixel(4, 4), red);

    // An inverting effect through a blit with a C++ fragment program.
    ShaderDefinition invert{"Test/Invert", Shader::queueTransparent, {}, {}};
    // Opaque blending replaces what the destination held, and the fixed alpha of 1 keeps the
    // inverted picture solid.
    invert.passes.push_back(ShaderPass{"", BlendState::Opaque(), [](const FragmentInput& in, const ShaderInputs& s) {
                                           const Color c = s.Sample(Shader::PropertyToID("_MainTex"), in.uv);
                                           return Color(1 - c.r, 1 - c.g, 1 - c.b, 1);
                                       }});
    auto material = MakeObject<Material>(Shader::Register(invert));
    camera->clearFlags = CameraClearFlags::SolidColor;
    int effects = 0;
    // Captures the counter and the material by reference, so the camera must not render again once
    // this test has returned.
    camera->SetImageEffect([&](RenderTexture& source, RenderTexture& destination) {
        ++effects;
        // The effect samples one texture while writing the other, so the camera has to supply two
        // different ones.
        EXPECT_NE(&source, &destination);
        Graphics::Blit(&source, &destination, material.get());
    });
    camera->Render();
    EXPECT_EQ(effects, 1);
    // Black inverts to white and red to cyan. The clear flags were set back to SolidColor above,
    // so the corner starts out black again.
    EXPECT_EQ(Pixel(0, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(4, 4), (Color32{0, 255, 255, 255}));
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0u);
    // The registry is not tied to this test's scope, so the shader is taken out by name.
    Shader::Unregister("Test/Invert");
}

// Enabled cameras render in depth order into the screen image; a later camera that does not
// clear draws over the earlier one.
TEST_F(CameraTest, CamerasRenderInDepthOrderToTheScreen) {
    camera->targetTexture = nullptr;
    // The camera made first gets the greater depth, so creation order and render order differ and
    // the list has to be sorted by depth.
    camera->depth = 1;
    camera->clearFlags = CameraClearFlags::Nothing;
    GameObject* object = GameObject::Create("Back");
    object->transform()->SetPosition({0, 0, -10});
    auto* back = object->AddComponent<Camera>();
    back->orthographicSize = 4;
    back->backgroundColor = Color::green();
    back->depth = 0;
    AddSprite("Sprite", red, {0, 0, 0});
    ASSERT_EQ(Camera::allCameras().size(), 2u);
    EXPECT_EQ(Camera::allCameras().front(), back);
    // Found by its MainCamera tag, although the other camera comes first in the list.
    EXPECT_EQ(Camera::main(), camera);
    RenderPipeline::RenderFrame();
    const RenderTexture& screen = RenderPipeline::screen();
    EXPECT_EQ(screen.width(), 8);
    // The back camera's green survives in the corner because the front camera does not clear.
    EXPECT_EQ(screen.data()[0], green);
    EXPECT_EQ(screen.data()[4 * 8 + 4], red);
    // A camera on an inactive object drops out of the list at once, without a frame in between.
    object->SetActive(false);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
}

TEST_F(CameraTest, PointConversionsRoundTrip) {
    // The centre of the view lands at pixel (4, 4), and z is the distance from the camera: 0 -
    // (-10) = 10.
    EXPECT_EQ(camera->WorldToScreenPoint({0, 0, 0}), Vector3(4, 4, 10));
    EXPECT_EQ(camera->WorldToScreenPoint({-4, 4, 2}), Vector3(0, 8, 12));
    // Viewport coordinates run from 0 to 1 across the view: (2 + 4) / 8 = 0.75 and (-2 + 4) / 8 =
    // 0.25.
    EXPECT_EQ(camera->WorldToViewportPoint({2, -2, 0}), Vector3(0.75f, 0.25f, 10));
    // Going back, z is again the distance, so 10 returns to world z = 0.
    EXPECT_EQ(camera->ScreenToWorldPoint({8, 0, 10}), Vector3(4, -4, 0));
    EXPECT_EQ(camera->ViewportToWorldPoint({0.5f, 0.5f, 10}), Vector3(0, 0, 0));
    EXPECT_EQ(camera->ScreenToViewportPoint({2, 6, 1}), Vector3(0.25f, 0.75f, 1));
    // The camera now owns the right half: four pixels wide, with its viewport origin at screen x =
    // 4.
    camera->rect = Rect(0.5f, 0, 0.5f, 1);
    EXPECT_EQ(camera->pixelWidth(), 4);
    EXPECT_EQ(camera->ViewportToScreenPoint({0, 0, 0}), Vector3(4, 0, 0));
}

// A viewport covers part of the target only.
TEST_F(CameraTest, ViewportLimitsClearAndDrawing) {
    // Marks the whole target, so pixels outside the viewport show whether the clear or the sprite
    // touched them.
    target->Clear(blue);
    camera->rect = Rect(0, 0, 0.5f, 1);
    camera->orthographicSize = 4;
    AddSprite("Wide", red, {0, 0, 0}, 8, 2);
    camera->Render();
    EXPECT_EQ(Pixel(0, 0), black);
    EXPECT_EQ(Pixel(5, 0), blue);
    // The sprite is 8 units wide and would reach this column if drawing were not cut off at the
    // viewport.
    EXPECT_EQ(Pixel(5, 4), blue);
    EXPECT_EQ(Pixel(2, 4), red);
}

TEST_F(CameraTest, FlippedSpriteMirrorsAboutPivot) {
    auto texture = MakeObject<Texture2D>(2, 1);
    (void)texture->SetPixels32(std::vector<Color32>{red, green});
    GameObject* object = GameObject::Create("Flip");
    auto* renderer = object->AddComponent<SpriteRenderer>();
    renderer->sprite = Sprite::Create(texture, Rect(0, 0, 2, 1), {0.5f, 0.5f}, 1.0f);
    // Unflipped, red would be in column 3 and green in column 4. Mirroring about the centred pivot
    // swaps them without moving the sprite.
    renderer->flipX = true;
    // Half a unit up, the one-unit-high sprite fills row 4 exactly; at y = 0 it would straddle
    // rows 3 and 4.
    object->transform()->SetPosition({0, 0.5f, 0});
    camera->Render();
    EXPECT_EQ(Pixel(3, 4), green);
    EXPECT_EQ(Pixel(4, 4), red);
}

TEST_F(CameraTest, LineAndMeshRenderersDraw) {
    auto material = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    GameObject* lineObject = GameObject::Create("Line");
    auto* line = lineObject->AddComponent<LineRenderer>();
    line->SetSharedMaterial(material);
    const Vector3 points[] = {{-4, 2, 0}, {4, 2, 0}};
    line->SetPositions(points);
    line->startColor = line->endColor = Color::green();
    // Two units wide around y = 2 covers world 1..3, which is rows 5 and 6; row 4 stays black.
    line->startWidth = line->endWidth = 2;

    GameObject* meshObject = GameObject::Create("Mesh");
    auto mesh = MakeObject<Mesh>();
    // Two quads side by side that share the edge between vertices 1 and 2. They cover rows 0 and
    // 1, the left one columns 0..3 and the right one 4..7.
    mesh->vertices = {{-4, -4, 0}, {0, -4, 0}, {0, -2, 0}, {-4, -2, 0}, {4, -4, 0}, {4, -2, 0}};
    const std::uint32_t left[] = {0, 1, 2, 0, 2, 3};
    const std::uint32_t right[] = {1, 4, 5, 1, 5, 2};
    ASSERT_TRUE(mesh->SetTriangles(left, 0));
    ASSERT_TRUE(mesh->SetTriangles(right, 1));
    meshObject->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    auto* meshRenderer = meshObject->AddComponent<MeshRenderer>();
    auto blueMaterial = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    blueMaterial->SetColor(Color::blue());
    // Materials pair with submeshes by index, so the left quad gets the first and the right one
    // the blue. The first is shared with the line: the line's green comes from its own colours,
    // the quad stays white.
    meshRenderer->SetSharedMaterials({material, blueMaterial});
    // A particle renderer with no particles set up must not disturb the frame.
    meshObject->AddComponent<ParticleSystemRenderer>();

    camera->Render();
    EXPECT_EQ(Pixel(0, 5), green);
    EXPECT_EQ(Pixel(7, 6), green);
    EXPECT_EQ(Pixel(0, 4), black);
    EXPECT_EQ(Pixel(1, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(6, 1), blue);
    EXPECT_EQ(Pixel(6, 2), black);
}

// Instances are made on first access and replace the shared materials for this renderer only.
TEST_F(CameraTest, MaterialInstancesAndPropertyBlocks) {
    SpriteRenderer* a = AddSprite("A", Color32{255, 255, 255, 255}, {-2, 0, 0});
    SpriteRenderer* b = AddSprite("B", Color32{255, 255, 255, 255}, {2, 0, 0});
    auto shared = MakeObject<Material>(Shader::Find("Sprites/Default"));
    shared->name = "Shared";
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // After this call the renderer uses the instance, so sharedMaterial returns it as well, and a
    // second call makes no further copy.
    std::shared_ptr<Material> instance = a->material();
    EXPECT_NE(instance, shared);
    EXPECT_EQ(instance->name, "Shared (Instance)");
    EXPECT_EQ(a->material(), instance);
    EXPECT_EQ(a->sharedMaterial(), instance);
    // Colours the instance alone; the shared material stays white. The block below overrides the
    // colour for the other renderer without changing any material.
    instance->SetColor(Color::red());
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::blue());
    b->SetPropertyBlock(block);
    camera->Render();
    EXPECT_EQ(shared->color(), Color::white());
    EXPECT_EQ(Pixel(2, 4), red);
    EXPECT_EQ(Pixel(6, 4), blue);
    LogCapture log;
    // An unknown name is reported in the log instead of being taken silently.
    a->SetSortingLayerName("Nowhere");
    EXPECT_TRUE(log.Contains(LogType::Error, "Renderer::SetSortingLayerName: no sorting layer named \"Nowhere\""));
}

// The player's render step draws the frame; a scheduled screenshot writes the chosen frame.
TEST_F(CameraTest, PlayerRenderHookAndScreenshot) {
    PlomTest::TempDir dir;
    camera->targetTexture = nullptr;
    AddSprite("Sprite", red, {0, 0, 0});
    Player player;
    // The connection ties drawing to the player's frames for as long as it is held; assigning an
    // empty one further down ends it.
    ScopedConnection rendering = RenderPipeline::Attach(player);
    const std::string path = dir / "shot.png";
    // The 2 means the second frame from here, so no file may exist after the first.
    RenderPipeline::ScheduleScreenshot(player, path, 2);
    player.Frame();
    EXPECT_FALSE(std::filesystem::exists(path));
    player.Frame();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The starting size does not matter: loading the picture resizes the texture to 8.
    auto shot = MakeObject<Texture2D>(1, 1);
    ASSERT_TRUE(shot->LoadImage(bytes));
    EXPECT_EQ(shot->width(), 8);
    EXPECT_EQ(shot->GetPixel(4, 4), red);
    EXPECT_EQ(shot->GetPixel(0, 0), black);
    rendering = {};

    LogCapture log;
    // The folder is not created on demand; the call returns false and logs a single error.
    EXPECT_FALSE(RenderPipeline::WriteScreenshot((dir.Path() / "missing" / "x.png").string()));
    EXPECT_EQ(log.Texts(LogType::Error).size(), 1u);
}

}  // namespace

namespace {

// Copies of renderers and cameras keep their settings and take part like the originals.
TEST_F(CameraTest, InstantiatedRenderersAndCamerasDraw) {
    SpriteRenderer* original = AddSprite("Sprite", red, {-2, 0, 0});
    // Differs from the default of 0, so the check on the copy shows that the setting was carried
    // over.
    original->sortingOrder = 3;
    GameObject* copy = GameObject::Instantiate(*original->gameObject());
    ASSERT_NE(copy, nullptr);
    copy->transform()->SetPosition({2, 0, 0});
    auto* copied = copy->GetComponent<SpriteRenderer>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->sortingOrder, 3);
    // The same sprite object, not a duplicate: copies share their assets.
    EXPECT_EQ(copied->sprite, original->sprite);
    GameObject* cameraCopy = GameObject::Instantiate(*camera->gameObject());
    ASSERT_NE(cameraCopy, nullptr);
    // Copying the camera object is enough to list the new camera. It shares the target texture
    // too, but only the original renders below.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    EXPECT_EQ(cameraCopy->GetComponent<Camera>()->targetTexture, target);
    camera->Render();
    // The original is still at x = -2, so moving the copy left it alone and both are drawn.
    EXPECT_EQ(Pixel(2, 4), red);
    EXPECT_EQ(Pixel(6, 4), red);
}

}  // namespace
