#pragma once

#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/skeleton/Animation.h"

namespace Engine {

class AnimationState;
class Skeleton;
class TrackEntry;

using TrackEntryDelegate = Delegate<void(TrackEntry&)>;
using TrackEntryEventDelegate = Delegate<void(TrackEntry&, const Event&)>;

// One animation played on a track: its clock, its mix from the entry it replaced and the entry
// queued after it. Shared with whoever keeps it (scripts); after "dispose" the state drops it.
class TrackEntry {
public:
    const Animation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    // Seconds before the entry starts; for a queued entry, counted on the entry before it.
    float delay = 0;
    float trackTime = 0, trackLast = -1, nextTrackLast = -1;
    float trackEnd = std::numeric_limits<float>::max();
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    float timeScale = 1, alpha = 1;
    float mixTime = 0, mixDuration = 0, interruptAlpha = 1;
    MixBlend mixBlend = MixBlend::Replace;
    // While the mix is below these, the entry being mixed out still fires events, changes
    // attachments and the draw order.
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;

    std::shared_ptr<TrackEntry> next;
    std::shared_ptr<TrackEntry> mixingFrom;
    TrackEntry* mixingTo = nullptr;

    // Listeners of this entry; they run before the state's own.
    TrackEntryDelegate Start, Interrupt, End, Dispose, Complete;
    TrackEntryEventDelegate Event;

    // The animation's time for the track time: wrapped when looping, held at the end otherwise.
    float AnimationTime() const;
    bool IsComplete() const { return trackTime >= animationEnd - animationStart; }

private:
    friend class AnimationState;
    // Animations this entry replaced without a mix: what only they keyed returns to the setup
    // pose on the next apply.
    std::vector<const Animation*> mixOut;
    // Per timeline, whether the entry mixed to keys it too (kept for that animation) and whether
    // the entries mixed from key it (kept for that chain): looked up once per mix, not per frame.
    std::vector<char> keyedByTo;
    const Animation* keyedByToFor = nullptr;
    std::vector<char> keyedBefore;
    std::vector<const TrackEntry*> keyedBeforeFor;
};

// Plays animations on tracks over a skeleton: queues, mixes and listener events. Events are
// delivered after the call that caused them, in order, entry listeners first: "interrupt" when
// an entry is replaced; "end" (followed at once by "dispose") when it stops being applied, at
// once for a replacement without a mix, when the mix ends otherwise; "start" for the new entry;
// "complete" each time a loop ends or a non-looping entry reaches its end; user events as their
// keys pass. Main thread only.
class AnimationState {
public:
    explicit AnimationState(std::shared_ptr<const AnimationStateData> data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    std::shared_ptr<const AnimationStateData> data;
    float timeScale = 1;

    // Listeners for every entry.
    TrackEntryDelegate Start, Interrupt, End, Dispose, Complete;
    TrackEntryEventDelegate Event;

    void Update(float delta);
    // Poses the skeleton from every track; false when no track applied anything.
    bool Apply(Skeleton& skeleton);

    // Replaces what plays on the track (mixing from it when it was applied). nullptr with an error
    // line for an unknown name; an animation of another data is refused the same way.
    std::shared_ptr<TrackEntry> SetAnimation(int trackIndex, std::string_view name, bool loop);
    std::shared_ptr<TrackEntry> SetAnimation(int trackIndex, const Animation* animation, bool loop);
    // Queues after the last entry of the track. A delay of 0 or below counts from the end of the
    // entry before, less the mix time.
    std::shared_ptr<TrackEntry> AddAnimation(int trackIndex, std::string_view name, bool loop, float delay);
    std::shared_ptr<TrackEntry> AddAnimation(int trackIndex, const Animation* animation, bool loop, float delay);
    // Mixes the track out to the pose below it over `mixDuration`.
    std::shared_ptr<TrackEntry> SetEmptyAnimation(int trackIndex, float mixDuration);
    void ClearTracks();
    void ClearTrack(int trackIndex);

    // nullptr for an empty or unknown track.
    std::shared_ptr<TrackEntry> GetCurrent(int trackIndex) const;
    const std::vector<std::shared_ptr<TrackEntry>>& tracks() const { return trackList; }

private:
    enum class EventType { Start, Interrupt, End, Dispose, Complete, Event };
    struct Queued {
        EventType type;
        std::shared_ptr<TrackEntry> entry;
        Engine::Event event;
    };

    static bool Ready(int trackIndex, const Animation* animation, const char* caller);
    bool Owns(const Animation* animation) const;
    std::shared_ptr<TrackEntry>& Track(int index);
    std::shared_ptr<TrackEntry> NewEntry(int trackIndex, const Animation* animation, bool loop, const TrackEntry* last,
                                         float mixOverride = -1) const;
    void SetCurrent(int index, std::shared_ptr<TrackEntry> entry, bool interrupt);
    bool UpdateMixingFrom(TrackEntry& to, float delta);
    float ApplyMixingFrom(TrackEntry& to, Skeleton& skeleton, int trackIndex);
    void QueueEvents(const std::shared_ptr<TrackEntry>& entry, float animationTime);
    void EndChain(std::shared_ptr<TrackEntry> from);
    void DisposeNext(std::shared_ptr<TrackEntry> entry);
    void Queue(EventType type, const std::shared_ptr<TrackEntry>& entry, const Engine::Event* event = nullptr);
    void Drain();
    // Per timeline of `animation`, whether `other` keys the same property: what a mix between
    // them blends and what it returns to the setup pose, worked out once per pair of animations.
    const std::vector<char>& KeyedBy(const Animation& animation, const Animation& other);

    std::vector<std::shared_ptr<TrackEntry>> trackList;
    std::vector<Queued> queue;
    std::vector<Engine::Event> events;
    struct KeyedPair {
        const Animation* animation;
        std::uint64_t serial;
        const Animation* other;
        std::uint64_t otherSerial;
        std::vector<char> keyed;
    };
    std::vector<KeyedPair> keyedPairs;
    bool draining = false;
};

}  // namespace Engine
