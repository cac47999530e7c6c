/*
 * Checks that meshes and particles can be slotted between UI draw calls by render queue.
 * SortFixture pins two panels to known starting queues, 3000 and 3010, so each expected queue can
 * be written as a plain number. The tests hang a renderer and a sort component on an object, point
 * the component at a widget, run frames and then read the material's queue, in one test together
 * with screen pixels. Objects are mostly assembled inactive and woken last, so the sort component
 * starts with its widget and type already set.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "RenderUtilFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "host/render/UIParticleDepth.h"
#include "host/render/UIParticleSort.h"
#include "host/render/UISortBehavior.h"
#include "support/render/Colors.h"

using namespace Engine;

namespace RenderUtilTest {
namespace {

using RenderType = UISortBehavior::RenderType;

// Two panels with draw calls at queues 3000 (red, the whole screen) and 3010 (green, the left
// half); a blue 20 x 20 mesh in the middle sorts against one of them.
class SortFixture : public RenderUtilFixture {
protected:
    // Both panels use a fixed starting queue rather than an assigned one, and the gap of ten
    // leaves free numbers between them: a mesh one above red (3001) and one below green (3009) are
    // both still between the two.
    void SetUp() override {
        MakeScreen(40, 40, 40, 40);
        panel->renderQueue = UIRenderQueue::StartAt;
        panel->startingRenderQueue = 3000;
        GameObject* upperObject = GameObject::Create("Upper");
        upperObject->transform()->SetParent(root->transform(), false);
        upper = upperObject->AddComponent<UIPanel>();
        upper->SetDepth(1);
        upper->renderQueue = UIRenderQueue::StartAt;
        upper->startingRenderQueue = 3010;
        GameObject* greenObject = GameObject::Create("Green");
        greenObject->transform()->SetParent(upperObject->transform(), false);
        // The widget is 20 wide and centred on x -10, so it covers -20 to 0, the left half of the
        // 40-wide screen.
        greenObject->transform()->SetLocalPosition({-10, 0, 0});
        green = greenObject->AddComponent<UITexture>();
        green->SetMainTexture(Solid(2, 2, {0, 255, 0, 255}));
        green->SetWidth(20);
        green->SetHeight(40);
    }

    // Builds a 20 x 20 square centred on the parent and returns its renderer. It creates the child
    // object itself, so a parent that is still inactive keeps the mesh asleep until the test wakes
    // it.
    MeshRenderer* AddMesh(GameObject* parent) {
        GameObject* object = GameObject::Create("Mesh");
        object->transform()->SetParent(parent->transform(), false);
        auto mesh = MakeObject<Mesh>();
        mesh->vertices = {{-10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {10, -10, 0}};
        mesh->colors = {Color::white(), Color::white(), Color::white(), Color::white()};
        mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // Two triangles share the diagonal from corner 0 to corner 2 and run round the square in
        // the same direction, so both face the same way.
        const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        (void)mesh->SetTriangles(std::span<const std::uint32_t>(triangles));
        mesh->RecalculateBounds();
        object->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
        auto* renderer = object->AddComponent<MeshRenderer>();
        // Each mesh gets a new material, so a queue set on one cannot show up on another. Until
        // something sorts it, its queue is 3000, which the test without a draw call relies on.
        auto material = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
        material->SetMainTexture(Texture2D::whiteTexture());
        material->SetColor(Color::blue());
        renderer->SetSharedMaterial(material);
        return renderer;
    }

    UIPanel* upper = nullptr;
    UITexture* green = nullptr;
};

// One placement of the mesh: which widget it sorts against, on which side, and the queue and two
// colours that must follow.
struct SortCase {
    const char* name;
    bool againstGreen;
    RenderType type;
    int queue;
    // Screen pixels left (over the green half) and right (over red) of the middle.
    Color32 left;
    Color32 right;
};

using PlomTest::Colors::red;
constexpr Color32 greenPixel{0, 255, 0, 255};
using PlomTest::Colors::blue;

class UISortTest : public SortFixture, public ::testing::WithParamInterface<SortCase> {};

// Golden pixels of a 40 x 40 screen, exact colours (every channel within 2).
TEST_P(UISortTest, DrawsTheMeshBetweenTheDrawCalls) {
    const SortCase& c = GetParam();
    GameObject* holder = GameObject::Create("Holder");
    holder->SetActive(false);
    holder->transform()->SetParent(root->transform(), false);
    MeshRenderer* renderer = AddMesh(holder);
    auto* sort = holder->AddComponent<UISortBehavior>();
    // The cast gives the conditional a UIWidget pointer as its type, which is what the handle
    // holds.
    sort->widgetInFrontOfMe = Handle<UIWidget>(c.againstGreen ? static_cast<UIWidget*>(green) : backdrop);
    sort->m_type = c.type;
    holder->SetActive(true);
    Frame(2);
    WriteScreen(std::string("sort_") + c.name);
    EXPECT_EQ(renderer->sharedMaterial()->renderQueue(), c.queue);
    EXPECT_NE(renderer->sharedMaterial()->name.find("Instance"), std::string::npos) << "its own copy";
    const auto near = [](Color32 a, Color32 b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    };
    // The mesh covers screen x 10 to 30. Pixel 15 is inside it over the green half, 25 is inside
    // it over plain red, and 35 is past its edge, where the backdrop must show unchanged.
    EXPECT_TRUE(near(Pixel(15, 20), c.left))
        << "left " << int(Pixel(15, 20).r) << "," << int(Pixel(15, 20).g);
    EXPECT_TRUE(near(Pixel(25, 20), c.right))
        << "right " << int(Pixel(25, 20).r) << "," << int(Pixel(25, 20).b);
    EXPECT_TRUE(near(Pixel(35, 20), red)) << "outside the mesh";
}

// FRONT adds one to the widget's queue and BACK takes one away: 3000 gives 3001 or 2999, and 3010
// gives 3011 or 3009. At 3001 and 3009 the mesh covers red but green covers the mesh, so the left
// pixel is green and the right blue. At 3011 it covers both. At 2999 even the backdrop hides it.
INSTANTIATE_TEST_SUITE_P(
    Queues, UISortTest,
    ::testing::Values(SortCase{"front_of_red", false, RenderType::FRONT, 3001, greenPixel, blue},
                      SortCase{"behind_green", true, RenderType::BACK, 3009, greenPixel, blue},
                      SortCase{"front_of_green", true, RenderType::FRONT, 3011, blue, blue},
                      SortCase{"behind_red", false, RenderType::BACK, 2999, greenPixel, red}),
    [](const ::testing::TestParamInfo<SortCase>& row) { return std::string(row.param.name); });

TEST_F(SortFixture, NothingChangesWithoutADrawCallOrMaterials) {
    GameObject* holder = GameObject::Create("Holder");
    holder->SetActive(false);
    MeshRenderer* renderer = AddMesh(holder);
    // This second mesh sits below the first and has its material list emptied, so the sort meets a
    // renderer with nothing to change and must leave the list empty.
    MeshRenderer* bare = AddMesh(renderer->gameObject());
    bare->SetSharedMaterials({});
    auto* sort = holder->AddComponent<UISortBehavior>();
    sort->widgetInFrontOfMe = Handle<UIWidget>(green);
    // An inactive widget gets no draw call, so there is no queue to sort against and the material
    // keeps its 3000.
    green->gameObject()->SetActive(false);
    holder->SetActive(true);
    Frame(2);
    EXPECT_EQ(renderer->sharedMaterial()->renderQueue(), 3000) << "the widget has no draw call";
    // The sort component is not touched again: once the widget draws, a later frame applies 3010 +
    // 1 = 3011. The type was never set here, so this also pins FRONT as the default.
    green->gameObject()->SetActive(true);
    Frame(2);
    EXPECT_EQ(renderer->sharedMaterial()->renderQueue(), 3011);
    EXPECT_TRUE(bare->sharedMaterials().empty());
}

// Two trees are compared. In the first, the object with the sort component also has a particle
// system; in the second, the system is only on a child.
TEST_F(SortFixture, ParticlesFollowTheWidgetOnlyWithTheirOwnSystem) {
    auto material = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    GameObject* effect = GameObject::Create("Effect");
    effect->SetActive(false);
    effect->AddComponent<ParticleSystem>();
    auto* own = effect->AddComponent<ParticleSystemRenderer>();
    own->SetSharedMaterial(material);
    GameObject* spark = GameObject::Create("Spark");
    spark->transform()->SetParent(effect->transform(), false);
    auto* child = spark->AddComponent<ParticleSystemRenderer>();
    child->SetSharedMaterial(material);
    GameObject* empty = GameObject::Create("NoMaterial");
    empty->transform()->SetParent(effect->transform(), false);
    // A renderer without a material still counts towards the three found below, and must not upset
    // the queue update.
    empty->AddComponent<ParticleSystemRenderer>();
    auto* sort = effect->AddComponent<UIParticleSort>();
    sort->widgetInFrontOfMe = Handle<UIWidget>(green);
    sort->m_type = RenderType::BACK;

    GameObject* plain = GameObject::Create("Plain");
    plain->SetActive(false);
    GameObject* plainChild = GameObject::Create("PlainChild");
    plainChild->transform()->SetParent(plain->transform(), false);
    auto* unsorted = plainChild->AddComponent<ParticleSystemRenderer>();
    auto other = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    unsorted->SetSharedMaterial(other);
    plainChild->AddComponent<ParticleSystem>();
    auto* plainSort = plain->AddComponent<UIParticleSort>();
    plainSort->widgetInFrontOfMe = Handle<UIWidget>(green);

    effect->SetActive(true);
    plain->SetActive(true);
    Frame(2);
    EXPECT_EQ(sort->renderers.size(), 3u);
    // BACK against green gives 3010 - 1 = 3009. The change lands on the material object that two
    // renderers share, not on a copy.
    EXPECT_EQ(material->renderQueue(), 3009) << "the shared material moves";
    EXPECT_TRUE(plainSort->renderers.empty());
    EXPECT_EQ(other->renderQueue(), 3000) << "systems only below the object are left alone";

    sort->m_type = RenderType::FRONT;
    // A direct call behaves differently from the first pass: the renderer ends up with a material
    // of its own, so the pointer held by the test no longer matches.
    sort->updateByRenderQueue();
    EXPECT_EQ(own->sharedMaterial()->renderQueue(), 3011) << "own copies take the queue";
    EXPECT_NE(own->sharedMaterial(), material);
}

// Between the red backdrop (3000) and a widget above it, the particles take the queue of their own
// draw call; without a particle renderer the widget stays out of the panel.
TEST_F(SortFixture, ParticleDepthTakesTheQueueOfItsOwnDrawCall) {
    GameObject* above = GameObject::Create("Above");
    above->transform()->SetParent(panel->transform(), false);
    auto* cover = above->AddComponent<UITexture>();
    cover->SetMainTexture(Solid(2, 2, {0, 0, 255, 255}));
    // Depths 0, 5 and 10 for the backdrop, the particles and this cover fix the drawing order
    // within one panel.
    cover->SetDepth(10);

    GameObject* effect = GameObject::Create("Effect");
    effect->SetActive(false);
    effect->transform()->SetParent(panel->transform(), false);
    auto* renderer = effect->AddComponent<ParticleSystemRenderer>();
    renderer->SetSharedMaterial(MakeObject<Material>(Shader::Find("Unlit/Transparent Colored")));
    auto* depth = effect->AddComponent<UIParticleDepth>();
    depth->SetDepth(5);

    GameObject* lone = GameObject::Create("Lone");
    lone->transform()->SetParent(panel->transform(), false);
    // This one has no particle renderer beside it, so it should never get a draw call and its
    // queue reads 0.
    auto* alone = lone->AddComponent<UIParticleDepth>();

    effect->SetActive(true);
    Frame(2);
    ASSERT_NE(depth->drawCall(), nullptr);
    // The panel numbers its draw calls upwards from 3000 in depth order: the backdrop has 3000,
    // the particles 3001 and the cover 3002. The particle material must take the same number as
    // its draw call.
    EXPECT_EQ(depth->CurrentRenderQueue(), 3001);
    EXPECT_EQ(renderer->sharedMaterial()->renderQueue(), 3001);
    EXPECT_EQ(depth->material(), renderer->sharedMaterial());
    ASSERT_NE(cover->drawCall(), nullptr);
    EXPECT_EQ(cover->drawCall()->renderQueue, 3002);
    EXPECT_EQ(alone->drawCall(), nullptr);
    EXPECT_EQ(alone->CurrentRenderQueue(), 0);
}

}  // namespace
}  // namespace RenderUtilTest
