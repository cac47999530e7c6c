/*
 * Answers lookups over loaded skeleton data and keeps the editable parts of skins and mix times. A
 * skin finds its attachments by slot index plus name in an ordered map, while bones, slots,
 * constraints, events, skins and animations are found by a linear scan that stops at the first
 * match. Skins and animations sit behind unique_ptr, so a pointer returned for one outlives growth
 * of its vector. Mix times are keyed by ordered pairs of animation pointers, and the name-based
 * setter resolves both names before storing through the pointer-based one.
 */
#include "engine/skeleton/SkeletonData.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Attachment.h"

namespace Engine {

// Null means removal, so no null value is stored here; CopySkin relies on that when it calls
// through each stored pointer.
void Skin::SetAttachment(int slotIndex, const std::string& attachmentName, std::shared_ptr<Attachment> attachment) {
    if (attachment == nullptr) {
        RemoveAttachment(slotIndex, attachmentName);
        return;
    }
    entries[Key{slotIndex, attachmentName}] = std::move(attachment);
}

Attachment* Skin::GetAttachment(int slotIndex, std::string_view attachmentName) const {
    // The key holds a view, not a string: KeyLess is transparent, so the search needs no temporary
    // Key.
    auto found = entries.find(std::pair<int, std::string_view>{slotIndex, attachmentName});
    return found == entries.end() ? nullptr : found->second.get();
}

std::shared_ptr<Attachment> Skin::GetAttachmentShared(int slotIndex, std::string_view attachmentName) const {
    auto found = entries.find(std::pair<int, std::string_view>{slotIndex, attachmentName});
    return found == entries.end() ? nullptr : found->second;
}

void Skin::RemoveAttachment(int slotIndex, std::string_view attachmentName) {
    auto found = entries.find(std::pair<int, std::string_view>{slotIndex, attachmentName});
    if (found != entries.end()) {
        entries.erase(found);
    }
}

// Bones are compared by index and constraints by address, so neither list gains duplicates. Where
// both skins have the same slot and name, the attachment of `other` replaces the present one.
void Skin::AddSkin(const Skin& other) {
    for (int bone : other.bones) {
        if (std::find(bones.begin(), bones.end(), bone) == bones.end()) {
            bones.push_back(bone);
        }
    }
    for (const ConstraintData* constraint : other.constraints) {
        if (std::find(constraints.begin(), constraints.end(), constraint) == constraints.end()) {
            constraints.push_back(constraint);
        }
    }
    for (const auto& [key, attachment] : other.entries) {
        entries[key] = attachment;
    }
}

void Skin::CopySkin(const Skin& other) {
    // This merges the bone and constraint lists and leaves shared attachments behind; the loop
    // then overwrites those same keys with copies.
    AddSkin(other);
    for (const auto& [key, attachment] : other.entries) {
        entries[key] = attachment->Copy();
    }
}

SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

namespace {

template <class List>
int IndexByName(const List& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

int SkeletonData::FindBoneIndex(std::string_view boneName) const { return IndexByName(bones, boneName); }
int SkeletonData::FindSlotIndex(std::string_view slotName) const { return IndexByName(slots, slotName); }
int SkeletonData::FindIkIndex(std::string_view constraintName) const { return IndexByName(ikConstraints, constraintName); }
int SkeletonData::FindTransformIndex(std::string_view constraintName) const {
    return IndexByName(transformConstraints, constraintName);
}
int SkeletonData::FindPathIndex(std::string_view constraintName) const { return IndexByName(pathConstraints, constraintName); }

Skin* SkeletonData::FindSkin(std::string_view skinName) const {
    for (const auto& skin : skins) {
        if (skin->name == skinName) {
            return skin.get();
        }
    }
    return nullptr;
}

const EventData* SkeletonData::FindEvent(std::string_view eventName) const {
    const int index = IndexByName(events, eventName);
    // Points into the events vector, so the result lasts only until that vector reallocates or is
    // cleared.
    return index < 0 ? nullptr : &events[static_cast<std::size_t>(index)];
}

Animation* SkeletonData::FindAnimation(std::string_view animationName) const {
    for (const auto& animation : animations) {
        if (animation->name == animationName) {
            return animation.get();
        }
    }
    return nullptr;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    // Direction counts: {walk, run} and {run, walk} are separate entries. Setting a pair again
    // overwrites its time.
    mixes[{from, to}] = duration;
}

bool AnimationStateData::SetMix(std::string_view from, std::string_view to, float duration) {
    const Animation* a = skeletonData->FindAnimation(from);
    const Animation* b = skeletonData->FindAnimation(to);
    if (a == nullptr || b == nullptr) {
        // When both names are unknown, the message names only `from`.
        Log::Error("AnimationStateData::SetMix: no animation named \"" + std::string(a == nullptr ? from : to) + "\"");
        return false;
    }
    SetMix(a, b, duration);
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    auto found = mixes.find({from, to});
    return found == mixes.end() ? defaultMix : found->second;
}

}  // namespace Engine
