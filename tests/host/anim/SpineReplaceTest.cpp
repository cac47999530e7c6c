#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "support/render/TestScreen.h"
#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "host/anim/SpineExtensions.h"
#include "host/app/HostAssembly.h"
#include "support/process/ResetProcess.h"

using namespace Engine;
using X = SpineExtensions;

namespace {

std::shared_ptr<Texture2D> Solid(int width, int height, Color32 color) {
    auto texture = MakeObject<Texture2D>(width, height, "solid");
    (void)texture->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(width * height), color));
    return texture;
}

// A second atlas: "star" (8 x 8, yellow) on a 16 x 16 page.
std::shared_ptr<AtlasAsset> StarAtlas() {
    auto texture = Solid(16, 16, {250, 220, 0, 255});
    return AtlasAsset::Create("stars",
                              "\nstars.png\nsize: 16,16\nfilter: Nearest,Nearest\nrepeat: none\nstar\n"
                              "  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n",
                              [texture](std::string_view) { return texture; });
}

class SpineReplaceTest : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        GameObject* object = GameObject::Create("hero");
        skeleton = object->AddComponent<SkeletonComponent>();
        skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
        ASSERT_TRUE(skeleton->Initialize(false));
    }
    Attachment* Shown(const char* slot) const { return skeleton->skeleton->FindSlot(slot)->attachment(); }
    RegionAttachment* ShownRegion(const char* slot) const {
        return dynamic_cast<RegionAttachment*>(Shown(slot));
    }

    SkeletonComponent* skeleton = nullptr;
};

