#pragma once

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

private:
    // The local 2x2 (rotation, scales and shears) of the last update: animations mostly move
    // bones, so it is recomputed only when one of its inputs changed. NaN forces the first one.
    struct LocalMatrix {
        float rotation = std::numeric_limits<float>::quiet_NaN(), scaleX = 0, scaleY = 0, shearX = 0,
              shearY = 0;
        float a = 1, b = 0, c = 0, d = 1;
    };
    friend class Skeleton;
    const LocalMatrix& Local(float rotation, float scaleX, float scaleY, float shearX, float shearY);
    const LocalMatrix& ComputeLocal(float rotation, float scaleX, float scaleY, float shearX, float shearY);
    // The kept matrix from the local values and the sine and cosine of rotation + shearX.
    void StoreLocal(float sine, float cosine);
    // Whether the kept matrix is used (root, normal and translation-only bones) and is stale
    // for the local values.
    bool LocalStale() const;
    LocalMatrix local;
    // Set once: the transform mode lives in the data, a cache line away from the pose.
    bool localKept;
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
    struct CacheItem {
        // Bones: a run of `runBones` from `item` to `end`, children after their parents, each with
        // a parent and the normal transform mode.
        enum class Kind { Bone, Ik, Transform, Path, Bones } kind;
        void* item;
        Bone** end = nullptr;
    };
    void SortBone(Bone* bone);
    void SortPathBones(const Skin* skin, int slotIndex);
    // Applied values of every bone from its local ones, and stale local matrices, their sines and
    // cosines eight at a time.
    void PrepareLocalMatrices();
    static void SortReset(std::vector<Bone*>& bones);
    bool SkinHas(const ConstraintData& constraint) const;

    // The normal bones' runs of the update cache point in here.
    void GroupNormalBones();

    Skin* currentSkin = nullptr;
    std::vector<CacheItem> updateCache;
    std::vector<Bone*> runBones;
    std::vector<std::unique_ptr<BoundAnimation>> bound;
};

}  // namespace Engine
