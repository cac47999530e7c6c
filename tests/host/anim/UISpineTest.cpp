#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "../ui/UIScreen.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIToolkit.h"
#include "host/anim/UIMeshRenderer.h"
#include "host/anim/UISpine.h"

namespace {

using namespace Engine;

// The fixture skeleton draws three sub-meshes: body and arm (the page), the additive glow (its
// own material), the shield mesh (the page again). Hiding the glow joins all into one; hiding
// the shield leaves two. Everything runs through the product's frame.
class UISpineTest : public PlomTest::UIScreenTest {
protected:
    UISpine* AddSkeleton(const std::vector<std::string>& hidden = {}) {
        GameObject* object = GameObject::Create("Hero");
        object->transform()->SetParent(panel->transform(), false);
        skeleton = object->AddComponent<SkeletonComponent>();
        skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
        EXPECT_TRUE(skeleton->Initialize(false));
        Hide(hidden);
        skeleton->LateUpdate();
        return object->AddComponent<UISpine>();
    }
    void Hide(const std::vector<std::string>& slots) {
        for (const std::string& slot : slots) {
            skeleton->skeleton->FindSlot(slot)->SetAttachment(nullptr);
        }
    }
    void ShowAll() { skeleton->skeleton->SetSlotsToSetupPose(); }
    static std::vector<UISpineMeshRenderer*> Children(const UISpine& spine) {
        std::vector<UISpineMeshRenderer*> children;
        for (const auto& handle : spine.uiRenderList) {
            children.push_back(handle.Get());
        }
        return children;
    }

