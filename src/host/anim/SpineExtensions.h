#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"

namespace Engine {
class Material;
class SkeletonComponent;
class TrackEntry;
struct Event;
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

    static void SetAttachment(Skeleton& skeleton, const std::string& slot, const std::string& attachment);
    static void SetAttachmentAlpha(Skeleton& skeleton, const std::string& skin, const std::string& slot,
                                   const std::string& attachment, float alpha);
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
};
