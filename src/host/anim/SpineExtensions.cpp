/*
 * Wraps a skeleton component's animation state, skin, slots and material maps in single calls.
 * Methods that need the live skeleton or state first pass through Ready, which initializes the
 * component or raises, so the pointers can be used after it. Playing goes through Play, and the
 * listener and pause calls then act on the entries it left on the track. Attachment changes build
 * or look up their replacements before touching the slots or skin. Questions about a pose at some
 * time are answered from PosedCopy, a throwaway skeleton, so playback is not disturbed.
 */
#include "host/anim/SpineExtensions.h"

#include <algorithm>

#include "engine/base/Exception.h"
#include "engine/base/Matrix4x4.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/AttachmentRemap.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/skeleton/SkinRepack.h"

using namespace Engine;

namespace {

// Returns the component itself so that callers can chain straight into skeleton or state.
SkeletonComponent& Ready(SkeletonComponent& component) {
    if (!component.Initialize(false)) {
        throw Exception("SpineExtensions: \"" + component.gameObject()->name + "\" has no skeleton");
    }
    return component;
}

const Animation& AnimationNamed(SkeletonComponent& component, const std::string& name) {
    const Animation* animation = Ready(component).skeleton->data->FindAnimation(name);
    if (animation == nullptr) {
        throw Exception("SpineExtensions: no animation named \"" + name + "\"");
    }
    return *animation;
}

// A new skeleton from the shared data posed at `time` of the animation; the live one is untouched.
std::unique_ptr<Skeleton> PosedCopy(SkeletonComponent& component, const std::string& animation, float time) {
    Ready(component);
    const Animation& posed = AnimationNamed(component, animation);
    // Only the data and the current skin carry over. Other changes made to the live skeleton, such
    // as an attachment set on a slot, are not in the copy.
    auto copy = std::make_unique<Skeleton>(component.skeleton->data);
    copy->SetSkin(component.skeleton->skin());
    copy->SetToSetupPose();
    // The same time is given as start and end, with no list for events, so the pose is sampled
    // without collecting any.
    posed.Apply(*copy, time, time, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    // Bone world positions are derived from the local pose, so this must come after Apply and
    // before a caller reads worldX and worldY.
    copy->UpdateWorldTransform();
    return copy;
}

}  // namespace

// A step of zero applies the state without moving its time on, and LateUpdate follows so that the
// component catches up at once. GotoAndStopByProgress relies on this after setting the track time
// by hand.
void SpineExtensions::ForceUpdate(Skeleton& skeleton) {
    Ready(skeleton).Update(0);
    skeleton.LateUpdate();
}

// SetAnimation answers an unknown name with a null entry; it is raised here, so callers of Play
// can use the result unchecked.
SpineExtensions::Entry SpineExtensions::Play(Skeleton& skeleton, int track, const std::string& name, bool loop) {
    Entry entry = Ready(skeleton).state->SetAnimation(track, name, loop);
    if (entry == nullptr) {
        throw Exception("SpineExtensions::Play: no animation named \"" + name + "\" on track " + std::to_string(track));
    }
    return entry;
}

// The listener sits on the new entry alone, so it does not carry over to what is played on the
// track later. The animation does not loop, and an empty function is not added.
SpineExtensions::Entry SpineExtensions::PlayWithCallback(Skeleton& skeleton, int track, const std::string& name,
                                                         Listener onComplete) {
    Entry entry = Play(skeleton, track, name, false);
    if (onComplete) {
        (void)entry->Complete.Add(std::move(onComplete));
    }
    return entry;
}

// The first name replaces what the track plays and the others queue behind it. For "a", "b", "c"
// with loopLast, "a" and "b" play once, "c" loops, and the entry of "c" is returned. An unknown
// name further down raises after the earlier ones have already been started or queued.
SpineExtensions::Entry SpineExtensions::PlayList(Skeleton& skeleton, int track, const std::vector<std::string>& names,
                                                 bool loopLast) {
    if (names.empty()) {
        return nullptr;
    }
    if (names.size() == 1) {
        return Play(skeleton, track, names[0], loopLast);
    }
    Play(skeleton, track, names[0], false);
    Entry last;
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Play has already made the component ready, so state is used directly. Only the last
        // index can pass loopLast on.
        last = skeleton.state->AddAnimation(track, names[i], i + 1 == names.size() && loopLast, 0);
        if (last == nullptr) {
            throw Exception("SpineExtensions::PlayList: no animation named \"" + names[i] + "\"");
        }
    }
    return last;
}