    SkeletonComponent* skeleton = nullptr;
};

// Two sub-meshes: two named children under the skeleton, sorted by relative depth at the owner's
// depth, each with its sub-mesh's material, vertices and triangles only (the shared buffer is
// larger than what any one sub-mesh uses).
TEST_F(UISpineTest, OneChildPerSubMesh) {
    UISpine* spine = AddSkeleton({"shield"});
    spine->SetDepth(4);
    Frames(1);
    ASSERT_EQ(spine->subMeshCount(), 2);
    ASSERT_EQ(spine->subMaterialCount(), 2);
    const auto children = Children(*spine);
    ASSERT_EQ(children.size(), 2u);
    const SkeletonMeshGenerator& generator = skeleton->meshGenerator;
    EXPECT_GT(generator.vertexBuffer.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const UISpineMeshRenderer* child = children[static_cast<std::size_t>(i)];
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->gameObject()->name, "UISpineMesh_" + std::to_string(i + 1));
        EXPECT_EQ(child->transform()->parent(), spine->transform());
        EXPECT_EQ(child->depth(), 4);
        EXPECT_EQ(child->relativeDepth(), i);
        EXPECT_EQ(child->material(), skeleton->rendererBuffers.submeshMaterials[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(skeleton->GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(skeleton->useForUi);
    // Body and arm: two quads; the glow: one quad, its vertices copied from after the body's.
    const UIGeometry& body = children[0]->geometry();
    const UIGeometry& glow = children[1]->geometry();
    EXPECT_EQ(body.verts.size(), 8u);
    EXPECT_EQ(body.customIndices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    ASSERT_EQ(glow.verts.size(), 4u);
    EXPECT_EQ(glow.verts[0], generator.vertexBuffer[8]);
    EXPECT_EQ(glow.customIndices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
    // The glow slot is half transparent: its colour reaches the widget times the widget's alpha.
    EXPECT_NEAR(glow.cols[0].a, 128.0f / 255.0f, 1e-3f);
}

// Three sub-meshes, then one, then three again, as the frame sees the skeleton change: the
// children stay, the idle ones active at alpha 0.001 drawing nothing, and come back at alpha 1.
TEST_F(UISpineTest, ChildrenWaitWhileTheSkeletonHasFewerSubMeshes) {
    UISpine* spine = AddSkeleton();
    Frames(1);
    ASSERT_EQ(spine->lastSubMeshCount, 3);
    const auto before = Children(*spine);
    ASSERT_EQ(before.size(), 3u);

    Hide({"glow"});
    Frames(1);
    EXPECT_EQ(spine->lastSubMeshCount, 1);
    ASSERT_EQ(Children(*spine), before);
    EXPECT_FLOAT_EQ(before[0]->alpha(), 1.0f);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(before[i]->gameObject()->activeSelf());
        EXPECT_FLOAT_EQ(before[i]->alpha(), 0.001f);
        EXPECT_TRUE(before[i]->geometry().verts.empty());
    }
    EXPECT_EQ(before[0]->geometry().verts.size(), 12u);

    ShowAll();
    Frames(1);
    EXPECT_EQ(Children(*spine), before);
    for (UISpineMeshRenderer* child : before) {
        EXPECT_FLOAT_EQ(child->alpha(), 1.0f);
        EXPECT_FALSE(child->geometry().verts.empty());
    }
    EXPECT_EQ(spine->transform()->childCount(), 3u);
}

struct LateCase {
    const char* name;
    // The skeleton component comes after UISpine woke, not only its data.
    bool componentAfter;
};

class UISpineLate : public UISpineTest, public ::testing::WithParamInterface<LateCase> {};

// A skeleton that waits for its data, or comes after UISpine: no children until it has
// sub-meshes, then the frame makes them without being asked.
TEST_P(UISpineLate, ChildrenFollowASkeletonThatArrivesLate) {
    GameObject* object = GameObject::Create("Late");
    object->transform()->SetParent(panel->transform(), false);
    if (!GetParam().componentAfter) {
        skeleton = object->AddComponent<SkeletonComponent>();
    }
    auto* spine = object->AddComponent<UISpine>();
    Frames(1);
    if (GetParam().componentAfter) {
        skeleton = object->AddComponent<SkeletonComponent>();
    }
    EXPECT_EQ(spine->subMeshCount(), 0);
    EXPECT_TRUE(spine->uiRenderList.empty());
    skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
    ASSERT_TRUE(skeleton->Initialize(false));
    Frames(1);
    EXPECT_EQ(spine->uiRenderList.size(), 3u);
    // The renderer the skeleton added stays off: the widgets draw it.
    EXPECT_FALSE(object->GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(skeleton->useForUi);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, UISpineLate,
                         ::testing::Values(LateCase{"data_after", false}, LateCase{"component_after", true}),
                         [](const ::testing::TestParamInfo<LateCase>& row) { return std::string(row.param.name); });

struct SizeCase {
    const char* name;
    int width;
    int height;
    int childWidth;
    int childHeight;
};

class UISpineSize : public UISpineTest, public ::testing::WithParamInterface<SizeCase> {};

// Children are a hundredth of the owner's size, rounded toward zero; their minimum is 0.
TEST_P(UISpineSize, ChildrenTakeAHundredth) {
    const SizeCase& c = GetParam();
    UISpine* spine = AddSkeleton();
    spine->SetWidth(c.width);
    spine->SetHeight(c.height);
    for (const UISpineMeshRenderer* child : Children(*spine)) {
        EXPECT_EQ(child->width(), c.childWidth);
        EXPECT_EQ(child->height(), c.childHeight);
    }
    EXPECT_EQ(spine->width(), c.width);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UISpineSize,
                         ::testing::Values(SizeCase{"hundreds", 250, 120, 2, 1}, SizeCase{"below_a_hundred", 99, 99, 0, 0},
                                           SizeCase{"negative", -250, -1, 0, 0}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

// The switch passes to the children only when it changes; corners always pass.
TEST_F(UISpineTest, CustomCornersPassToChildren) {
    UISpine* spine = AddSkeleton();
    UISpineMeshRenderer* child = Children(*spine)[0];
    child->SetCustomCorner({1, 2, 3, 4});
    spine->SetUseCustomCorner(false);
    EXPECT_EQ(child->customCorner(), (Vector4{1, 2, 3, 4}));
    spine->SetUseCustomCorner(true);
    EXPECT_TRUE(child->useCustomCorner());
    EXPECT_EQ(child->customCorner(), (Vector4{}));
    spine->SetCustomCorner({-5, -6, 7, 8});
    for (const UISpineMeshRenderer* each : Children(*spine)) {
        EXPECT_TRUE(each->useCustomCorner());
        EXPECT_EQ(each->customCorner(), (Vector4{-5, -6, 7, 8}));
        EXPECT_EQ(each->localCorners()[0], (Vector3{-5, -6, 0}));
    }
}

// Disabling hides every child; enabling rebuilds, the idle ones back at alpha 0.001. Destroying
// the owner takes the widgets and the references with it.
TEST_F(UISpineTest, DisableEnableAndDestroy) {
    UISpine* spine = AddSkeleton();
    Frames(1);
    Hide({"glow"});
    Frames(1);
    spine->SetEnabled(false);
    const auto children = Children(*spine);
    for (const UISpineMeshRenderer* child : children) {
        EXPECT_FALSE(child->gameObject()->activeSelf());
    }
    Frames(1);
    spine->SetEnabled(true);
    EXPECT_TRUE(children[0]->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(children[0]->alpha(), 1.0f);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(children[i]->gameObject()->activeSelf());
        EXPECT_FLOAT_EQ(children[i]->alpha(), 0.001f);
    }
    const Handle<UISpineMeshRenderer> first(children[0]);
    Object::Destroy(spine);
    Frames(1);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(skeleton->gameObject()->GetComponent<UISpine>(), nullptr);
}

// A copy of the object brings copies of the children; the copy's owner takes them instead of
// adding more, and the originals keep drawing the original.
TEST_F(UISpineTest, CopiesAdoptTheirCopiedChildren) {
    UISpine* spine = AddSkeleton();
    Frames(1);
    GameObject* copy = GameObject::Instantiate(*spine->gameObject(), panel->transform());
    Frames(1);
    auto* copied = copy->GetComponent<UISpine>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copy->transform()->childCount(), 3u);
    for (const UISpineMeshRenderer* child : Children(*copied)) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->transform()->parent(), copy->transform());
        EXPECT_EQ(child->uiSpine.Get(), copied);
    }
    for (const UISpineMeshRenderer* child : Children(*spine)) {
        EXPECT_EQ(child->uiSpine.Get(), spine);
    }
}

// Drawn by the panel, a skeleton looks as its own renderer draws it: every sub-mesh's material,
// the additive glow, and the shield's dark colour (tint black) carried as the second colour.
TEST_F(UISpineTest, DrawsAsItsOwnRendererDoes) {
    player->SetRenderEveryFrame(true);
    UISpine* spine = nullptr;
    GameObject* object = GameObject::Create("Hero");
    object->transform()->SetParent(panel->transform(), false);
    object->transform()->SetLocalScale({0.5f, 0.5f, 1});
    skeleton = object->AddComponent<SkeletonComponent>();
    skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
    ASSERT_TRUE(skeleton->Initialize(false));
    skeleton->skeleton->FindSlot("shield")->darkColor = {0.1f, 0.7f, 0.1f, 1};
    Frames(1);
    ASSERT_TRUE(skeleton->meshGenerator.tintBlack());
    const RenderTexture& screen = RenderPipeline::screen();
    const std::vector<Color32> direct(screen.data(), screen.data() + screen.width() * screen.height());
    spine = object->AddComponent<UISpine>();
    Frames(1);
    EXPECT_FALSE(spine->uiRenderList.empty());
    int differing = 0, drawn = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        const Color32 a = direct[i], b = screen.data()[i];
        drawn += a.r != a.b ? 1 : 0;
        differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2 ? 1 : 0;
    }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(differing, 0);
}

// A child whose widget something else destroyed is made again on its own object and slot.
TEST_F(UISpineTest, ADestroyedChildIsMadeAgainInItsPlace) {
    UISpine* spine = AddSkeleton();
    Frames(1);
    GameObject* second = Children(*spine)[1]->gameObject();
    Object::Destroy(Children(*spine)[1]);
    Frames(1);
    EXPECT_EQ(spine->uiRenderList[1].Get(), nullptr);
    spine->UpdateUISpineMeshRenderers();
    ASSERT_NE(spine->uiRenderList[1].Get(), nullptr);
    EXPECT_EQ(spine->uiRenderList[1]->gameObject(), second);
    EXPECT_EQ(spine->uiRenderList[1]->relativeDepth(), 1);
    EXPECT_EQ(spine->transform()->childCount(), 3u);
    Frames(1);
    EXPECT_FALSE(spine->uiRenderList[1]->geometry().verts.empty());
}

// Prefabs author the owner's stored settings and the mesh widget's widget fields; a value of the
// wrong kind is refused.
TEST_F(UISpineTest, AuthoredFields) {
    UIToolkit::RegisterComponentTypes();
    RegisterUISpineComponents();
    ASSERT_TRUE(ComponentRegistry::Contains("UISpine"));
    ASSERT_TRUE(ComponentRegistry::Contains("UIMeshRenderer"));
    UISpine& spine = *GameObject::Create("Authored")->AddComponent<UISpine>();
    const ComponentField* depth = ComponentFields::Find("UISpine", "m_depth");
    const ComponentField* corner = ComponentFields::Find("UISpine", "mCustomCorner");
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(depth->set(spine, FieldValue(7)));
    EXPECT_EQ(spine.m_depth, 7);
    EXPECT_FALSE(depth->set(spine, FieldValue(std::string("seven"))));
    EXPECT_EQ(spine.m_depth, 7);
    EXPECT_NE(ComponentFields::Find("UIMeshRenderer", "color"), nullptr);
}

// A four-vertex mesh without colours draws in the widget's colour, with the renderer's material
// and the renderer off while the widget is on; a mesh's own colours win; no mesh draws nothing.
TEST_F(UISpineTest, MeshRendererDrawsItsMesh) {
    GameObject* object = GameObject::Create("Mesh");
    object->transform()->SetParent(panel->transform(), false);
    auto mesh = MakeObject<Mesh>();
    mesh->vertices = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(mesh->SetTriangles(std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
    auto* filter = object->AddComponent<MeshFilter>();
    auto* renderer = object->AddComponent<MeshRenderer>();
    auto material = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
    renderer->SetSharedMaterial(material);
    auto* widget = object->AddComponent<UIMeshRenderer>();
    widget->SetColor({0.2f, 0.4f, 0.6f, 1});
    EXPECT_FALSE(renderer->enabled());
    EXPECT_EQ(widget->material(), material);
    Frames(1);
    EXPECT_TRUE(widget->geometry().verts.empty());

    filter->SetSharedMesh(mesh);
    Frames(1);
    ASSERT_EQ(widget->geometry().cols.size(), 4u);
    for (const Color& c : widget->geometry().cols) {
        EXPECT_EQ(c, (Color{0.2f, 0.4f, 0.6f, 1}));
    }
    ASSERT_EQ(panel->drawCalls().size(), 1u);
    EXPECT_EQ(panel->drawCalls()[0].Get()->indices.size(), 6u);

    mesh->colors.assign(4, Color{1, 0, 0, 1});
    Frames(1);
    EXPECT_EQ(widget->geometry().cols[3], (Color{1, 0, 0, 1}));

    widget->SetEnabled(false);
    EXPECT_TRUE(renderer->enabled());
}

}  // namespace
