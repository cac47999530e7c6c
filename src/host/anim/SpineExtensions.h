#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"

#include "engine/skeleton/AnimationState.h"

namespace Engine {
class AtlasAsset;
class Material;
class SkeletonComponent;
class Sprite;
class Texture2D;
}  // namespace Engine

// One call for what scripts would otherwise do in several runtime calls on a skeleton
// component: playing animations and lists, pausing tracks, freezing at a point, listeners,
// attachments, slot materials and where a bone or attachment would be at a time of an animation.
// Stateless; main thread only. Lookups by name the runtime would fail on raise Engine::Exception.
class SpineExtensions {
public:
    using Listener = std::function<void(Engine::TrackEntry&)>;
    using EventListener = std::function<void(Engine::TrackEntry&, const Engine::Event&)>;
    using Entry = std::shared_ptr<Engine::TrackEntry>;
    using Skeleton = Engine::SkeletonComponent;

    static void ForceUpdate(Skeleton& skeleton);
    static Entry Play(Skeleton& skeleton, int track, const std::string& name, bool loop);
    static Entry Play(Skeleton& skeleton, const std::string& name) { return Play(skeleton, 0, name, false); }
    static Entry Play(Skeleton& skeleton, const std::string& name, bool loop) { return Play(skeleton, 0, name, loop); }
    static Entry SetAnimation(Skeleton& skeleton, int track, const std::string& name, bool loop) {
        return Play(skeleton, track, name, loop);
    }
    static Entry PlayWithCallback(Skeleton& skeleton, int track, const std::string& name, Listener onComplete);
    static Entry PlayWithCallback(Skeleton& skeleton, const std::string& name, Listener onComplete) {
        return PlayWithCallback(skeleton, 0, name, std::move(onComplete));
    }
    // nullptr for no names; the last name's entry otherwise.
    static Entry PlayList(Skeleton& skeleton, int track, const std::vector<std::string>& names, bool loopLast);
    static Entry PlayList(Skeleton& skeleton, const std::vector<std::string>& names, bool loopLast) {
        return PlayList(skeleton, 0, names, loopLast);
    }
    // The track's current entry frozen (time scale 0) or running (time scale 1); nullptr when empty.
    static Entry Stop(Skeleton& skeleton, int track = 0);
    static Entry Resume(Skeleton& skeleton, int track = 0);
    static float GetTrackTime(Skeleton& skeleton, int track);
    static float GetFirstTrackTime(Skeleton& skeleton) { return GetTrackTime(skeleton, 0); }
    static Entry OnEvent(Skeleton& skeleton, int track, EventListener listener);
    static Entry OnEvent(Skeleton& skeleton, EventListener listener) { return OnEvent(skeleton, 0, std::move(listener)); }
    // Adds to the last entry queued on the track; nullptr when the track is empty.
    static Entry OnComplete(Skeleton& skeleton, int track, Listener listener);
    static Entry OnComplete(Skeleton& skeleton, Listener listener) { return OnComplete(skeleton, 0, std::move(listener)); }
    static bool HasAnimation(Skeleton& skeleton, const std::string& name);
    static float GetAnimationDuration(Skeleton& skeleton, const std::string& name);
    static void GotoAndStopByProgress(Skeleton& skeleton, const std::string& name, float progress);

    // Shows each sprite in place of the default skin's attachment under slot and key (three
    // parallel lists), through a skin "custom" over the default one, or with `repack` through
    // one skin "Repacked" whose pictures share a new texture. Keys the default skin lacks are
    // skipped. Unequal lists, an unknown slot or a missing sprite raise before anything changes.
    static void ReplaceSlotAttachments(Skeleton& skeleton, const std::vector<std::string>& slots,
                                       const std::vector<std::string>& keys,
                                       const std::vector<std::shared_ptr<Engine::Sprite>>& sprites, bool repack);
    static void ReplaceSlotAttachment(Skeleton& skeleton, const std::string& slot, const std::string& key,
                                      const std::shared_ptr<Engine::Sprite>& sprite, bool repack = false);
    // The whole texture as a sprite centred on its middle, 100 pixels a unit.
    static void ReplaceSlotAttachment(Skeleton& skeleton, const std::string& slot, const std::string& key,
                                      const std::shared_ptr<Engine::Texture2D>& texture, bool repack = false);
    // Shows region i of atlas i in slot i: a clone of what the slot shows (its size kept), or a
    // new region attachment in an empty slot. No atlas, no name or a region the atlas lacks
    // clears the slot. An unknown slot raises before any slot changes.
    static void ReplaceRegionAttachments(Skeleton& skeleton, const std::vector<std::string>& slots,
                                         const std::vector<std::shared_ptr<Engine::AtlasAsset>>& atlases,
                                         const std::vector<std::string>& regions);
    static void SetAttachment(Skeleton& skeleton, const std::string& slot, const std::string& attachment);
    static void SetAttachmentAlpha(Skeleton& skeleton, const std::string& skin, const std::string& slot,
                                   const std::string& attachment, float alpha);
    // Every atlas material of the data drawn instead through a copy on the named shader at that
    // queue; an unknown shader changes nothing. The copies live in the override map alone.
    static void SetMaterialOverride(Skeleton& skeleton, const std::string& shader, int renderQueue);
    static void SetAllSlotMaterialOverride(Skeleton& skeleton, std::shared_ptr<Engine::Material> material);
    static void SetSlotMaterialOverride(Skeleton& skeleton, const std::string& slot,
                                        std::shared_ptr<Engine::Material> material);
    static std::shared_ptr<Engine::Material> GetSlotMaterial(Skeleton& skeleton, const std::string& slot);
    static void ClearCustomSlotMaterials(Skeleton& skeleton);