// A 200 x 100 texture becomes a 2 x 1 unit picture centred on the slot's bone, through a skin
// "custom" over the default one; slots not replaced keep the default's attachments.
TEST_F(SpineReplaceTest, TextureBecomesASpriteSizedPicture) {
    Attachment* arm = Shown("arm");
    X::ReplaceSlotAttachment(*skeleton, "body", "body", Solid(200, 100, {0, 0, 255, 255}));
    ASSERT_NE(skeleton->skeleton->skin(), nullptr);
    EXPECT_EQ(skeleton->skeleton->skin()->name, "custom");
    RegionAttachment* body = ShownRegion("body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->width, 2);
    EXPECT_FLOAT_EQ(body->height, 1);
    EXPECT_EQ(X::GetAttachmentBoundsBySlot(*skeleton, "body", "idle", 0), (Vector4{-1, -0.5f, 1, 0.5f}));
    EXPECT_TRUE(body->region->page->pma);
    EXPECT_EQ(body->region->page->material->shader()->name, "Skeleton/Premultiplied");
    EXPECT_EQ(Shown("arm"), arm);
}

// A key the default skin lacks is skipped; the others are replaced.
TEST_F(SpineReplaceTest, KeysTheDefaultSkinLacksAreSkipped) {
    auto red = Sprite::Create(Solid(10, 10, {255, 0, 0, 255}), {0, 0, 10, 10});
    X::ReplaceSlotAttachments(*skeleton, {"body", "arm"}, {"body", "sword"}, {red, red}, false);
    const Skin& custom = *skeleton->skeleton->skin();
    EXPECT_EQ(custom.attachments().size(), 1u);
    EXPECT_NE(custom.GetAttachment(0, "body"), nullptr);
    EXPECT_EQ(custom.GetAttachment(1, "sword"), nullptr);
    EXPECT_EQ(ShownRegion("body")->region->page->material->mainTexture()->width(), 10);
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> slots;
    std::vector<std::string> keys;
    std::size_t sprites;
    bool nullSprite;
    const char* message;
};

class SpineReplaceRefused : public SpineReplaceTest, public ::testing::WithParamInterface<RefusedCase> {};

// Lists that do not line up, a slot the skeleton lacks or a missing sprite raise, and nothing
// changes: not the skin, not what the slots show.
TEST_P(SpineReplaceRefused, RaisesBeforeAnythingChanges) {
    const RefusedCase& c = GetParam();
    auto sprite = Sprite::Create(Solid(4, 4, {255, 255, 255, 255}), {0, 0, 4, 4});
    std::vector<std::shared_ptr<Sprite>> sprites(c.sprites, c.nullSprite ? nullptr : sprite);
    const Skin* skin = skeleton->skeleton->skin();
    Attachment* body = Shown("body");
    try {
        X::ReplaceSlotAttachments(*skeleton, c.slots, c.keys, sprites, true);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(skeleton->skeleton->skin(), skin);
    EXPECT_EQ(Shown("body"), body);
}

const RefusedCase refusedCases[] = {
    {"UnequalLists", {"body", "arm"}, {"body"}, 2, false, "2 slot names, 1 attachment keys and 2 sprites"},
    {"UnknownSlot", {"body", "tail"}, {"body", "tail"}, 2, false, "no slot named \"tail\""},
    {"MissingSprite", {"body"}, {"body"}, 1, true, "no sprite for slot \"body\""},
};
INSTANTIATE_TEST_SUITE_P(Lists, SpineReplaceRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Repacking puts the default skin's pictures and the sprite into one texture and material, in the
// alpha convention most of the pixels have (the atlas's straight one here): the sprite's
// premultiplied pixels come back straight.
TEST_F(SpineReplaceTest, RepackSharesOneTexture) {
    auto sprite = Sprite::Create(Solid(6, 4, {200, 100, 50, 128}), {0, 0, 6, 4}, {0.5f, 0.5f}, 2.0f);
    X::ReplaceSlotAttachment(*skeleton, "body", "body", sprite, true);
    const Skin& skin = *skeleton->skeleton->skin();
    EXPECT_EQ(skin.name, "Repacked");
    std::shared_ptr<Material> shared;
    for (const auto& [key, attachment] : skin.attachments()) {
        const auto region = RegionOf(attachment.get());
        ASSERT_NE(region, nullptr) << key.second;
        if (shared == nullptr) {
            shared = region->page->material;
        }
        EXPECT_EQ(region->page->material, shared) << key.second;
    }
    const RegionAttachment* body = ShownRegion("body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->width, 3);
    EXPECT_FLOAT_EQ(body->height, 2);
    EXPECT_FALSE(body->region->page->pma);
    EXPECT_EQ(shared->shader()->name, "Skeleton/Straight");
    const auto* texture = dynamic_cast<const Texture2D*>(shared->mainTexture().get());
    ASSERT_NE(texture, nullptr);
    const Color32 pixel =
        texture->GetPixel(body->region->x + 1, texture->height() - 1 - (body->region->y + 1));
    EXPECT_NEAR(pixel.r, 200, 1);
    EXPECT_NEAR(pixel.g, 100, 1);
    EXPECT_NEAR(pixel.b, 50, 1);
    EXPECT_EQ(pixel.a, 128);
    // The straight glow (opaque blue) keeps its colour.
    const auto glow = RegionOf(skin.GetAttachment(2, "glow"));
    EXPECT_EQ(texture->GetPixel(glow->x + 1, texture->height() - 1 - (glow->y + 1)),
              (Color32{60, 60, 255, 255}));
}

// What a replacement makes lives with the skin or map that holds it: calling again and again
// (with a mesh drawn each time) leaves as many textures and materials alive as calling once.
TEST_F(SpineReplaceTest, RepeatedReplacementsFreeWhatTheyMade) {
    auto texture = Solid(20, 10, {0, 200, 0, 255});
    auto once = [&](bool repack) {
        X::ReplaceSlotAttachment(*skeleton, "glow", "glow", texture, repack);
        X::ForceUpdate(*skeleton);
    };
    for (bool repack : {true, false}) {
        once(repack);
        const std::size_t textures = Texture::liveCount(), materials = Material::liveCount();
        for (int i = 0; i < 50; ++i) {
            once(repack);
        }
        EXPECT_EQ(Texture::liveCount(), textures) << "repack " << repack;
        EXPECT_EQ(Material::liveCount(), materials) << "repack " << repack;
    }
    X::SetMaterialOverride(*skeleton, "Sprites/Default", 3100);
    X::ForceUpdate(*skeleton);
    const std::size_t materials = Material::liveCount();
    X::SetMaterialOverride(*skeleton, "Sprites/Default", 3200);
    X::ForceUpdate(*skeleton);
    EXPECT_EQ(Material::liveCount(), materials);
}

// Each atlas material is drawn through a copy on the named shader at the given queue, keeping
// its texture; an unknown shader changes nothing.
TEST_F(SpineReplaceTest, MaterialOverrideCopiesEveryAtlasMaterial) {
    skeleton->skeletonDataAsset->atlasAssets.push_back(StarAtlas());
    skeleton->skeletonDataAsset->atlasAssets.push_back(skeleton->skeletonDataAsset->atlasAssets[0]);
    LogCapture log;
    X::SetMaterialOverride(*skeleton, "No/Such", 3100);
    EXPECT_TRUE(skeleton->customMaterialOverride.empty());
    X::SetMaterialOverride(*skeleton, "Sprites/Default", 3100);
    ASSERT_EQ(skeleton->customMaterialOverride.size(), 2u);
    const auto page = skeleton->skeletonDataAsset->atlasAssets[0]->materials[0];
    const auto& replacement = skeleton->customMaterialOverride.at(page);
    EXPECT_EQ(replacement->shader()->name, "Sprites/Default");
    EXPECT_EQ(replacement->renderQueue(), 3100);
    EXPECT_EQ(replacement->mainTexture(), page->mainTexture());
    X::ForceUpdate(*skeleton);
    EXPECT_EQ(skeleton->rendererBuffers.submeshMaterials[0], replacement);
}

struct RegionCase {
    const char* name;
    std::vector<std::string> slots;
    std::size_t atlases;
    std::vector<std::string> regions;
    bool armEmptyFirst;
    // Per slot: the region shown ("" for a cleared slot) and the attachment's width.
    std::vector<std::pair<std::string, float>> expected;
};

class SpineRegionReplace : public SpineReplaceTest, public ::testing::WithParamInterface<RegionCase> {};

// Region i of atlas i goes to slot i, keeping the replaced attachment's size; an empty slot gets
// a fresh region attachment; no atlas, no name or a region the atlas lacks clears the slot.
TEST_P(SpineRegionReplace, ShowsOrClears) {
    const RegionCase& c = GetParam();
    if (c.armEmptyFirst) {
        X::SetAttachment(*skeleton, "arm", "");
    }
    std::vector<std::shared_ptr<AtlasAsset>> atlases(c.atlases, StarAtlas());
    X::ReplaceRegionAttachments(*skeleton, c.slots, atlases, c.regions);
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        Attachment* shown = Shown(c.slots[i].c_str());
        if (c.expected[i].first.empty()) {
            EXPECT_EQ(shown, nullptr) << c.slots[i];
            continue;
        }
        auto* region = dynamic_cast<RegionAttachment*>(shown);
        ASSERT_NE(region, nullptr) << c.slots[i];
        EXPECT_EQ(region->region->name, c.expected[i].first);
        EXPECT_FLOAT_EQ(region->width, c.expected[i].second) << c.slots[i];
    }
    // The new attachments outlive the call and draw.
    X::ForceUpdate(*skeleton);
}

const RegionCase regionCases[] = {
    {"ThirdSlotWithoutAtlasIsCleared",
     {"body", "arm", "glow"},
     2,
     {"star", "star", "star"},
     false,
     {{"star", 32}, {"star", 64}, {"", 0}}},
    {"RegionTheAtlasLacksClears", {"body"}, 1, {"moon"}, false, {{"", 0}}},
    {"MissingNameClears", {"body", "arm"}, 2, {"star"}, false, {{"star", 32}, {"", 0}}},
    {"EmptySlotGetsAFreshRegion", {"arm"}, 1, {"star"}, true, {{"star", 8}}},
};
INSTANTIATE_TEST_SUITE_P(Slots, SpineRegionReplace, ::testing::ValuesIn(regionCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A mesh is cloned as a linked mesh of the one it replaces; a slot the skeleton lacks raises
// before any slot changes.
TEST_F(SpineReplaceTest, RegionReplaceLinksMeshesAndRefusesUnknownSlots) {
    auto* shield = dynamic_cast<MeshAttachment*>(Shown("shield"));
    ASSERT_NE(shield, nullptr);
    auto stars = StarAtlas();
    X::ReplaceRegionAttachments(*skeleton, {"shield"}, {stars}, {"star"});
    auto* linked = dynamic_cast<MeshAttachment*>(Shown("shield"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->parentMesh.get(), shield);
    EXPECT_EQ(linked->region->name, "star");
    EXPECT_EQ(linked->triangles, shield->triangles);

    Attachment* body = Shown("body");
    EXPECT_THROW(X::ReplaceRegionAttachments(*skeleton, {"body", "tail"}, {stars, stars}, {"star", "star"}),
                 Exception);
    EXPECT_EQ(Shown("body"), body);
}

// Listener pairs on the state and on an entry: removal takes the most recent addition of that
// identity and nothing else.
TEST_F(SpineReplaceTest, ListenerPairsRemoveByIdentity) {
    std::vector<std::string> heard;
    const int a = 0, b = 0;
    auto note = [&heard](std::string what) { return [&heard, what](TrackEntry&) { heard.push_back(what); }; };
    X::AddStartListener(*skeleton->state, {&a, note("a")});
    X::AddStartListener(*skeleton->state, {&b, note("b")});
    X::RemoveStartListener(*skeleton->state, &a);
    X::RemoveStartListener(*skeleton->state, nullptr);
    auto entry = X::Play(*skeleton, "walk", false);
    X::AddCompleteListener(*entry, {&a, note("done a")});
    X::AddCompleteListener(*entry, {&a, note("done a again")});
    X::AddCompleteListener(*entry, {&b, note("done b")});
    X::RemoveCompleteListener(*entry, &a);
    int events = 0;
    X::AddEventListener(*entry, {&b, [&events](TrackEntry&, const Engine::Event&) { ++events; }});
    X::AddEventListener(*skeleton->state,
                        {&a, [&events](TrackEntry&, const Engine::Event&) { events += 10; }});
    X::RemoveEventListener(*skeleton->state, &a);
    for (int i = 0; i < 12; ++i) {
        skeleton->Update(0.1f);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"b", "done a", "done b"}));
    EXPECT_EQ(events, 1);
}

// Pictures of replaced slots drawn through the product's frame: a 128 x 64 target over 8 x 4
// units, the skeleton at 1/16 unit per pixel.
class SpineReplacePicture : public PlomTest::ProcessTest {
protected:
    static constexpr int width = 128, height = 64, tolerance = 2;

    void SetUp() override {
        // Before the player, as the product sizes the screen before its frame starts.
        Screen::SetResolution(width, height);
        player = std::make_unique<Player>();
        frame = GameCore::AttachHostFrame(*player);
        auto scene = SkeletonFixtures::MakeHeroScene(width, height);
        target = scene.target;
        camera = scene.camera;
        component = scene.component;
        ASSERT_TRUE(component->Initialize(false));
    }
    void TearDown() override {
        frame = {};
        player.reset();
    }

    // A 24 x 16 sprite at 16 pixels a unit: yellow with a dark left third and a soft right edge.
    static std::shared_ptr<Sprite> Flag() {
        auto texture = MakeObject<Texture2D>(24, 16, "flag");
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                const Color32 c = x < 8 ? Color32{60, 30, 120, 255} : Color32{250, 210, 40, 255};
                (void)texture->SetPixel(x, y, x >= 20 ? Color32{c.r, c.g, c.b, 96} : c);
            }
        }
        return Sprite::Create(texture, {0, 0, 24, 16}, {0.5f, 0.5f}, 16);
    }

    // Compares with tests/host/anim/golden/<name>.png, leaving the picture made beside the test
    // program; PLOM_UPDATE_GOLDEN=1 rewrites the golden.
    void ExpectGolden(const std::string& name) {
        camera->Render();
        PlomTest::ExpectGolden(*target, "tests/host/anim/golden", name + ".png", name, tolerance);
    }

    Color32 Pixel(int x, int y) const { return target->data()[y * width + x]; }

    std::unique_ptr<Player> player;
    Engine::ScopedConnection frame;
    std::shared_ptr<RenderTexture> target;
    Camera* camera = nullptr;
    SkeletonComponent* component = nullptr;
};

class SpineReplacePictures : public SpineReplacePicture, public ::testing::WithParamInterface<bool> {};

// The body's red square gives way to the flag (1.5 x 1 units on the body bone), drawn the same
// from its own premultiplied page and from the repacked texture.
TEST_P(SpineReplacePictures, FlagInPlaceOfTheBody) {
    const bool repack = GetParam();
    X::ReplaceSlotAttachment(*component, "body", "body", Flag(), repack);
    player->Frame();
    ExpectGolden(repack ? "flag_repacked" : "flag");
    // The body bone is at (-2, 0): the flag spans x -2.75 .. -1.25, the dark third on its left.
    EXPECT_NEAR(Pixel(23, 32).r, 60, 2);
    EXPECT_NEAR(Pixel(36, 32).r, 250, 2);
}
INSTANTIATE_TEST_SUITE_P(Repack, SpineReplacePictures, ::testing::Bool(),
                         [](const auto& row) { return std::string(row.param ? "Repacked" : "OwnPage"); });

}  // namespace