// The entry stays current on its track, which is how Resume finds it again.
SpineExtensions::Entry SpineExtensions::Stop(Skeleton& skeleton, int track) {
    Entry entry = Ready(skeleton).state->GetCurrent(track);
    if (entry != nullptr) {
        entry->timeScale = 0;
    }
    return entry;
}

SpineExtensions::Entry SpineExtensions::Resume(Skeleton& skeleton, int track) {
    Entry entry = Ready(skeleton).state->GetCurrent(track);
    if (entry != nullptr) {
        // Sets 1 whatever the scale was before: an entry running at 2 when stopped goes on at 1.
        entry->timeScale = 1;
    }
    return entry;
}

// An empty track has no time to report, so it raises, where Stop and Resume return null.
float SpineExtensions::GetTrackTime(Skeleton& skeleton, int track) {
    Entry entry = Ready(skeleton).state->GetCurrent(track);
    if (entry == nullptr) {
        throw Exception("SpineExtensions::GetTrackTime: track " + std::to_string(track) + " is empty");
    }
    return entry->trackTime;
}

// Listens to the current entry only; entries queued behind it are not covered. An empty track
// raises even when the listener is empty.
SpineExtensions::Entry SpineExtensions::OnEvent(Skeleton& skeleton, int track, EventListener listener) {
    Entry entry = Ready(skeleton).state->GetCurrent(track);
    if (entry == nullptr) {
        throw Exception("SpineExtensions::OnEvent: track " + std::to_string(track) + " is empty");
    }
    if (listener) {
        (void)entry->Event.Add(std::move(listener));
    }
    return entry;
}

SpineExtensions::Entry SpineExtensions::OnComplete(Skeleton& skeleton, int track, Listener listener) {
    Entry entry = Ready(skeleton).state->GetCurrent(track);
    if (entry == nullptr) {
        return nullptr;
    }
    // Follows the queue to its end, so after PlayList with "a", "b", "c" the listener is on "c"
    // and fires when the list is through, not after "a".
    while (entry->next != nullptr) {
        entry = entry->next;
    }
    if (listener) {
        (void)entry->Complete.Add(std::move(listener));
    }
    return entry;
}

// A missing name is an ordinary false here, but a component without a skeleton still raises.
bool SpineExtensions::HasAnimation(Skeleton& skeleton, const std::string& name) {
    return Ready(skeleton).skeleton->data->FindAnimation(name) != nullptr;
}

float SpineExtensions::GetAnimationDuration(Skeleton& skeleton, const std::string& name) {
    return AnimationNamed(skeleton, name).duration;
}

void SpineExtensions::GotoAndStopByProgress(Skeleton& skeleton, const std::string& name, float progress) {
    // Called for its check alone: an unknown name raises before track 0 is changed.
    AnimationNamed(skeleton, name);
    Entry entry = Play(skeleton, 0, name, false);
    // Maps progress onto the entry's range: a start of 0, an end of 2 and a progress of 0.25 give
    // a track time of 0.5. Progress is not clamped.
    entry->trackTime = entry->animationStart + (entry->animationEnd - entry->animationStart) * progress;
    // Holds the entry at that time over later updates; Resume on track 0 lets it run on from
    // there.
    entry->timeScale = 0;
    ForceUpdate(skeleton);
}