    // Asked of a new skeleton posed with the animation at `time`; the live one stays as it is.
    static Engine::Vector3 GetBonePosition(Skeleton& skeleton, const std::string& bone, const std::string& animation,
                                           float time);
    static Engine::Vector3 GetBonePositionBySlot(Skeleton& skeleton, const std::string& slot,
                                                 const std::string& animation, float time);
    static Engine::Vector4 GetAttachmentBoundsBySlot(Skeleton& skeleton, const std::string& slot,
                                                     const std::string& animation, float time);
    static std::vector<std::string> GetAllSlotNameList(Skeleton& skeleton);

    // Listener pairs of the animation state (every entry it plays) and of one entry. Removal goes
    // by the identity given when adding (the script bridge gives its record of the function):
    // the most recent addition of it goes, and nothing else changes.
    template <class F>
    struct Identified {
        const void* identity = nullptr;
        F function;
    };
    using Added = Identified<Listener>;
    using AddedEvent = Identified<EventListener>;

    static void AddEventListener(Engine::AnimationState& s, AddedEvent l) { Add(s.Event, std::move(l)); }
    static void RemoveEventListener(Engine::AnimationState& s, const void* id) { s.Event.Remove(id); }
    static void AddStartListener(Engine::AnimationState& s, Added l) { Add(s.Start, std::move(l)); }
    static void RemoveStartListener(Engine::AnimationState& s, const void* id) { s.Start.Remove(id); }
    static void AddInterruptListener(Engine::AnimationState& s, Added l) { Add(s.Interrupt, std::move(l)); }
    static void RemoveInterruptListener(Engine::AnimationState& s, const void* id) { s.Interrupt.Remove(id); }
    static void AddEndListener(Engine::AnimationState& s, Added l) { Add(s.End, std::move(l)); }
    static void RemoveEndListener(Engine::AnimationState& s, const void* id) { s.End.Remove(id); }
    static void AddDisposeListener(Engine::AnimationState& s, Added l) { Add(s.Dispose, std::move(l)); }
    static void RemoveDisposeListener(Engine::AnimationState& s, const void* id) { s.Dispose.Remove(id); }
    static void AddCompleteListener(Engine::AnimationState& s, Added l) { Add(s.Complete, std::move(l)); }
    static void RemoveCompleteListener(Engine::AnimationState& s, const void* id) { s.Complete.Remove(id); }

    static void AddEventListener(Engine::TrackEntry& e, AddedEvent l) { Add(e.Event, std::move(l)); }
    static void RemoveEventListener(Engine::TrackEntry& e, const void* id) { e.Event.Remove(id); }
    static void AddStartListener(Engine::TrackEntry& e, Added l) { Add(e.Start, std::move(l)); }
    static void RemoveStartListener(Engine::TrackEntry& e, const void* id) { e.Start.Remove(id); }
    static void AddInterruptListener(Engine::TrackEntry& e, Added l) { Add(e.Interrupt, std::move(l)); }
    static void RemoveInterruptListener(Engine::TrackEntry& e, const void* id) { e.Interrupt.Remove(id); }
    static void AddEndListener(Engine::TrackEntry& e, Added l) { Add(e.End, std::move(l)); }
    static void RemoveEndListener(Engine::TrackEntry& e, const void* id) { e.End.Remove(id); }
    static void AddDisposeListener(Engine::TrackEntry& e, Added l) { Add(e.Dispose, std::move(l)); }
    static void RemoveDisposeListener(Engine::TrackEntry& e, const void* id) { e.Dispose.Remove(id); }
    static void AddCompleteListener(Engine::TrackEntry& e, Added l) { Add(e.Complete, std::move(l)); }
    static void RemoveCompleteListener(Engine::TrackEntry& e, const void* id) { e.Complete.Remove(id); }

private:
    template <class D, class F>
    static void Add(D& delegate, Identified<F> listener) {
        if (listener.function) {
            (void)delegate.Add(listener.identity, std::move(listener.function));
        }
    }
};
