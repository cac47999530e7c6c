/*
 * Describes a skeleton in its setup form and joins the parts by index: a bone's parent, a slot's
 * bone and a constraint's bones are positions in the vectors of SkeletonData, so reordering or
 * erasing elements breaks those links. Skins hang attachments on slot indices and refer to
 * constraints by address. AnimationStateData keeps the skeleton data alive through a shared
 * pointer, because its table is keyed by raw pointers to animations that the data owns.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Color.h"

namespace Engine {

class Animation;
class Attachment;

enum class TransformMode { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class BlendMode { Normal, Additive, Multiply, Screen };

struct BoneData {
    int index = 0;
    std::string name;
    // Index into SkeletonData::bones, or -1 for the root. The JSON reader accepts only a parent
    // listed earlier, so a forward walk over the vector meets parents before their children.
    int parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
    // Only active while the skeleton's skin lists the bone.
    bool skinRequired = false;
};

struct SlotData {
    int index = 0;
    std::string name;
    int bone = 0;
    Color color = Color::white();
    bool hasDarkColor = false;
    // The JSON reader sets this together with hasDarkColor; while that flag is false it keeps its
    // default.
    Color darkColor = Color::black();
    std::string attachmentName;
    BlendMode blendMode = BlendMode::Normal;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audioPath;
    float volume = 1, balance = 0;
};

struct ConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    // Indices into SkeletonData::bones in the order of the export. For a two-bone IK constraint
    // the JSON reader requires the parent first and its child second.
    std::vector<int> bones;
};

struct IkConstraintData : ConstraintData {
    // A bone index here and in TransformConstraintData, but a slot index in PathConstraintData.
    int target = 0;
    // The JSON reader stores 1 or -1, as a sign and not as a flag.
    int bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
    float mix = 1, softness = 0;
};

struct TransformConstraintData : ConstraintData {
    int target = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

enum class PathPositionMode { Fixed, Percent };
enum class PathSpacingMode { Length, Fixed, Percent };
enum class PathRotateMode { Tangent, Chain, ChainScale };

struct PathConstraintData : ConstraintData {
    int target = 0;
    PathPositionMode positionMode = PathPositionMode::Percent;
    PathSpacingMode spacingMode = PathSpacingMode::Length;
    PathRotateMode rotateMode = PathRotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

// Attachments by slot index and name, plus the bones and constraints a skin turns on.
class Skin {
public:
    explicit Skin(std::string name) : name(std::move(name)) {}

    std::string name;
    std::vector<int> bones;
    // Not owned. The JSON reader fills it with addresses of elements in the constraint vectors of
    // SkeletonData, so those vectors must not grow once a skin refers to them.
    std::vector<const ConstraintData*> constraints;

    void SetAttachment(int slotIndex, const std::string& name, std::shared_ptr<Attachment> attachment);
    Attachment* GetAttachment(int slotIndex, std::string_view name) const;
    std::shared_ptr<Attachment> GetAttachmentShared(int slotIndex, std::string_view name) const;
    void RemoveAttachment(int slotIndex, std::string_view name);
    // Every entry of `other` (attachments shared, bones and constraints merged).
    void AddSkin(const Skin& other);
    // Every entry of `other` as copies; meshes become linked meshes of the originals.
    void CopySkin(const Skin& other);
    // Empties the attachments only; the bone and constraint lists stay as they are.
    void Clear() { entries.clear(); }

    using Key = std::pair<int, std::string>;
    // Sorts by slot index first and by name within a slot, so {2, "b"} comes before {10, "a"}. The
    // is_transparent tag lets find() take a pair with a string_view, and comparing both names as
    // views makes the two key forms order alike.
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return a.first != b.first ? a.first < b.first : std::string_view(a.second) < std::string_view(b.second);
        }
    };
    const std::map<Key, std::shared_ptr<Attachment>, KeyLess>& attachments() const { return entries; }

private:
    std::map<Key, std::shared_ptr<Attachment>, KeyLess> entries;
};

// Everything a skeleton export holds: stateless, shared by every skeleton made from it.
class SkeletonData {
public:
    // Constructor and destructor are defined in the source file because Animation is only forward
    // declared here, and destroying a vector of unique_ptr<Animation> needs the complete type.
    SkeletonData();
    ~SkeletonData();

    std::string name, hash, version, imagesPath;
    float x = 0, y = 0, width = 0, height = 0, fps = 30;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    // Not owned: the JSON reader aims it at the element of `skins` named "default", and it stays
    // null when there is none.
    Skin* defaultSkin = nullptr;
    std::vector<EventData> events;
    std::vector<std::unique_ptr<Animation>> animations;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;

    // -1 / nullptr when there is none of that name.
    int FindBoneIndex(std::string_view name) const;
    int FindSlotIndex(std::string_view name) const;
    Skin* FindSkin(std::string_view name) const;
    const EventData* FindEvent(std::string_view name) const;
    Animation* FindAnimation(std::string_view name) const;
    int FindIkIndex(std::string_view name) const;
    int FindTransformIndex(std::string_view name) const;
    int FindPathIndex(std::string_view name) const;
};

// Default mix times between animations: a time per pair, else `defaultMix`.
class AnimationStateData {
public:
    explicit AnimationStateData(std::shared_ptr<const SkeletonData> data) : skeletonData(std::move(data)) {}

    std::shared_ptr<const SkeletonData> skeletonData;
    float defaultMix = 0;

    void SetMix(const Animation* from, const Animation* to, float duration);
    // False with an error line when either name is no animation of the data.
    bool SetMix(std::string_view from, std::string_view to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;

private:
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
};

}  // namespace Engine