// Collects the replacements in a separate skin and gives the skeleton a new skin only at the end,
// by one of two routes chosen by repack. An exception on the way therefore leaves the old skin in
// place.
void SpineExtensions::ReplaceSlotAttachments(Skeleton& skeleton, const std::vector<std::string>& slots,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::shared_ptr<Sprite>>& sprites, bool repack) {
    const std::string op = "SpineExtensions::ReplaceSlotAttachments: ";
    if (slots.size() != keys.size() || slots.size() != sprites.size()) {
        throw Exception(op + std::to_string(slots.size()) + " slot names, " + std::to_string(keys.size()) +
                        " attachment keys and " + std::to_string(sprites.size()) + " sprites: the lists must be as long");
    }
    Ready(skeleton);
    const SkeletonData& data = *skeleton.skeleton->data;
    const Skin* source = data.FindSkin("default");
    const auto& atlases = skeleton.skeletonDataAsset->atlasAssets;
    // The first material of the first atlas is the pattern for the new regions. Having none
    // matters only once a key is really replaced, so the check waits until then.
    std::shared_ptr<Material> material =
        !atlases.empty() && atlases[0] != nullptr && !atlases[0]->materials.empty() ? atlases[0]->materials[0] : nullptr;
    // Everything is looked up and made before the skeleton is touched.
    auto custom = std::make_shared<Skin>("custom");
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int slot = data.FindSlotIndex(slots[i]);
        if (slot < 0) {
            throw Exception(op + "no slot named \"" + slots[i] + "\"");
        }
        // Tested before the key is looked up, so a missing sprite raises even for a key that would
        // be skipped.
        if (sprites[i] == nullptr) {
            throw Exception(op + "no sprite for slot \"" + slots[i] + "\"");
        }
        const Attachment* replaced = source != nullptr ? source->GetAttachment(slot, keys[i]) : nullptr;
        if (replaced == nullptr) {
            continue;
        }
        if (material == nullptr) {
            throw Exception(op + "\"" + skeleton.skeletonDataAsset->name + "\" has no atlas material to copy");
        }
        std::shared_ptr<AtlasRegion> region = ToAtlasRegion(*sprites[i], material, true);
        if (region == nullptr) {
            throw Exception(op + "sprite \"" + sprites[i]->name + "\" has no pixels to show");
        }
        // The scale is units per pixel: a sprite of 100 pixels a unit gives 0.01. If no clone
        // comes back, the key is left out of the custom skin.
        if (auto clone = RemappedClone(*replaced, std::move(region), true, false, 1.0f / sprites[i]->pixelsPerUnit())) {
            custom->SetAttachment(slot, keys[i], std::move(clone));
        }
    }
    if (!repack) {
        // This skin holds the replaced keys only; the skeleton finds the others in the default
        // skin.
        skeleton.SetSkin(std::move(custom));
        return;
    }
    // The default skin goes in first and the custom one second, so that a replacement wins where
    // both have the same slot and key.
    Skin merged("Repacked");
    if (source != nullptr) {
        merged.AddSkin(*source);
    }
    merged.AddSkin(*custom);
    RepackedSkin repacked = RepackSkin(merged, "Repacked", material, 1024, 2);
    if (repacked.skin == nullptr) {
        throw Exception(op + "the pictures of \"" + skeleton.gameObject()->name + "\" could not be repacked");
    }
    skeleton.SetSkin(std::move(repacked.skin));
}

void SpineExtensions::ReplaceSlotAttachment(Skeleton& skeleton, const std::string& slot, const std::string& key,
                                            const std::shared_ptr<Sprite>& sprite, bool repack) {
    ReplaceSlotAttachments(skeleton, {slot}, {key}, {sprite}, repack);
}

void SpineExtensions::ReplaceSlotAttachment(Skeleton& skeleton, const std::string& slot, const std::string& key,
                                            const std::shared_ptr<Texture2D>& texture, bool repack) {
    if (texture == nullptr) {
        throw Exception("SpineExtensions::ReplaceSlotAttachment: no texture for slot \"" + slot + "\"");
    }
    // The texture is checked first because its size is read here. A texture of 200 by 100 pixels
    // becomes a sprite of 2 by 1 units.
    auto sprite = Sprite::Create(texture,
                                 Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                                 {0.5f, 0.5f}, 100.0f);
    ReplaceSlotAttachments(skeleton, {slot}, {key}, {sprite}, repack);
}

void SpineExtensions::ReplaceRegionAttachments(Skeleton& skeleton, const std::vector<std::string>& slots,
                                               const std::vector<std::shared_ptr<AtlasAsset>>& atlases,
                                               const std::vector<std::string>& regions) {
    Ready(skeleton);
    // A first pass resolves the slots and keeps their pointers; the second pass makes the changes.
    std::vector<Slot*> found(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        found[i] = skeleton.skeleton->FindSlot(slots[i]);
        if (found[i] == nullptr) {
            throw Exception("SpineExtensions::ReplaceRegionAttachments: no slot named \"" + slots[i] + "\"");
        }
    }
    const float scale = skeleton.skeletonDataAsset->scale;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // The other two lists may be shorter than slots. With three slots and two atlases the
        // third atlas counts as null, so the third slot is cleared.
        const AtlasAsset* atlas = i < atlases.size() ? atlases[i].get() : nullptr;
        const std::string name = i < regions.size() ? regions[i] : std::string();
        std::shared_ptr<AtlasRegion> region =
            atlas != nullptr && atlas->atlas != nullptr && !name.empty() ? atlas->atlas->FindRegion(name) : nullptr;
        std::shared_ptr<Attachment> next;
        if (region != nullptr) {
            const Attachment* shown = found[i]->attachment();
            next = shown != nullptr ? RemappedClone(*shown, std::move(region), true, true, scale)
                                    : NewRegionAttachment(std::move(region), name, scale, 0);
        }
        // Next is still null when no region was found, and that is what clears the slot.
        skeleton.SetSlotAttachment(*found[i], std::move(next));
    }
}

