/*
 * Plays animations on numbered tracks, lets newer ones fade over older ones, and tells listeners
 * what happened. A track holds its current entry, which owns two chains: the entries it is fading
 * from, through mixingFrom, and those waiting behind it, through next. Update advances the clocks,
 * starts waiting entries and drops finished fades; Apply then poses the skeleton, oldest entry of
 * a chain first, and records the times it applied, which the next Update takes over as the last
 * times. Notifications collect in a queue that Drain delivers once the tracks are consistent, so
 * listeners can call back into the state.
 */
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine {

namespace {

// Tracks are indices a script chooses; far more than any skeleton layers.
constexpr int maxTracks = 64;

// Looping times wrapped into the animation's duration as Animation::Apply wraps them. Times already
// inside it are what fmod gives back, so the library call is made only for the others.
void WrapInto(float duration, float& time, float& last) {
    // Written so that a NaN duration leaves too; a zero one would make fmod return NaN.
    if (!(duration > 0)) {
        return;
    }
    if (!(std::fabs(time) < duration)) {
        time = std::fmod(time, duration);
    }
    // A last time of 0 or below stays as it is, so the -1 of an entry not yet applied survives.
    // With a duration of 2, time 5 and last 3.5 become 1 and 1.5.
    if (last > 0 && !(last < duration)) {
        last = std::fmod(last, duration);
    }
}

// One shared instance, since Owns recognises it by address. Having no timelines, it keys nothing,
// so fading to it only fades the older entries out.
const Animation* EmptyAnimation() {
    static const Animation empty("<empty>", {}, 0);
    return &empty;
}

}  // namespace

// A looping entry runs round the range from animationStart to animationEnd: with 1 and 3, a track
// time of 5 gives fmod(5, 2) + 1 = 2. Without looping the time stops at animationEnd. An empty
// looping range gives its start, as fmod by 0 would be NaN.
float TrackEntry::AnimationTime() const {
    if (loop) {
        const float duration = animationEnd - animationStart;
        return duration == 0 ? animationStart : std::fmod(trackTime, duration) + animationStart;
    }
    return std::min(trackTime + animationStart, animationEnd);
}

AnimationState::AnimationState(std::shared_ptr<const AnimationStateData> source) : data(std::move(source)) {}

AnimationState::~AnimationState() = default;

// Must pass before Track is called with a caller's number: Track casts the index to unsigned and
// resizes to it, so a negative one would ask for a huge list.
bool AnimationState::Ready(int trackIndex, const Animation* animation, const char* caller) {
    if (trackIndex < 0 || trackIndex >= maxTracks) {
        Log::Error(std::string("AnimationState::") + caller + ": track " + std::to_string(trackIndex) +
                   " is outside 0.." + std::to_string(maxTracks - 1));
        return false;
    }
    if (animation == nullptr) {
        Log::Error(std::string("AnimationState::") + caller + ": no animation");
        return false;
    }
    return true;
}

// Compares addresses only, so the pointer is not followed. The empty animation belongs to no
// skeleton data and is let through first.
bool AnimationState::Owns(const Animation* animation) const {
    if (animation == EmptyAnimation()) {
        return true;
    }
    for (const auto& each : data->skeletonData->animations) {
        if (each.get() == animation) {
            return true;
        }
    }
    return false;
}

// Grows the list with empty tracks up to the index. The reference holds only until the list is
// next resized, so callers copy the pointer or use it at once.
std::shared_ptr<TrackEntry>& AnimationState::Track(int index) {
    if (static_cast<std::size_t>(index) >= trackList.size()) {
        trackList.resize(static_cast<std::size_t>(index) + 1);
    }
    return trackList[static_cast<std::size_t>(index)];
}

// Reads without growing the list: a number outside it gives null, like an empty track.
std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int trackIndex) const {
    if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= trackList.size()) {
        return nullptr;
    }
    return trackList[static_cast<std::size_t>(trackIndex)];
}

