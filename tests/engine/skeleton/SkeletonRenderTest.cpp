#include "engine/skeleton/SkeletonComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <iterator>

#include "SkeletonFixtures.h"
#include "support/render/TestScreen.h"
#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonMeshGenerator.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

constexpr int width = 128;
constexpr int height = 64;
// Golden pictures may differ by this much per channel (rounding of the blend), nowhere more.
constexpr int tolerance = 2;

// A 128 x 64 target over 8 x 4 units; the fixture skeleton at 1/16 unit per pixel, its root at
// (-2, 0). Frames are 1/20 s on the headless player.
class SkeletonRenderTest : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        auto scene = SkeletonFixtures::MakeHeroScene(width, height);
        target = scene.target;
        camera = scene.camera;
        component = scene.component;
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            player.Frame();
        }
    }

    Color32 Pixel(int x, int y) const { return target->data()[y * width + x]; }

    // Compares the target with tests/engine/skeleton/golden/<name>.png; the picture made is left
    // beside the test program as <name>.png to look at. PLOM_UPDATE_GOLDEN=1 rewrites the golden.
    void ExpectGolden(const std::string& name) {
        camera->Render();
        PlomTest::ExpectGolden(*target, "tests/engine/skeleton/golden", name + ".png", name, tolerance);
    }

    Player player{PlayerSettings{PlayerMode::Headless, 20, 0}};
    std::shared_ptr<RenderTexture> target;
    Camera* camera = nullptr;
    SkeletonComponent* component = nullptr;
};

struct PoseCase {
    const char* name;
    const char* animation;  // empty: the setup pose
    bool loop;
    int frames;
};

class SkeletonPoses : public SkeletonRenderTest, public ::testing::WithParamInterface<PoseCase> {};

// Posed skeletons at fixed times of their animations, drawn through the product's frame.
TEST_P(SkeletonPoses, MatchGoldenPictures) {
    const PoseCase& c = GetParam();
    component->AnimationName = c.animation;
    component->loop = c.loop;
    ASSERT_TRUE(component->Initialize(false));
    Frames(c.frames);
    ExpectGolden(c.name);
}