// Works from the asset's atlases and not the live skeleton, so it does not call Ready.
void SpineExtensions::SetMaterialOverride(Skeleton& skeleton, const std::string& shaderName, int renderQueue) {
    std::shared_ptr<Shader> shader = Shader::Find(shaderName);
    if (shader == nullptr || skeleton.skeletonDataAsset == nullptr) {
        return;
    }
    // Atlases can share a material; keeping each one once gives it a single copy.
    std::vector<std::shared_ptr<Material>> distinct;
    for (const auto& atlas : skeleton.skeletonDataAsset->atlasAssets) {
        if (atlas == nullptr) {
            continue;
        }
        for (const auto& material : atlas->materials) {
            if (material != nullptr && std::find(distinct.begin(), distinct.end(), material) == distinct.end()) {
                distinct.push_back(material);
            }
        }
    }
    for (const auto& material : distinct) {
        auto replacement = MakeObject<Material>(shader);
        replacement->name = material->name + " " + shaderName;
        replacement->SetRenderQueue(renderQueue);
        replacement->CopyPropertiesFromMaterial(*material);
        // The original material is the key, so a second call replaces the earlier copy instead of
        // adding another.
        skeleton.customMaterialOverride[material] = std::move(replacement);
    }
}

// A false result from the skeleton is raised as one error naming both the slot and the attachment.
void SpineExtensions::SetAttachment(Skeleton& skeleton, const std::string& slot, const std::string& attachment) {
    if (!Ready(skeleton).skeleton->SetAttachment(slot, attachment)) {
        throw Exception("SpineExtensions::SetAttachment: slot \"" + slot + "\" cannot show \"" + attachment + "\"");
    }
}

// The colour belongs to the attachment in the skeleton data's skin, so the change also reaches
// other skeletons using that data. An unknown skin raises, while an attachment that yields no
// colour is passed over.
void SpineExtensions::SetAttachmentAlpha(Skeleton& skeleton, const std::string& skin, const std::string& slot,
                                         const std::string& attachment, float alpha) {
    Ready(skeleton);
    const Skin* found = skeleton.skeleton->data->FindSkin(skin);
    if (found == nullptr) {
        throw Exception("SpineExtensions::SetAttachmentAlpha: no skin named \"" + skin + "\"");
    }
    if (Color* color = ColorOf(found->GetAttachment(skeleton.skeleton->FindSlotIndex(slot), attachment))) {
        color->a = alpha;
    }
}

// The map is keyed by the addresses of the live skeleton's slots, so its entries mean nothing for
// another skeleton. The slots share the one material, and a null is stored as given.
void SpineExtensions::SetAllSlotMaterialOverride(Skeleton& skeleton, std::shared_ptr<Material> material) {
    for (const auto& slot : Ready(skeleton).skeleton->slots) {
        skeleton.customSlotMaterials[slot.get()] = material;
    }
}

// An unknown slot is ignored here, where SetAttachment would raise.
void SpineExtensions::SetSlotMaterialOverride(Skeleton& skeleton, const std::string& slot,
                                              std::shared_ptr<Material> material) {
    if (const Slot* found = Ready(skeleton).skeleton->FindSlot(slot)) {
        skeleton.customSlotMaterials[found] = std::move(material);
    }
}

// Follows slot, attachment, region and page to the material, and gives null where a link is
// missing. Overrides in customSlotMaterials are not consulted.
std::shared_ptr<Material> SpineExtensions::GetSlotMaterial(Skeleton& skeleton, const std::string& slot) {
    const Slot* found = Ready(skeleton).skeleton->FindSlot(slot);
    std::shared_ptr<AtlasRegion> region = found != nullptr ? RegionOf(found->attachment()) : nullptr;
    return region != nullptr && region->page != nullptr ? region->page->material : nullptr;
}