// Builds an entry without putting it on a track or queuing anything. A mixOverride of 0 or more is
// the mix duration; a negative one means the duration set for the pair of animations, or the
// entry's own default when there is nothing to mix from.
std::shared_ptr<TrackEntry> AnimationState::NewEntry(int trackIndex, const Animation* animation, bool loop,
                                                     const TrackEntry* last, float mixOverride) const {
    auto entry = std::make_shared<TrackEntry>();
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    if (mixOverride >= 0) {
        entry->mixDuration = mixOverride;
    } else if (last != nullptr) {
        entry->mixDuration = data->GetMix(last->animation, animation);
    }
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int trackIndex, std::string_view name, bool loop) {
    const Animation* animation = data->skeletonData->FindAnimation(name);
    if (animation == nullptr) {
        Log::Error("AnimationState::SetAnimation: no animation named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return SetAnimation(trackIndex, animation, loop);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int trackIndex, const Animation* animation, bool loop) {
    if (!Ready(trackIndex, animation, "SetAnimation")) {
        return nullptr;
    }
    if (!Owns(animation)) {
        Log::Error("AnimationState::SetAnimation: animation \"" + animation->name + "\" is not of this skeleton");
        return nullptr;
    }
    bool interrupt = true;
    std::shared_ptr<TrackEntry> current = Track(trackIndex);
    if (current != nullptr) {
        // Apply replaces this -1 with the track time, so it marks an entry that has not reached
        // the pose.
        if (current->nextTrackLast == -1) {
            // Never applied: it goes without a mix, and what it mixed from stays the mix source.
            Track(trackIndex) = current->mixingFrom;
            Queue(EventType::Interrupt, current);
            Queue(EventType::End, current);
            DisposeNext(current->next);
            current->next = nullptr;
            // With A playing and B set but not applied, setting C lands here: B gets Interrupt and
            // End, and C mixes from A with the duration for A to C. A was already interrupted when
            // B replaced it, so it isn't told again.
            current = current->mixingFrom;
            interrupt = false;
        } else {
            DisposeNext(current->next);
            current->next = nullptr;
        }
    }
    auto entry = NewEntry(trackIndex, animation, loop, current.get());
    SetCurrent(trackIndex, entry, interrupt);
    // Delivered only now that the track holds its new entry, so a listener that asks for the
    // current one gets it. Called from within a listener, this returns at once and the outer Drain
    // delivers.
    Drain();
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int trackIndex, std::string_view name, bool loop, float delay) {
    const Animation* animation = data->skeletonData->FindAnimation(name);
    if (animation == nullptr) {
        Log::Error("AnimationState::AddAnimation: no animation named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return AddAnimation(trackIndex, animation, loop, delay);
}

// Appends behind the last waiting entry. The delay is measured on the track time of the entry
// before it, which is what Update compares it with.
std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int trackIndex, const Animation* animation, bool loop,
                                                         float delay) {
    if (!Ready(trackIndex, animation, "AddAnimation")) {
        return nullptr;
    }
    if (!Owns(animation)) {
        Log::Error("AnimationState::AddAnimation: animation \"" + animation->name + "\" is not of this skeleton");
        return nullptr;
    }
    TrackEntry* last = Track(trackIndex).get();
    while (last != nullptr && last->next != nullptr) {
        last = last->next.get();
    }
    auto entry = NewEntry(trackIndex, animation, loop, last);
    if (last == nullptr) {
        SetCurrent(trackIndex, entry, true);
        Drain();
        // With nothing ahead, the entry is current straight away and its delay is a countdown:
        // Apply skips it until Update has used the delay up.
        entry->delay = std::max(delay, 0.0f);
        return entry;
    }
    last->next = entry;
    // Zero or less counts back from the end of the previous entry's current round, less the mix,
    // so the fade finishes as that round does. Looping over 2 at track time 3 with a mix of 0.25,
    // a delay of 0 becomes 2 * (1 + 1) - 0.25 = 3.75.
    if (delay <= 0) {
        const float duration = last->animationEnd - last->animationStart;
        if (duration != 0) {
            delay += last->loop ? duration * (1 + std::floor(last->trackTime / duration))
                                : std::max(duration, last->trackTime);
            delay -= data->GetMix(last->animation, animation);
        } else {
            // An empty range has no end to wait for, so the entry is due at the time already
            // reached.
            delay = last->trackTime;
        }
    }
    entry->delay = delay;
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::SetEmptyAnimation(int trackIndex, float mixDuration) {
    if (!Ready(trackIndex, EmptyAnimation(), "SetEmptyAnimation")) {
        return nullptr;
    }
    std::shared_ptr<TrackEntry> current = Track(trackIndex);
    if (current != nullptr) {
        DisposeNext(current->next);
        current->next = nullptr;
    }
    // Clamped to 0 because NewEntry reads a negative override as no override.
    auto entry = NewEntry(trackIndex, EmptyAnimation(), false, nullptr, std::max(mixDuration, 0.0f));
    // The empty entry lasts as long as its fade; once it has been applied past that and nothing is
    // left to mix from, Update ends it and empties the track.
    entry->trackEnd = entry->mixDuration;
    SetCurrent(trackIndex, entry, true);
    Drain();
    return entry;
}

void AnimationState::ClearTracks() {
    // The size is read anew each turn, since listeners run by ClearTrack may add tracks.
    for (std::size_t i = 0; i < trackList.size(); ++i) {
        ClearTrack(static_cast<int>(i));
    }
    trackList.clear();
}

// Does not touch a skeleton: what the track last posed stays until something else writes it.
void AnimationState::ClearTrack(int trackIndex) {
    std::shared_ptr<TrackEntry> current = GetCurrent(trackIndex);
    if (current == nullptr) {
        return;
    }
    Track(trackIndex) = nullptr;
    DisposeNext(current->next);
    current->next = nullptr;
    EndChain(current);
    Drain();
}

// Queues End from the newest entry to the oldest and takes the chain apart on the way. The queue
// holds its own references, so the entries live until their listeners have run. A null start does
// nothing.
void AnimationState::EndChain(std::shared_ptr<TrackEntry> from) {
    while (from != nullptr) {
        Queue(EventType::End, from);
        std::shared_ptr<TrackEntry> older = std::move(from->mixingFrom);
        from->mixingTo = nullptr;
        from = std::move(older);
    }
}

// Puts the entry on the track and decides what becomes of the old one: ended now if there is no
// mix, otherwise kept as the source of the fade. The caller runs Drain.
void AnimationState::SetCurrent(int index, std::shared_ptr<TrackEntry> entry, bool interrupt) {
    std::shared_ptr<TrackEntry> from = Track(index);
    Track(index) = entry;
    if (from != nullptr) {
        if (interrupt) {
            Queue(EventType::Interrupt, from);
        }
        if (entry->mixDuration <= 0) {
            // Nothing of the old entries will be applied again: they end now.
            if (index == 0) {
                // On the first track the next Apply must put back what the old animations posed
                // and the new one does not key. Older entries may still have such work pending, so
                // their lists are taken along. This must come before EndChain, which cuts the
                // links walked here.
                for (const TrackEntry* each = from.get(); each != nullptr; each = each->mixingFrom.get()) {
                    entry->mixOut.push_back(each->animation);
                    entry->mixOut.insert(entry->mixOut.end(), each->mixOut.begin(), each->mixOut.end());
                }
            }
            EndChain(from);
        } else {
            entry->mixingFrom = from;
            // A plain pointer back: the newer entry owns the older through mixingFrom, and owning
            // both ways would keep the two alive forever.
            from->mixingTo = entry.get();
            entry->mixTime = 0;
            // The old entry was itself still fading in, so it fades out from the weight it had
            // reached rather than jumping to full. Interrupted at 0.1 of a 0.4 mix, the factor is
            // 0.25.
            if (from->mixingFrom != nullptr && from->mixDuration > 0) {
                entry->interruptAlpha *= std::min(1.0f, from->mixTime / from->mixDuration);
            }
        }
    }
    Queue(EventType::Start, entry);
}

// Waiting entries never started, so they get Dispose without Interrupt or End. The links stay;
// callers clear the one that led here.
void AnimationState::DisposeNext(std::shared_ptr<TrackEntry> entry) {
    while (entry != nullptr) {
        Queue(EventType::Dispose, entry);
        entry = entry->next;
    }
}

void AnimationState::Update(float delta) {
    delta *= timeScale;
    for (std::size_t i = 0; i < trackList.size(); ++i) {
        // Nothing below calls a listener (they run in Drain), so the track keeps the entry alive.
        TrackEntry* current = trackList[i].get();
        if (current == nullptr) {
            continue;
        }
        // What Apply reached last becomes the start of the coming step, so events fire once
        // between the two times.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) {
                continue;
            }
            // The step beyond the delay counts as playing time: a delay of 0.1 and a step of 0.25
            // leave 0.15.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        if (std::shared_ptr<TrackEntry> next = current->next) {
            // Uses the time last applied, so the old entry has been shown up to the hand-over
            // point before the next takes over.
            const float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                // The overshoot is turned back into unscaled time before the new entry's scale is
                // used. With trackLast 2.1, delay 2, an old scale of 2 and a step of 0.016, the
                // new entry at scale 1 starts at 0.05 + 0.016 = 0.066. A stopped old entry adds
                // nothing, which avoids dividing by 0.
                next->trackTime += current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
                current->trackTime += currentDelta;
                // Cut before SetCurrent makes the new entry own this one, or the two would own
                // each other and never be freed.
                current->next = nullptr;
                SetCurrent(static_cast<int>(i), next, true);
                // The continue below skips UpdateMixingFrom, so the mixes of the whole chain
                // advance here.
                for (TrackEntry* each = next.get(); each->mixingFrom != nullptr; each = each->mixingFrom.get()) {
                    each->mixTime += delta;
                }
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && current->mixingFrom == nullptr) {
            // Queued before the slot is emptied, so that the queue takes its reference from it.
            // trackLast shows that Apply has already run at or past trackEnd.
            Queue(EventType::End, trackList[i]);
            trackList[i] = nullptr;
            continue;
        }
        // The fade is over: the older entries leave the chain, and on the first track the next
        // Apply returns what only they keyed to the setup pose.
        if (current->mixingFrom != nullptr && UpdateMixingFrom(*current, delta)) {
            std::shared_ptr<TrackEntry> from = std::move(current->mixingFrom);
            if (i == 0) {
                for (const TrackEntry* each = from.get(); each != nullptr; each = each->mixingFrom.get()) {
                    current->mixOut.push_back(each->animation);
                }
            }
            EndChain(std::move(from));
        }
        current->trackTime += currentDelta;
    }
    Drain();
}

// Advances the chain from its oldest mix up and returns true once the entry `to` mixes from can be
// dropped. An entry with nothing to mix from counts as done, and EndChain then gets null. With a
// mix of 0.2 and steps of 0.1, the first two calls bring mixTime to 0.2 and the third returns
// true.
bool AnimationState::UpdateMixingFrom(TrackEntry& to, float delta) {
    TrackEntry* from = to.mixingFrom.get();
    if (from == nullptr) {
        return true;
    }
    if (UpdateMixingFrom(*from, delta)) {
        EndChain(std::move(from->mixingFrom));
    }
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // The mix must have been applied once before the entry it mixes from may end.
    if (to.mixTime > 0 && to.mixTime >= to.mixDuration) {
        return true;
    }
    from->trackTime += delta * from->timeScale;
    to.mixTime += delta;
    return false;
}

// Applies the entries being faded out, oldest first so that newer ones lie over them, and returns
// how far `to` has faded in, from 0 to 1. Apply scales the newer entry's alpha by that.
float AnimationState::ApplyMixingFrom(TrackEntry& to, Skeleton& skeleton, int trackIndex) {
    TrackEntry& from = *to.mixingFrom;
    if (from.mixingFrom != nullptr) {
        ApplyMixingFrom(from, skeleton, trackIndex);
    }
    const float mix = to.mixDuration <= 0 ? 1.0f : std::min(1.0f, to.mixTime / to.mixDuration);
    const float alphaMix = from.alpha * to.interruptAlpha * (1 - mix);
    // What the newer animation also keys is not faded here, since that animation mixes over it. If
    // both key 10 over a setup value of 0, halfway this gives 10 and then 10; fading both would
    // give 5 and then 7.5, a visible dip.
    const float keyedAlpha = from.alpha * to.interruptAlpha;
    const MixBlend blend = trackIndex == 0 ? MixBlend::Setup : from.mixBlend;
    const float animationLast = from.animationLast, animationTime = from.AnimationTime();
    const bool fireEvents = mix < from.eventThreshold;
    std::vector<Engine::Event>* fired = fireEvents ? &events : nullptr;
    float applyTime = animationTime, applyLast = animationLast;
    if (from.loop) {
        WrapInto(from.animation->duration, applyTime, applyLast);
    }
    const auto& fromTimelines = from.animation->timelines;
    // The flags depend only on the two animations, so they are made again only when the target or
    // the timeline count changes.
    if (from.keyedByToFor != to.animation || from.keyedByTo.size() != fromTimelines.size()) {
        from.keyedByTo = KeyedBy(*from.animation, *to.animation);
        from.keyedByToFor = to.animation;
    }
    BoundAnimation& bound = skeleton.Bind(*from.animation);
    // The second mix goes to timelines the newer animation also keys, as keyedByTo chooses. The
    // loop below makes the same choice for the remaining timelines.
    bound.ApplyBones(applyTime, from.keyedByTo.data(), {{alphaMix, blend}, {keyedAlpha, blend}});
    for (const std::uint32_t k : bound.others()) {
        const auto& timeline = fromTimelines[k];
        if (from.animation->Discrete(k)) {
            const bool events = dynamic_cast<const EventTimeline*>(timeline.get()) != nullptr;
            const bool drawOrder = dynamic_cast<const DrawOrderTimeline*>(timeline.get()) != nullptr;
            // Event timelines are gated by eventThreshold through the null list above, so 1 merely
            // stops them when the mix is complete.
            const float threshold = events ? 1.0f : drawOrder ? from.drawOrderThreshold : from.attachmentThreshold;
            if (mix < threshold) {
                timeline->Apply(skeleton, applyLast, applyTime, fired, 1, blend, MixDirection::In);
            }
            continue;
        }
        const bool keyedByTo = from.keyedByTo[k] != 0;
        timeline->Apply(skeleton, applyLast, applyTime, nullptr, keyedByTo ? keyedAlpha : alphaMix, blend,
                        MixDirection::Out);
    }
    if (fireEvents) {
        QueueEvents(to.mixingFrom, animationTime);
    }
    // One scratch list serves all entries, so it must be empty before the next one is applied.
    events.clear();
    from.nextAnimationLast = animationTime;
    from.nextTrackLast = from.trackTime;
    return mix;
}

bool AnimationState::Apply(Skeleton& skeleton) {
    bool applied = false;
    // The pose is first read here each frame, bone by bone: ask for all of them at once.
    for (const auto& bone : skeleton.bones) {
        __builtin_prefetch(bone.get());
    }
    for (std::size_t i = 0; i < trackList.size(); ++i) {
        // Listeners run in Drain, after the loop: the track keeps the entry alive until then.
        TrackEntry* current = trackList[i].get();
        if (current == nullptr || current->delay > 0) {
            continue;
        }
        applied = true;
        const int trackIndex = static_cast<int>(i);
        if (!current->mixOut.empty()) {
            // Alpha 0 over the setup pose takes the old animation's share away. Properties the new
            // animation keys are skipped, as it writes them itself. The list is then cleared, so
            // this happens once per change.
            for (const Animation* old : current->mixOut) {
                const std::vector<char>& kept = KeyedBy(*old, *current->animation);
                for (std::size_t k = 0; k < old->timelines.size(); ++k) {
                    if (kept[k] == 0) {
                        old->timelines[k]->Apply(skeleton, -1, 0, nullptr, 0, MixBlend::Setup, MixDirection::Out);
                    }
                }
            }
            current->mixOut.clear();
        }
        float mix = current->alpha;
        const TrackEntry* from = current->mixingFrom.get();
        if (from != nullptr) {
            mix *= ApplyMixingFrom(*current, skeleton, trackIndex);
        } else if (current->trackTime >= current->trackEnd && current->next == nullptr) {
            // Past its end with nothing to follow, the entry gets a last apply at zero weight,
            // before the next Update removes it.
            mix = 0;
        }
        const float animationLast = current->animationLast, animationTime = current->AnimationTime();
        const MixBlend base = trackIndex == 0 ? MixBlend::First : current->mixBlend;
        // Only the times given to the timelines are wrapped; QueueEvents and the recorded last
        // times use the unwrapped ones.
        float applyTime = animationTime, applyLast = animationLast;
        if (current->loop) {
            WrapInto(current->animation->duration, applyTime, applyLast);
        }
        const auto& timelines = current->animation->timelines;
        const bool mixing = mix < 1 && trackIndex == 0;
        if (mixing) {
            // Compared in place: a mix runs for many frames and the chain rarely changes.
            auto& known = current->keyedBeforeFor;
            std::size_t length = 0;
            bool same = true;
            for (const TrackEntry* each = from; each != nullptr; each = each->mixingFrom.get(), ++length) {
                // The length test comes first so the known list is not read past its end. A chain
                // that became shorter passes here and is caught by the length comparison below:
                // known entries A and B against A alone give 2 and 1.
                same = same && length < known.size() && known[length] == each;
            }
            if (!same || length != known.size() || current->keyedBefore.size() != timelines.size()) {
                known.clear();
                for (const TrackEntry* each = from; each != nullptr; each = each->mixingFrom.get()) {
                    known.push_back(each);
                }
                current->keyedBefore.assign(timelines.size(), 0);
                for (const TrackEntry* each : known) {
                    const std::vector<char>& keyed = KeyedBy(*current->animation, *each->animation);
                    for (std::size_t k = 0; k < timelines.size(); ++k) {
                        // A property counts as keyed if at least one entry of the chain keys it.
                        current->keyedBefore[k] |= keyed[k];
                    }
                }
            }
        }
        BoundAnimation& bound = skeleton.Bind(*current->animation);
        // Mixing on the first track: what the entries mixed from key replaces, the rest starts
        // from the setup pose.
        bound.ApplyBones(applyTime, mixing ? current->keyedBefore.data() : nullptr,
                         {{mix, mixing ? MixBlend::Setup : base}, {mix, MixBlend::Replace}});
        for (const std::uint32_t k : bound.others()) {
            const auto& timeline = timelines[k];
            if (current->animation->Discrete(k)) {
                // Attachments, draw order and events cannot be blended, so the incoming ones take
                // full effect from the first frame of a mix.
                timeline->Apply(skeleton, applyLast, applyTime, &events, 1, base, MixDirection::In);
                continue;
            }
            MixBlend blend = base;
            if (mixing) {
                blend = current->keyedBefore[k] != 0 ? MixBlend::Replace : MixBlend::Setup;
            }
            timeline->Apply(skeleton, applyLast, applyTime, nullptr, mix, blend, MixDirection::In);
        }
        QueueEvents(trackList[i], animationTime);
        events.clear();
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    // Listeners run after the last track is posed, so a change they make to the tracks shows from
    // the next Apply.
    Drain();
    return applied;
}

// One flag per timeline of `animation`, 1 where `other` keys the same property. The serials are
// compared too, because a new animation may sit at a freed one's address. Use or copy the result
// before the next call, which may clear the list.
const std::vector<char>& AnimationState::KeyedBy(const Animation& animation, const Animation& other) {
    for (const KeyedPair& pair : keyedPairs) {
        if (pair.animation == &animation && pair.serial == animation.serial && pair.other == &other &&
            pair.otherSerial == other.serial) {
            return pair.keyed;
        }
    }
    // A state mixes among a few animations; pairs of animations gone would pile up past a bound.
    constexpr std::size_t keptPairs = 32;
    if (keyedPairs.size() >= keptPairs) {
        keyedPairs.clear();
    }
    KeyedPair& pair = keyedPairs.emplace_back();
    pair.animation = &animation;
    pair.serial = animation.serial;
    pair.other = &other;
    pair.otherSerial = other.serial;
    pair.keyed.resize(animation.timelines.size());
    for (std::size_t k = 0; k < animation.timelines.size(); ++k) {
        pair.keyed[k] = other.HasTimeline(animation.timelines[k]->PropertyId()) ? 1 : 0;
    }
    return pair.keyed;
}

// Turns the events of one apply into notifications, with Complete placed where the round ends.
// Duration 2, trackLast 1.8, trackTime 2.1 and events at 1.9 and 0.05 give 1.9, Complete, 0.05:
// the first loop stops at 0.05 because it lies before 1.8.
void AnimationState::QueueEvents(const std::shared_ptr<TrackEntry>& entry, float animationTime) {
    const float start = entry->animationStart, end = entry->animationEnd;
    const float duration = end - start;
    const float lastWrapped =
        duration > 0 && !events.empty() ? std::fmod(std::max(entry->trackLast, 0.0f), duration) : 0;
    std::size_t i = 0;
    // Events keyed before the loop's end come first, then complete, then the next round's.
    for (; i < events.size(); ++i) {
        if (entry->loop && entry->trackLast >= 0 && events[i].time < lastWrapped) {
            break;
        }
        if (events[i].time <= end) {
            Queue(EventType::Event, entry, &events[i]);
        }
    }
    bool complete = false;
    if (entry->loop) {
        // A looping entry completes when the count of whole rounds grows, here from 0 to 1 between
        // 1.8 and 2.1 over 2. An empty range completes at each apply. The first apply, with
        // trackLast below 0, completes nothing otherwise.
        complete = duration == 0 ? true
                                 : entry->trackLast >= 0 &&
                                       std::floor(entry->trackTime / duration) > std::floor(entry->trackLast / duration);
    } else {
        // True only for the apply that reaches the end, since from then on animationLast is no
        // longer before it.
        complete = animationTime >= end && entry->animationLast < end;
    }
    if (complete) {
        Queue(EventType::Complete, entry);
    }
    for (; i < events.size(); ++i) {
        if (events[i].time >= start) {
            Queue(EventType::Event, entry, &events[i]);
        }
    }
}

void AnimationState::Queue(EventType type, const std::shared_ptr<TrackEntry>& entry, const Engine::Event* event) {
    // The event is copied because the scratch list it points into is cleared before Drain runs.
    queue.push_back({type, entry, event != nullptr ? *event : Engine::Event{}});
}

void AnimationState::Drain() {
    // A listener's call back into the state ends up here; delivering from inside the loop would
    // run later notifications before the current one is finished.
    if (draining) {
        return;
    }
    draining = true;
    // Listeners may start or stop animations: what they queue is delivered in this same loop.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // A copy, not a reference: a listener may queue more and move the storage. It also keeps
        // the entry alive through both calls. The entry's own listener runs before the state's.
        Queued item = queue[i];
        TrackEntry& entry = *item.entry;
        switch (item.type) {
            case EventType::Start:
                entry.Start(entry);
                Start(entry);
                break;
            case EventType::Interrupt:
                entry.Interrupt(entry);
                Interrupt(entry);
                break;
            case EventType::End:
                entry.End(entry);
                End(entry);
                // An entry that ended is finished with as well, so End brings Dispose with it and
                // nobody needs to queue both.
                [[fallthrough]];
            case EventType::Dispose:
                entry.Dispose(entry);
                Dispose(entry);
                break;
            case EventType::Complete:
                entry.Complete(entry);
                Complete(entry);
                break;
            case EventType::Event:
                entry.Event(entry, item.event);
                Event(entry, item.event);
                break;
        }
    }
    queue.clear();
    draining = false;
}

}  // namespace Engine