const PoseCase poseCases[] = {
    {"setup", "", false, 1},
    {"idle_quarter", "idle", true, 5},   // 0.25 s: arm at 45 degrees
    {"idle_half", "idle", true, 10},     // 0.5 s: arm straight up
    {"walk_half", "walk", false, 10},    // 0.5 s: body 50 px to the right
    {"blink_late", "blink", false, 10},  // glow hidden after 0.25 s
};
INSTANTIATE_TEST_SUITE_P(Poses, SkeletonPoses, ::testing::ValuesIn(poseCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Sub-meshes split where the material changes (the additive slot on a straight page draws with
// an additive copy); the material override and per-slot materials replace the page's.
TEST_F(SkeletonRenderTest, SubMeshesFollowMaterials) {
    ASSERT_TRUE(component->Initialize(false));
    Frames(1);
    const auto& materials = component->rendererBuffers.submeshMaterials;
    ASSERT_EQ(materials.size(), 3u);
    const auto page = component->skeletonDataAsset->atlasAssets[0]->materials[0];
    EXPECT_EQ(materials[0], page);
    EXPECT_NE(materials[1], page);
    EXPECT_EQ(materials[1]->shader()->name, "Skeleton/Additive");
    EXPECT_EQ(materials[2], page);
    EXPECT_EQ(component->currentInstructions.submeshInstructions[0].endSlot, 2);
    auto* renderer = component->GetComponent<MeshRenderer>();
    EXPECT_EQ(renderer->sharedMaterials(), materials);
    EXPECT_EQ(component->GetComponent<MeshFilter>()->sharedMesh()->subMeshCount(), 3);

    auto replacement = MakeObject<Material>(*page);
    component->customMaterialOverride[page] = replacement;
    Frames(1);
    EXPECT_EQ(component->rendererBuffers.submeshMaterials[0], replacement);
    auto special = MakeObject<Material>(*page);
    component->customSlotMaterials[component->skeleton->FindSlot("shield")] = special;
    Frames(1);
    EXPECT_EQ(component->rendererBuffers.submeshMaterials.back(), special);
}

// Each sub-mesh's index list holds exactly its run's triangles, over its run's vertices, also
// when runs merge from one frame to the next (lists are reused, not rebuilt).
TEST_F(SkeletonRenderTest, IndexListsMatchTheirRuns) {
    ASSERT_TRUE(component->Initialize(false));
    auto expectRuns = [&](std::size_t runs) {
        const auto& instructions = component->currentInstructions.submeshInstructions;
        const auto& lists = component->meshGenerator.submeshes;
        ASSERT_EQ(instructions.size(), runs);
        ASSERT_EQ(lists.size(), runs);
        std::uint32_t first = 0;
        for (std::size_t i = 0; i < runs; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lists[i].size(), static_cast<std::size_t>(instructions[i].triangleCount) * 3);
            const std::uint32_t end = first + static_cast<std::uint32_t>(instructions[i].vertexCount);
            for (const std::uint32_t index : lists[i]) {
                EXPECT_TRUE(index >= first && index < end) << index;
            }
            first = end;
        }
        EXPECT_EQ(first, static_cast<std::uint32_t>(component->meshGenerator.vertexCount()));
    };
    Frames(1);
    expectRuns(3);
    // Without the additive glow between them, the page's slots make one run.
    component->skeleton->FindSlot("glow")->SetAttachment(nullptr);
    component->LateUpdate();
    expectRuns(1);
    component->skeleton->SetSlotsToSetupPose();
    component->LateUpdate();
    expectRuns(3);
}

// The same vertices (bit for bit: NaN too), UVs, colours, dark colours, index lists and runs.
// Blend variants are each generator's own: the same shader and name over the same page.
void ExpectSameMesh(const SkeletonMeshGenerator& a, const SkeletonRenderInstructions& aRuns,
                    const SkeletonMeshGenerator& b, const SkeletonRenderInstructions& bRuns) {
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    ASSERT_EQ(a.tintBlack(), b.tintBlack());
    if (a.tintBlack()) {
        ASSERT_GE(a.darkColorBuffer.size(), static_cast<std::size_t>(a.vertexCount()));
        ASSERT_GE(b.darkColorBuffer.size(), static_cast<std::size_t>(b.vertexCount()));
    }
    for (int v = 0; v < a.vertexCount(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(std::memcmp(&a.vertexBuffer[v], &b.vertexBuffer[v], sizeof(Vector3)), 0)
            << a.vertexBuffer[v].x << ", " << a.vertexBuffer[v].y << " vs " << b.vertexBuffer[v].x << ", " << b.vertexBuffer[v].y;
        EXPECT_EQ(a.uvBuffer[v].x, b.uvBuffer[v].x);
        EXPECT_EQ(a.uvBuffer[v].y, b.uvBuffer[v].y);
        EXPECT_EQ(a.colorBuffer[v], b.colorBuffer[v]);
        if (a.tintBlack()) {
            EXPECT_EQ(a.darkColorBuffer[v], b.darkColorBuffer[v]);
        }
    }
    EXPECT_EQ(a.submeshes, b.submeshes);
    ASSERT_EQ(aRuns.submeshInstructions.size(), bRuns.submeshInstructions.size());
    for (std::size_t i = 0; i < aRuns.submeshInstructions.size(); ++i) {
        const SubmeshInstruction &x = aRuns.submeshInstructions[i], &y = bRuns.submeshInstructions[i];
        EXPECT_EQ(x.material->shader(), y.material->shader());
        EXPECT_EQ(x.material->name, y.material->name);
        EXPECT_EQ(std::tie(x.startSlot, x.endSlot, x.vertexCount, x.triangleCount),
                  std::tie(y.startSlot, y.endSlot, y.vertexCount, y.triangleCount));
    }
}

// Region slots that follow one another on one material take a shorter way than the rest; the
// mesh must be the one the general way builds (an override that replaces nothing forces it).
struct PlainRunCase {
    const char* name;
    std::function<void(Skeleton&)> change;
};

class PlainRuns : public SkeletonRenderTest, public ::testing::WithParamInterface<PlainRunCase> {};

TEST_P(PlainRuns, BuildWhatTheGeneralWayBuilds) {
    ASSERT_TRUE(component->Initialize(false));
    component->state->SetAnimation(0, "walk", true);
    Frames(3);
    Skeleton& skeleton = *component->skeleton;
    GetParam().change(skeleton);
    skeleton.UpdateWorldTransform();
    SkeletonMeshGenerator plain, general;
    const std::map<const Slot*, std::shared_ptr<Material>> nothing{{skeleton.slots[0].get(), nullptr}};
    general.slotMaterials = &nothing;
    SkeletonRenderInstructions plainRuns, generalRuns;
    SkeletonRendererBuffers plainBuffers, generalBuffers;
    // Twice: the second build reuses buffers cut to the first one's size.
    for (int round = 0; round < 2; ++round) {
        plain.Generate(skeleton, plainRuns, plainBuffers);
        general.Generate(skeleton, generalRuns, generalBuffers);
    }
    ExpectSameMesh(plain, plainRuns, general, generalRuns);
}

const PlainRunCase plainRunCases[] = {
    {"as_animated", [](Skeleton&) {}},
    {"glow_hidden_joins_the_runs", [](Skeleton& skeleton) { skeleton.FindSlot("glow")->SetAttachment(nullptr); }},
    {"arm_faded_out_mid_run", [](Skeleton& skeleton) { skeleton.FindSlot("arm")->color.a = 0; }},
    {"slots_tinted_apart",
     [](Skeleton& skeleton) {
         skeleton.color = Color(0.5f, 0.8f, 1, 0.9f);
         skeleton.FindSlot("shield")->color = Color(1, 0, 0, 0.5f);
     }},
    {"draw_order_reversed",
     [](Skeleton& skeleton) { std::reverse(skeleton.drawOrder.begin(), skeleton.drawOrder.end()); }},
    {"bone_inactive", [](Skeleton& skeleton) { skeleton.FindBone("arm")->active = false; }},
};

INSTANTIATE_TEST_SUITE_P(Mesh, PlainRuns, ::testing::ValuesIn(plainRunCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A frame whose slots show what they showed the frame before keeps its colours and index lists.
// After each change between frames the product's frame must build what a fresh generator builds
// from the same pose, on the frame of the change and on the one after it.
struct ReplayCase {
    const char* name;
    std::function<void(SkeletonComponent&)> change;
};

class MeshReplay : public SkeletonRenderTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(MeshReplay, BuildsWhatAFreshGeneratorBuilds) {
    ASSERT_TRUE(component->Initialize(false));
    component->state->SetAnimation(0, "walk", true);
    Frames(3);
    GetParam().change(*component);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frames(1);
        SkeletonMeshGenerator fresh;
        fresh.materialOverride = &component->customMaterialOverride;
        fresh.slotMaterials = &component->customSlotMaterials;
        fresh.zSpacing = component->meshGenerator.zSpacing;
        SkeletonRenderInstructions runs;
        SkeletonRendererBuffers buffers;
        fresh.Generate(*component->skeleton, runs, buffers);
        ExpectSameMesh(component->meshGenerator, component->currentInstructions, fresh, runs);
        EXPECT_EQ(component->rendererBuffers.submeshMaterials.size(), buffers.submeshMaterials.size());
    }
}

// A layout that changes every frame is kept less often, and every frame is still the fresh one.
TEST_F(SkeletonRenderTest, MeshChangingEveryFrameBuildsWhatAFreshGeneratorBuilds) {
    ASSERT_TRUE(component->Initialize(false));
    component->state->SetAnimation(0, "walk", true);
    Slot& glow = *component->skeleton->FindSlot("glow");
    Attachment* shown = glow.attachment();
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        // Shown and hidden in turns, with quiet stretches now and then that replay.
        if (frame % 10 < 7) {
            glow.SetAttachment(frame % 2 ? nullptr : shown);
        }
        Frames(1);
        SkeletonMeshGenerator fresh;
        SkeletonRenderInstructions runs;
        SkeletonRendererBuffers buffers;
        fresh.Generate(*component->skeleton, runs, buffers);
        ExpectSameMesh(component->meshGenerator, component->currentInstructions, fresh, runs);
    }
}

Slot& SlotOf(SkeletonComponent& component, const char* name) {
    return *component.skeleton->FindSlot(name);
}

RegionAttachment& RegionIn(SkeletonComponent& component, const char* slot) {
    return *static_cast<RegionAttachment*>(SlotOf(component, slot).attachment());
}

// A copy of the slot's region attachment, changed by `edit`, shown in its place.
void ShowCopy(SkeletonComponent& component, const char* slot, const std::function<void(RegionAttachment&)>& edit) {
    auto copy = std::static_pointer_cast<RegionAttachment>(RegionIn(component, slot).Copy());
    edit(*copy);
    copy->UpdateOffset();
    component.SetSlotAttachment(SlotOf(component, slot), copy);
}

std::shared_ptr<Material> PageMaterial(SkeletonComponent& component) {
    return RegionIn(component, "body").region->page->material;
}

// A copy of the page material under another name (runs are told apart by shader and name).
std::shared_ptr<Material> Renamed(SkeletonComponent& component) {
    auto copy = MakeObject<Material>(*PageMaterial(component));
    copy->name = "renamed";
    return copy;
}

const ReplayCase replayCases[] = {
    {"as_animated", [](SkeletonComponent&) {}},
    {"attachment_swapped_for_a_moved_copy",
     [](SkeletonComponent& c) { ShowCopy(c, "arm", [](RegionAttachment& arm) { arm.x += 8; }); }},
    {"attachment_swapped_onto_another_page",
     [](SkeletonComponent& c) {
         ShowCopy(c, "arm", [](RegionAttachment& arm) {
             auto page = std::make_shared<AtlasPage>(*arm.region->page);
             page->material = MakeObject<Material>(*page->material);
             page->material->name = "other page";
             arm.region = std::make_shared<AtlasRegion>(*arm.region);
             arm.region->page = page;
         });
     }},
    {"region_uvs_changed_in_place",
     [](SkeletonComponent& c) {
         RegionIn(c, "arm").region = RegionIn(c, "glow").region;
         RegionIn(c, "arm").UpdateOffset();
     }},
    {"attachment_colour_changed_in_place", [](SkeletonComponent& c) { RegionIn(c, "body").color = Color(0, 1, 0, 0.5f); }},
    {"slot_colour_changed", [](SkeletonComponent& c) { SlotOf(c, "arm").color = Color(0.5f, 1, 1, 0.8f); }},
    {"slot_faded_out", [](SkeletonComponent& c) { SlotOf(c, "arm").color.a = 0; }},
    {"slot_emptied", [](SkeletonComponent& c) { SlotOf(c, "glow").SetAttachment(nullptr); }},
    {"skeleton_colour_changed", [](SkeletonComponent& c) { c.skeleton->color = Color(0.5f, 0.8f, 1, 0.9f); }},
    {"skeleton_faded_out", [](SkeletonComponent& c) { c.skeleton->color.a = 0; }},
    {"draw_order_reversed",
     [](SkeletonComponent& c) { std::reverse(c.skeleton->drawOrder.begin(), c.skeleton->drawOrder.end()); }},
    {"draw_order_shortened", [](SkeletonComponent& c) { c.skeleton->drawOrder.pop_back(); }},
    {"bone_deactivated", [](SkeletonComponent& c) { c.skeleton->FindBone("arm")->active = false; }},
    {"bone_not_finite", [](SkeletonComponent& c) { c.skeleton->FindBone("arm")->rotation = std::nanf(""); }},
    {"material_override_added",
     [](SkeletonComponent& c) { c.customMaterialOverride[PageMaterial(c)] = Renamed(c); }},
    {"slot_material_added",
     [](SkeletonComponent& c) { c.customSlotMaterials[&SlotOf(c, "arm")] = Renamed(c); }},
    {"page_material_replaced",
     [](SkeletonComponent& c) { RegionIn(c, "body").region->page->material = Renamed(c); }},
    {"page_turned_premultiplied", [](SkeletonComponent& c) { RegionIn(c, "body").region->page->pma = true; }},
    {"blend_mode_changed",
     [](SkeletonComponent& c) {
         c.skeletonDataAsset->GetSkeletonData(true)->slots[static_cast<std::size_t>(SlotOf(c, "arm").data.index)].blendMode =
             BlendMode::Multiply;
     }},
    {"dark_colour_turned_on", [](SkeletonComponent& c) { SlotOf(c, "shield").darkColor = Color(0.4f, 0.2f, 0, 1); }},
    {"clipping_started",
     [](SkeletonComponent& c) {
         auto clip = std::make_shared<ClippingAttachment>("clip");
         clip->vertices = {-100, -100, 0, -100, -100, 100};
         clip->worldVerticesLength = 6;
         c.SetSlotAttachment(SlotOf(c, "body"), clip);
     }},
    {"mesh_deformed", [](SkeletonComponent& c) { SlotOf(c, "shield").deform = {-44, -8, -24, -12, -20, 8, -40, 10}; }},
    {"mesh_triangles_cut_in_place",
     [](SkeletonComponent& c) {
         static_cast<MeshAttachment*>(SlotOf(c, "shield").attachment())->triangles.resize(3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, MeshReplay, ::testing::ValuesIn(replayCases),
                         [](const auto& row) { return std::string(row.param.name); });

// With its renderer off the skeleton builds nothing, unless something else draws its buffers.
TEST_F(SkeletonRenderTest, UseForUiKeepsBuffersWithTheRendererOff) {
    ASSERT_TRUE(component->Initialize(false));
    component->GetComponent<MeshRenderer>()->SetEnabled(false);
    component->state->SetAnimation(0, "walk", false);
    Frames(10);
    const float before = component->meshGenerator.vertexBuffer[0].x;
    component->useForUi = true;
    Frames(2);
    EXPECT_GT(component->meshGenerator.vertexBuffer[0].x, before + 0.1f);
    EXPECT_EQ(component->currentInstructions.submeshInstructions.size(), 3u);
}

// Additive slots add light; a clipping attachment cuts everything after it to its polygon.
TEST_F(SkeletonRenderTest, AdditiveAndClipping) {
    ASSERT_TRUE(component->Initialize(false));
    Frames(1);
    camera->Render();
    // The glow (blue at half alpha) adds its light to the body's red.
    const Color32 glow = Pixel(32, 40);
    EXPECT_NEAR(glow.r, 220 + 30, 2);
    EXPECT_NEAR(glow.g, 40 + 30, 2);
    EXPECT_NEAR(glow.b, 40 + 127, 2);

    // A triangle clip on the body slot's bone: only its lower left half stays.
    auto data = component->skeleton->data;
    auto clip = std::make_shared<ClippingAttachment>("clip");
    clip->vertices = {-1, -1, 1, -1, -1, 1};
    clip->worldVerticesLength = 6;
    clip->endSlot = 0;
    Skin skin("clipped");
    skin.AddSkin(*data->defaultSkin);
    skin.SetAttachment(0, "clip", clip);
    // Slot 3 (shield) shows the clip and is drawn first, so it clips the body through slot 0.
    component->skeleton->SetSkin(&skin);
    Slot* shield = component->skeleton->FindSlot("shield");
    shield->SetAttachment(clip.get());
    auto& order = component->skeleton->drawOrder;
    std::rotate(order.begin(), order.end() - 1, order.end());
    component->LateUpdate();
    camera->Render();
    EXPECT_EQ(Pixel(32 - 12, 32 - 12), (Color32{220, 40, 40, 255}));
    EXPECT_NE(Pixel(32 + 12, 32 + 12), (Color32{220, 40, 40, 255}));
    component->skeleton->SetSkin(nullptr);
}

struct TintCase {
    const char* name;
    bool premultiplied;  // the page is marked pma (its opaque texels read the same)
    const char* bodyColor;
    bool animated;  // the dark colour comes from a two-colour key half way, else from the setup
};

class TintBlack : public SkeletonRenderTest, public ::testing::WithParamInterface<TintCase> {
protected:
    // The fixture with dark colours on the body (0, 128, 255) and the arm (255, 0, 0).
    void UseTintedSkeleton(const TintCase& c) {
        std::string atlas = SkeletonFixtures::atlasText;
        if (c.premultiplied) {
            atlas.replace(atlas.find("repeat: none"), 12, "repeat: none\npma: true");
        }
        auto texture = SkeletonFixtures::PageTexture();
        auto asset = MakeObject<SkeletonDataAsset>("tinted");
        asset->atlasAssets = {AtlasAsset::Create("skel", atlas, [texture](std::string_view) { return texture; })};
        std::string json = SkeletonFixtures::SkeletonJson();
        const std::string body = R"({"name": "body", "bone": "body", "attachment": "body"})";
        json.replace(json.find(body), body.size(),
                     std::string(R"({"name": "body", "bone": "body", "attachment": "body", "dark": "0080ff", "color": ")") +
                         c.bodyColor + "\"}");
        const std::string arm = R"("attachment": "arm", "color": "ffffffff"})";
        json.replace(json.find(arm), arm.size(), R"("attachment": "arm", "color": "ffffffff", "dark": "ff0000"})");
        const std::string animations = R"("animations": {)";
        json.replace(json.find(animations), animations.size(),
                     R"("animations": {"darken": {"slots": {"body": {"twoColor": [
                          {"time": 0, "light": "ffffffff", "dark": "000000"},
                          {"time": 1, "light": "ffffffff", "dark": "0080ff"}]}}},)");
        asset->skeletonJson = json;
        asset->scale = 1 / 16.0f;
        component->skeletonDataAsset = asset;
        component->AnimationName = c.animated ? "darken" : "";
        ASSERT_TRUE(component->Initialize(false));
        Frames(c.animated ? 10 : 1);
    }
};

// Tint black: a texel t takes t * light + (1 - t) * dark, premultiplied pages and straight ones
// alike, faded by the light alpha; the body's red (220, 40, 40) under a white light.
TEST_P(TintBlack, DarkColourFillsTheDarkParts) {
    const TintCase& c = GetParam();
    UseTintedSkeleton(c);
    ASSERT_TRUE(component->meshGenerator.tintBlack());
    EXPECT_EQ(component->rendererBuffers.submeshMaterials[0]->shader()->name,
              c.premultiplied ? "Skeleton/Premultiplied Tint Black" : "Skeleton/Straight Tint Black");
    camera->Render();
    const float alpha = std::stoi(std::string(c.bodyColor).substr(6), nullptr, 16) / 255.0f;
    const float dark[3] = {0, (c.animated ? 0.5f : 1.0f) * 128 / 255.0f, c.animated ? 0.5f : 1.0f};
    const float texel[3] = {220 / 255.0f, 40 / 255.0f, 40 / 255.0f};
    const float background[3] = {0.1f, 0.1f, 0.15f};
    const Color32 pixel = Pixel(20, 20);
    const std::uint8_t got[3] = {pixel.r, pixel.g, pixel.b};
    for (int k = 0; k < 3; ++k) {
        const float lit = texel[k] + (1 - texel[k]) * dark[k];
        EXPECT_NEAR(got[k], (lit * alpha + background[k] * (1 - alpha)) * 255, 2.0) << "channel " << k;
    }
    // The white top row is all light: the dark colour leaves it white.
    EXPECT_NEAR(Pixel(20, 47).g, (alpha + 0.1f * (1 - alpha)) * 255, 2.0);

    // Slots have one light and one dark colour, drawn in bytes; the per-pixel program, which
    // draws everything else, gives the same picture.
    const std::vector<Color32> bytes(target->data(), target->data() + width * height);
    Rasterizer::SetFastPathsEnabled(false);
    camera->Render();
    Rasterizer::SetFastPathsEnabled(true);
    int worst = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const Color32 a = bytes[i], b = target->data()[i];
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
    EXPECT_LE(worst, tolerance);
}

const TintCase tintCases[] = {
    {"Straight", false, "ffffffff", false},
    {"Premultiplied", true, "ffffffff", false},
    {"StraightHalfAlpha", false, "ffffff80", false},
    {"PremultipliedHalfAlpha", true, "ffffff80", false},
    {"TwoColorKey", false, "ffffffff", true},
};
INSTANTIATE_TEST_SUITE_P(Tint, TintBlack, ::testing::ValuesIn(tintCases),
                         [](const auto& row) { return std::string(row.param.name); });

class TintBlackGolden : public TintBlack {};

// The whole skeleton with dark colours, one picture for straight and premultiplied pages.
TEST_P(TintBlackGolden, MatchesThePicture) {
    UseTintedSkeleton(GetParam());
    ExpectGolden("tint_black");
}

const TintCase goldenTintCases[] = {
    {"Straight", false, "ffffffff", false},
    {"Premultiplied", true, "ffffffff", false},
};
INSTANTIATE_TEST_SUITE_P(Tint, TintBlackGolden, ::testing::ValuesIn(goldenTintCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A dark colour of black changes nothing: the plain materials draw.
TEST_F(SkeletonRenderTest, BlackDarkColourKeepsPlainMaterials) {
    ASSERT_TRUE(component->Initialize(false));
    Frames(1);
    EXPECT_FALSE(component->meshGenerator.tintBlack());
    EXPECT_TRUE(component->GetComponent<MeshFilter>()->sharedMesh()->secondaryColors.empty());
    component->skeleton->FindSlot("shield")->darkColor = Color(0, 0, 1, 1);
    Frames(1);
    EXPECT_TRUE(component->meshGenerator.tintBlack());
    const auto& mesh = *component->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_EQ(mesh.secondaryColors.size(), mesh.vertices.size());
    EXPECT_EQ(mesh.secondaryColors.back(), Color(0, 0, 1, 1));
    EXPECT_EQ(mesh.secondaryColors.front(), Color(0, 0, 0, 1));
}

// A component without data says so once and stays inert.
TEST_F(SkeletonRenderTest, MissingDataIsRefused) {
    component->skeletonDataAsset = nullptr;
    LogCapture log;
    EXPECT_FALSE(component->Initialize(false));
    EXPECT_EQ(log.Texts(LogType::Error),
              std::vector<std::string>{"SkeletonComponent::Initialize: Hero has no skeleton data asset"});
    Frames(1);
    EXPECT_FALSE(component->valid());
    component->skeletonDataAsset = MakeObject<SkeletonDataAsset>("broken");
    component->skeletonDataAsset->skeletonJson = SkeletonFixtures::SkeletonJson("4.0.64");
    EXPECT_FALSE(component->Initialize(false));
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "SkeletonJson: broken: skeleton version \"4.0.64\" is not supported: only 3.8 exports are read"));
}

}  // namespace