// Empties the slot map only; copies made by SetMaterialOverride stay in use.
void SpineExtensions::ClearCustomSlotMaterials(Skeleton& skeleton) { skeleton.customSlotMaterials.clear(); }

Vector3 SpineExtensions::GetBonePosition(Skeleton& skeleton, const std::string& bone, const std::string& animation,
                                         float time) {
    auto copy = PosedCopy(skeleton, animation, time);
    const Bone* found = copy->FindBone(bone);
    if (found == nullptr) {
        throw Exception("SpineExtensions::GetBonePosition: no bone named \"" + bone + "\"");
    }
    // Bone positions are in the skeleton's own space, so the component's transform is applied: a
    // bone at (1, 2) on an unrotated, unscaled object at (10, 0, 0) gives (11, 2, 0).
    return skeleton.transform()->TransformPoint({found->worldX, found->worldY, 0});
}

Vector3 SpineExtensions::GetBonePositionBySlot(Skeleton& skeleton, const std::string& slot, const std::string& animation,
                                               float time) {
    const Slot* live = Ready(skeleton).skeleton->FindSlot(slot);
    if (live == nullptr) {
        throw Exception("Slot not found: " + slot);
    }
    auto copy = PosedCopy(skeleton, animation, time);
    // The copy has bones of its own, so the live slot serves only to name the bone. It was built
    // from the same data and therefore has a bone of that name.
    const Bone* bone = copy->FindBone(live->bone->data.name);
    // Stays in the skeleton's space; unlike GetBonePosition, no transform is applied.
    return {bone->worldX, bone->worldY, 0};
}

// Returns the smallest x and y in x and y, and the largest in z and w, in the skeleton's space. An
// unknown or empty slot, or an attachment that is neither region nor mesh, gives a default
// Vector4.
Vector4 SpineExtensions::GetAttachmentBoundsBySlot(Skeleton& skeleton, const std::string& slot,
                                                   const std::string& animation, float time) {
    const Slot* live = Ready(skeleton).skeleton->FindSlot(slot);
    if (live == nullptr || live->attachment() == nullptr) {
        return {};
    }
    // Taken from the live slot, so a replaced picture is the one measured, even if the animation
    // would show another at that time. Only the pose comes from the copy.
    const Attachment* attachment = live->attachment();
    auto copy = PosedCopy(skeleton, animation, time);
    std::vector<float> points;
    if (attachment->type() == AttachmentType::Region) {
        // Four corners, each an x and a y.
        points.resize(8);
        static_cast<const RegionAttachment*>(attachment)->ComputeWorldVertices(*copy->FindBone(live->bone->data.name), points);
    } else if (attachment->type() == AttachmentType::Mesh) {
        const auto* mesh = static_cast<const MeshAttachment*>(attachment);
        points.resize(static_cast<std::size_t>(mesh->worldVerticesLength));
        // The copy's slot is passed so that the vertices follow the sampled pose and not the live
        // one.
        mesh->ComputeWorldVertices(*copy->FindSlot(slot), 0, mesh->worldVerticesLength, points, 0);
    }
    if (points.size() < 2) {
        return {};
    }
    // Starts from the first point, so the loop begins at the second. Points (1, 2), (3, 0), (-1,
    // 1) and (0, 5) give x -1, y 0, z 3 and w 5.
    Vector4 bounds{points[0], points[1], points[0], points[1]};
    for (std::size_t i = 2; i + 1 < points.size(); i += 2) {
        bounds.x = std::min(bounds.x, points[i]);
        bounds.z = std::max(bounds.z, points[i]);
        bounds.y = std::min(bounds.y, points[i + 1]);
        bounds.w = std::max(bounds.w, points[i + 1]);
    }
    return bounds;
}

// The names follow the order of the skeleton's slots list and are copies, so the result outlives
// the skeleton.
std::vector<std::string> SpineExtensions::GetAllSlotNameList(Skeleton& skeleton) {
    std::vector<std::string> names;
    for (const auto& slot : Ready(skeleton).skeleton->slots) {
        names.push_back(slot->data.name);
    }
    return names;
}
