/*
 * Runs a skeleton on a scene object, from its asset to the mesh that is drawn. Initialize builds
 * the skeleton and its animation state, then poses and meshes them once. After that Update
 * advances time and works out world transforms, and LateUpdate turns that pose into buffers and a
 * mesh. Skins and attachments made at run time are owned here, because the skeleton and its slots
 * hold plain pointers to them.
 */
#include "engine/skeleton/SkeletonComponent.h"

#include "engine/base/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"

namespace Engine {

// Slot materials and run-time attachments are not copied: their keys are slots of the other
// component's skeleton.
SkeletonComponent::SkeletonComponent(const SkeletonComponent& other)
    : Cloneable(other), skeletonDataAsset(other.skeletonDataAsset), initialSkinName(other.initialSkinName),
      AnimationName(other.AnimationName), loop(other.loop), timeScale(other.timeScale), useForUi(other.useForUi),
      customMaterialOverride(other.customMaterialOverride) {}

SkeletonComponent::SkeletonComponent() = default;
SkeletonComponent::~SkeletonComponent() = default;

void SkeletonComponent::ClearState() {
    state = nullptr;
    skeleton = nullptr;
    ownedSkin = nullptr;
    // Both maps are keyed by slot addresses, which mean nothing once the skeleton is gone.
    slotAttachments.clear();
    customSlotMaterials.clear();
}

bool SkeletonComponent::Initialize(bool overwrite) {
    if (valid() && !overwrite) {
        return true;
    }
    // Clearing comes before the checks, so a failed call leaves the component without a skeleton,
    // even if it had one.
    ClearState();
    if (skeletonDataAsset == nullptr) {
        Log::Error("SkeletonComponent::Initialize: " + gameObject()->name + " has no skeleton data asset");
        return false;
    }
    auto stateData = skeletonDataAsset->GetAnimationStateData();
    if (stateData == nullptr) {
        return false;
    }
    skeleton = std::make_unique<Skeleton>(stateData->skeletonData);
    if (!initialSkinName.empty() && initialSkinName != "default") {
        (void)skeleton->SetSkin(initialSkinName);
    }
    skeleton->SetSlotsToSetupPose();
    state = std::make_unique<AnimationState>(stateData);
    if (!AnimationName.empty()) {
        (void)state->SetAnimation(0, AnimationName, loop);
        // A step of zero poses the animation at its start and updates the world transforms without
        // moving time on.
        Update(0);
    } else {
        skeleton->UpdateWorldTransform();
    }
    if (gameObject()->GetComponent<MeshFilter>() == nullptr) {
        gameObject()->AddComponent<MeshFilter>();
    }
    if (gameObject()->GetComponent<MeshRenderer>() == nullptr) {
        gameObject()->AddComponent<MeshRenderer>();
    }
    // Builds the first mesh now, from the pose just made, instead of waiting for the frame's own
    // call.
    LateUpdate();
    return true;
}

void SkeletonComponent::Awake() {
    if (skeletonDataAsset != nullptr) {
        (void)Initialize(false);
    }
}

void SkeletonComponent::Update() { Update(Time::deltaTime()); }

void SkeletonComponent::Update(float delta) {
    if (!valid()) {
        return;
    }
    delta *= timeScale;
    skeleton->Update(delta);
    state->Update(delta);
    // The animation writes the bones' local poses, so the world transforms have to be worked out
    // after it.
    state->Apply(*skeleton);
    skeleton->UpdateWorldTransform();
}

void SkeletonComponent::LateUpdate() {
    if (!valid()) {
        return;
    }
    auto* renderer = gameObject()->GetComponent<MeshRenderer>();
    const bool drawn = renderer != nullptr && renderer->enabled();
    if (!drawn && !useForUi) {
        return;
    }
    meshGenerator.materialOverride = &customMaterialOverride;
    meshGenerator.slotMaterials = &customSlotMaterials;
    meshGenerator.Generate(*skeleton, currentInstructions, rendererBuffers);
    // Drawn by something else (useForUi): the buffers are all it reads.
    if (!drawn) {
        return;
    }
    auto* filter = gameObject()->GetComponent<MeshFilter>();
    if (filter == nullptr) {
        filter = gameObject()->AddComponent<MeshFilter>();
    }
    meshGenerator.FillMesh(*filter->mesh());
    // The renderer is given materials only when the list differs from the one it has.
    if (renderer->sharedMaterials() != rendererBuffers.submeshMaterials) {
        renderer->SetSharedMaterials(rendererBuffers.submeshMaterials);
    }
}

void SkeletonComponent::SetSkin(std::shared_ptr<Skin> skin) {
    if (!valid()) {
        return;
    }
    // The old skin is released only at the end, after the skeleton has stopped pointing at it.
    skeleton->SetSkin(skin.get());
    skeleton->SetSlotsToSetupPose();
    ownedSkin = std::move(skin);
}

void SkeletonComponent::SetSlotAttachment(Slot& slot, std::shared_ptr<Attachment> attachment) {
    // The slot is switched first, since changing the map may free the attachment it showed before.
    slot.SetAttachment(attachment.get());
    if (attachment != nullptr) {
        slotAttachments[&slot] = std::move(attachment);
    } else {
        slotAttachments.erase(&slot);
    }
}

}  // namespace Engine
