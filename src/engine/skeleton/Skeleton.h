#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"
#include "engine/skeleton/SkeletonData.h"

namespace Engine {

class Animation;
class Attachment;
class BoundAnimation;
class Skeleton;

// A bone's local pose (set by animations), the applied pose constraints start from, and its world
// transform: a 2x2 matrix a b / c d and a position.
class Bone {
public:
    Bone(const BoneData& data, Skeleton& skeleton, Bone* parent);

    const BoneData& data;
    Skeleton* skeleton;
    Bone* parent;
    std::vector<Bone*> children;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    bool appliedValid = false;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    bool sorted = false;
    bool active = true;

    void SetToSetupPose();
    void UpdateWorldTransform();
    void UpdateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY);
    // Local applied values that give the current world transform (after a constraint changed it).
    void UpdateAppliedTransform();
    Vector2 LocalToWorld(Vector2 local) const;
    Vector2 WorldToLocal(Vector2 world) const;
    float WorldRotationX() const;
    float WorldScaleX() const;

};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone);

    const SlotData& data;
    Bone* bone;
    Color color;
    Color darkColor;
    // Vertex values of deform keys for the current vertex attachment; empty shows the setup.
    std::vector<float> deform;

    Attachment* attachment() const { return current; }
    // Changing the attachment clears the deform unless both share deform keys.
    void SetAttachment(Attachment* attachment);
    float attachmentTime() const;
    void SetToSetupPose();

private:
    Attachment* current = nullptr;
    float attachmentStart = 0;
};

struct IkConstraint {
    const IkConstraintData* data;
    std::vector<Bone*> bones;
    Bone* target;
    int bendDirection;
    bool compress, stretch;
    float mix, softness;
    bool active = true;
    void Apply();
};

// World or local space, absolute (towards the target) or relative (adding the target's values).
struct TransformConstraint {
    const TransformConstraintData* data;
    std::vector<Bone*> bones;
    Bone* target;
    float rotateMix, translateMix, scaleMix, shearMix;
    bool active = true;
    void Apply();

private:
    void ApplyWorld();
    void ApplyLocal();
};

// Places its bones along the path attachment its target slot shows, if it shows one.
struct PathConstraint {
    const PathConstraintData* data;
    std::vector<Bone*> bones;
    Slot* target;
    float position, spacing, rotateMix, translateMix;
    bool active = true;
    void Apply();

    // Per-frame scratch, kept to avoid allocating each frame.
    struct Sample {
        // A place and the path's unit direction there.
        float x, y, dx, dy;
    };
    std::vector<float> world, curveLengths, segmentLengths;
    std::vector<Sample> samples;
};

// One posed instance of skeleton data: bones, slots in setup and draw order, the skin, a colour
// and a time for attachment timing. Holds its data strongly. Main thread, or one thread at a time.
class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const std::shared_ptr<const SkeletonData> data;
    std::vector<std::unique_ptr<Bone>> bones;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> drawOrder;
    std::vector<IkConstraint> ikConstraints;
    std::vector<TransformConstraint> transformConstraints;
    std::vector<PathConstraint> pathConstraints;
    Color color = Color::white();
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    float time = 0;

    Skin* skin() const { return currentSkin; }
    // Attachments of the old skin that are shown stay shown when the new skin has them under the
    // same name; with no old skin, the new one's setup attachments appear. nullptr clears it.
    void SetSkin(Skin* skin);
    // False with an error line when the data has no such skin.
    bool SetSkin(std::string_view name);

    void UpdateCache();
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void Update(float delta) { time += delta; }

    Bone* FindBone(std::string_view name) const;
    Slot* FindSlot(std::string_view name) const;
    int FindSlotIndex(std::string_view name) const { return data->FindSlotIndex(name); }
    // The skin's attachment, else the default skin's.
    Attachment* GetAttachment(int slotIndex, std::string_view name) const;
    Attachment* GetAttachment(std::string_view slotName, std::string_view name) const;
    // False with an error line for an unknown slot or attachment; an empty name clears the slot.
    bool SetAttachment(std::string_view slotName, std::string_view name);

    // The animation resolved against this skeleton's bones, slots and constraints: made on first
    // use and kept while the animation and the bone list stay the same.
    BoundAnimation& Bind(const Animation& animation);

    // Box of every region and mesh attachment shown, in skeleton space; empty skeletons give zeros.
    void GetBounds(float& x, float& y, float& width, float& height, std::vector<float>& scratch) const;

private:
    // Up to four bones of a run that do not depend on one another, worked out together; lanes
    // past the group's bones hold `spare`.
    struct RunGroup {
        // Where the parents' world transforms come from: one bone for every lane, a bone per
        // lane, or the bones of an earlier group lane for lane (`parentGroup`).
        enum class Parents : unsigned char { Shared, Gathered, Group } parentsFrom;
        std::size_t parentGroup = 0;
        Bone* bones[4];
        const Bone* parents[4];
    };
    // A group's world transforms after the update, each value for the four lanes side by side.
    struct alignas(16) GroupWorld {
        float a[4], b[4], c[4], d[4], x[4], y[4];
    };
    struct CacheItem {
        // Bones: a run of bones with a parent and the normal transform mode, as `runGroups` from
        // `from` to `to`, every parent in an earlier group or before the run.
        enum class Kind { Bone, Ik, Transform, Path, Bones } kind;
        void* item;
        std::size_t from = 0, to = 0;
    };
    void SortBone(Bone* bone);
    void SortPathBones(const Skin* skin, int slotIndex);
    // Applied values of the bones outside runs from their local ones.
    void CopyAppliedValues();
    void UpdateGroup(std::size_t index, GroupWorld* worlds);
    static void SortReset(std::vector<Bone*>& bones);
    bool SkinHas(const ConstraintData& constraint) const;

    // Runs of the update cache's normal bones into groups of four.
    void GroupNormalBones();

    Skin* currentSkin = nullptr;
    std::vector<CacheItem> updateCache;
    std::vector<RunGroup> runGroups;
    std::vector<Bone*> restBones;
    // Fills the lanes a group has no bone for: what is worked out there is never read.
    Bone spare;
    std::vector<std::unique_ptr<BoundAnimation>> bound;
};

}  // namespace Engine
