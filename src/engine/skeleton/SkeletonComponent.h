#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/skeleton/SkeletonMeshGenerator.h"

namespace Engine {

class AnimationState;
class Material;
class Skeleton;
class SkeletonDataAsset;
class Slot;

// A skeleton on a scene object: it poses the skeleton from its animation state in Update and
// builds the mesh in LateUpdate into the object's MeshFilter, which the object's MeshRenderer
// draws with one material per sub-mesh. Without a renderer that is enabled it skips the mesh
// unless `useForUi` asks for the buffers anyway (something else draws them). Main thread only.
class SkeletonComponent : public Cloneable<SkeletonComponent, Behaviour> {
public:
    SkeletonComponent();
    // Copies the authored fields; the copy builds its own skeleton.
    SkeletonComponent(const SkeletonComponent& other);
    ~SkeletonComponent() override;

    // Authored.
    std::shared_ptr<SkeletonDataAsset> skeletonDataAsset;
    std::string initialSkinName;
    std::string AnimationName;
    bool loop = false;
    float timeScale = 1;
    bool useForUi = false;

    // Atlas material to replacement, and slot to material (wins over both).
    std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> customMaterialOverride;
    std::map<const Slot*, std::shared_ptr<Material>> customSlotMaterials;

    bool valid() const { return skeleton != nullptr; }
    // Builds skeleton and state from the data asset; without `overwrite` an existing one stays.
    // False (with an error line) when the asset is missing or cannot be read.
    bool Initialize(bool overwrite);
    void ClearState();

    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
    SkeletonMeshGenerator meshGenerator;
    SkeletonRendererBuffers rendererBuffers;
    SkeletonRenderInstructions currentInstructions;

    // Advances and poses by `delta` game seconds (Update does this with the frame's step).
    void Update(float delta);
    // Builds the mesh from the current pose.
    void LateUpdate() override;

    // Keeps a skin made at run time alive while the skeleton shows it.
    void SetSkin(std::shared_ptr<class Skin> skin);
    // Shows in the slot an attachment no skin holds, kept alive until the slot is given another
    // this way or the skeleton is rebuilt (slots only point at attachments); nullptr clears it.
    void SetSlotAttachment(Slot& slot, std::shared_ptr<class Attachment> attachment);

protected:
    void Awake() override;
    void Update() override;

private:
    std::shared_ptr<class Skin> ownedSkin;
    std::map<const Slot*, std::shared_ptr<class Attachment>> slotAttachments;
};

}  // namespace Engine
