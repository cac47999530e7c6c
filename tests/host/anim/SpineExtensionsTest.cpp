/*
 * Exercises the SpineExtensions helpers for playback, frozen poses, pose queries, attachments and
 * slot materials on a skeleton component. Each test gets its own "hero" object, calls a helper,
 * then inspects the component's state, skeleton or material map directly. Time moves only through
 * Step or a helper, since no player loop runs here.
 */
#include "host/anim/SpineExtensions.h"

#include <gtest/gtest.h>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "engine/base/Exception.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "support/process/ResetProcess.h"

using namespace Engine;
using X = SpineExtensions;

namespace {

class SpineExtensionsTest : public PlomTest::ProcessTest {
protected:
    // The data asset is assigned without an Initialize call, so each test calls a helper before it
    // reads skeleton->state or skeleton->skeleton.
    void SetUp() override {
        GameObject* object = GameObject::Create("hero");
        skeleton = object->AddComponent<SkeletonComponent>();
        skeleton->skeletonDataAsset = SkeletonFixtures::DataAsset();
    }
    void Step(float seconds) {
        skeleton->Update(seconds);
        skeleton->LateUpdate();
    }
    // Not owned by the fixture: AddComponent hands out a plain pointer and nothing here deletes
    // it.
    SkeletonComponent* skeleton = nullptr;
};

// Lists play in order and the last loops; an empty list leaves what plays.
TEST_F(SpineExtensionsTest, PlayListQueuesAndLoopsTheLast) {
    auto idle = X::Play(*skeleton, "idle", true);
    EXPECT_EQ(X::PlayList(*skeleton, {}, true), nullptr);
    EXPECT_EQ(skeleton->state->GetCurrent(0), idle);
    auto one = X::PlayList(*skeleton, {"walk"}, true);
    EXPECT_TRUE(one->loop);
    // The returned entry is the tail of the queue, while GetCurrent(0) gives its head; the entries
    // between are reached through next.
    auto last = X::PlayList(*skeleton, {"walk", "blink", "idle"}, true);
    EXPECT_EQ(last->animation->name, "idle");
    EXPECT_TRUE(last->loop);
    const auto first = skeleton->state->GetCurrent(0);
    EXPECT_EQ(first->animation->name, "walk");
    EXPECT_FALSE(first->loop);
    EXPECT_EQ(first->next->animation->name, "blink");
    EXPECT_FALSE(first->next->loop);
    // OnComplete goes to the last queued entry only.
    int completes = 0;
    EXPECT_EQ(X::OnComplete(*skeleton, [&](TrackEntry&) { ++completes; }), last);
    // Thirty steps of 0.1 cover 3 seconds, of which walk takes 1. A count of 1 means the ends of
    // walk and blink went unheard and the looping idle finished one round.
    for (int i = 0; i < 30; ++i) {
        Step(0.1f);
    }
    EXPECT_EQ(completes, 1);
}

// Stop freezes, Resume always runs at 1; empty tracks give nothing.
TEST_F(SpineExtensionsTest, StopResumeAndEmptyTracks) {
    auto entry = X::Play(*skeleton, "walk", false);
    // A speed other than 1 shows that Resume sets 1 rather than restoring the speed from before
    // Stop.
    entry->timeScale = 2;
    EXPECT_EQ(X::Stop(*skeleton), entry);
    EXPECT_EQ(entry->timeScale, 0);
    X::Resume(*skeleton);
    EXPECT_EQ(entry->timeScale, 1);
    EXPECT_EQ(X::Stop(*skeleton, 3), nullptr);
    EXPECT_EQ(X::Resume(*skeleton, 3), nullptr);
    EXPECT_EQ(X::OnComplete(*skeleton, 3, [](TrackEntry&) {}), nullptr);
    // With no entry on track 3 there is no time to return, so this raises where the calls above
    // return null.
    EXPECT_THROW(X::GetTrackTime(*skeleton, 3), Exception);
    EXPECT_THROW(X::GetAnimationDuration(*skeleton, "fly"), Exception);
    EXPECT_FLOAT_EQ(X::GetAnimationDuration(*skeleton, "walk"), 1.0f);
    EXPECT_TRUE(X::HasAnimation(*skeleton, "blink"));
    EXPECT_FALSE(X::HasAnimation(*skeleton, "Blink"));
}

// Freezing at a progress shows that pose in the same frame's mesh.
TEST_F(SpineExtensionsTest, GotoAndStopShowsThePoseAtOnce) {
    // Walk carries the body from x 0 to 100 in 1 second, so progress 0.5 is x 50. No Step comes
    // before the checks, so the helper itself has to apply the pose and rebuild the mesh.
    X::GotoAndStopByProgress(*skeleton, "walk", 0.5f);
    EXPECT_NEAR(skeleton->skeleton->FindBone("body")->x, 50.0f, 1e-3);
    EXPECT_EQ(skeleton->state->GetCurrent(0)->timeScale, 0);
    const auto& mesh = *skeleton->GetComponent<MeshFilter>()->sharedMesh();
    // The bounds enclose the whole mesh, not the body alone, hence the wide tolerance.
    EXPECT_NEAR(mesh.bounds().center.x, 50.0f, 20.0f);
    Step(0.5f);
    EXPECT_NEAR(skeleton->skeleton->FindBone("body")->x, 50.0f, 1e-3);
}

// Queries pose a copy: the live skeleton keeps its pose; the component's transform applies only
// to GetBonePosition.
TEST_F(SpineExtensionsTest, QueriesPoseACopy) {
    skeleton->transform()->SetPosition({10, 0, 0});
    const Vector3 world = X::GetBonePosition(*skeleton, "body", "walk", 1);
    const Vector3 local = X::GetBonePositionBySlot(*skeleton, "body", "walk", 1);
    EXPECT_NEAR(local.x, 100.0f, 1e-3);
    EXPECT_NEAR(world.x, local.x + 10, 1e-3);
    // Still 0 after two queries that posed the body at x 100.
    EXPECT_NEAR(skeleton->skeleton->FindBone("body")->worldX, 0.0f, 1e-3);
    // The 32 x 32 body region centred on the body bone.
    EXPECT_EQ(X::GetAttachmentBoundsBySlot(*skeleton, "body", "walk", 0), (Vector4{-16, -16, 16, 16}));
    // The arm is cleared on the live skeleton and the query then finds no bounds, so the posed
    // copy takes over the live attachments. An unknown slot gives the same zero vector.
    skeleton->skeleton->FindSlot("arm")->SetAttachment(nullptr);
    EXPECT_EQ(X::GetAttachmentBoundsBySlot(*skeleton, "arm", "walk", 0), (Vector4{}));
    EXPECT_EQ(X::GetAttachmentBoundsBySlot(*skeleton, "tail", "walk", 0), (Vector4{}));
    // Unlike the bounds query, a bone position for an unknown slot raises; the catch is written
    // out to check the message too.
    try {
        X::GetBonePositionBySlot(*skeleton, "tail", "walk", 0);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Slot not found: tail");
    }
    EXPECT_EQ(X::GetAllSlotNameList(*skeleton), (std::vector<std::string>{"body", "arm", "glow", "shield"}));
}

// Alpha of one attachment, slot materials and their lookups.
TEST_F(SpineExtensionsTest, AttachmentAlphaAndSlotMaterials) {
    X::SetAttachmentAlpha(*skeleton, "default", "body", "body", 0.25f);
    // The alpha is read from the default skin in the skeleton data, so the change reaches whatever
    // shares that attachment. Index 0 is the body slot.
    const Color body = *ColorOf(skeleton->skeleton->data->defaultSkin->GetAttachment(0, "body"));
    EXPECT_EQ(body, Color(1, 1, 1, 0.25f));
    // A key the skin lacks is ignored, while an unknown skin raises.
    X::SetAttachmentAlpha(*skeleton, "default", "body", "missing", 0.5f);
    EXPECT_THROW(X::SetAttachmentAlpha(*skeleton, "gold", "body", "body", 0.5f), Exception);
    const auto page = skeleton->skeletonDataAsset->atlasAssets[0]->materials[0];
    EXPECT_EQ(X::GetSlotMaterial(*skeleton, "arm"), page);
    EXPECT_EQ(X::GetSlotMaterial(*skeleton, "tail"), nullptr);
    // A copy, so that the override is a different material from the page's own.
    auto special = MakeObject<Material>(*page);
    X::SetSlotMaterialOverride(*skeleton, "arm", special);
    // An unknown slot adds no entry, so the map still holds just the arm.
    X::SetSlotMaterialOverride(*skeleton, "tail", special);
    EXPECT_EQ(skeleton->customSlotMaterials.size(), 1u);
    X::SetAllSlotMaterialOverride(*skeleton, special);
    // One entry for each of the four slots; the arm's is replaced, not added twice.
    EXPECT_EQ(skeleton->customSlotMaterials.size(), 4u);
    X::ClearCustomSlotMaterials(*skeleton);
    EXPECT_TRUE(skeleton->customSlotMaterials.empty());
    // An empty name clears the slot, whereas a name with no attachment raises.
    X::SetAttachment(*skeleton, "arm", "");
    EXPECT_EQ(skeleton->skeleton->FindSlot("arm")->attachment(), nullptr);
    EXPECT_THROW(X::SetAttachment(*skeleton, "arm", "sword"), Exception);
}

}  // namespace
