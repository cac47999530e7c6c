#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace Engine {

class Bone;
class Skeleton;
class VertexAttachment;

// How a timeline's value meets the pose: Setup replaces the setup value, First mixes from the
// current pose (and sets the setup value before the first key), Replace mixes from the current pose,
// Add adds to it.
enum class MixBlend { Setup, First, Replace, Add };
enum class MixDirection { In, Out };

// A fired event: its data and the values the key overrides.
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    float volume = 1, balance = 0;
};

// An eased percent read in constant time: the curve at every 64th of the percent range and, where
// that alone would be less close than ten straight pieces, at every tenth of its parameter too
// (where steep and flat ends bend most), joined by straight lines. The percent picks its 64th;
// the few parameter points inside it are counted by comparison, not found by a search whose exit
// differs per curve.
struct CurveTable {
    static constexpr int buckets = 64;
    // Parameter points inside one 64th: three at most for x control points in 0..1.
    static constexpr int inside = 3;
    static constexpr int maxNodes = buckets + 1 + 9;

    // Per 64th, the node at its start.
    std::uint8_t first[buckets]{};
    // Node percents, ascending, infinite past the last so a count never runs off the end.
    float x[maxNodes + inside];
    // Eased value at each node and the slope to the next, side by side: one read per percent.
    struct Piece {
        float y, slope;
    };
    Piece pieces[maxNodes]{};
    // Nodes only at the 64ths (node k at k/64): the count is always 0, so four lanes can read
    // their tables without it.
    bool uniform = false;

    // The eased value at `percent` in 0..1.
    float Eval(float percent) const {
        const auto scaled = static_cast<unsigned>(static_cast<int>(percent * buckets));
        const int at = first[scaled < unsigned{buckets} ? scaled : unsigned{buckets - 1}];
        const int i = at + (percent >= x[at + 1]) + (percent >= x[at + 2]) + (percent >= x[at + 3]);
        return pieces[i].y + pieces[i].slope * (percent - x[i]);
    }
    // The percent itself, exactly, and 0 (held until the next key).
    static const CurveTable& Linear();
    static const CurveTable& Stepped();
    // The cubic Bezier from (0, 0) to (1, 1) through (cx1, cy1) and (cx2, cy2), one table shared
    // by every key with those control points while any holds it (any thread).
    static std::shared_ptr<const CurveTable> Bezier(float cx1, float cy1, float cx2, float cy2);

private:
    static std::unique_ptr<CurveTable> Solve(float cx1, float cy1, float cx2, float cy2);
};

// Per-key curves between a key and the next: linear, stepped, or a Bezier from (0, 0) to (1, 1)
// through two control points.
class CurveTimeline {
public:
    explicit CurveTimeline(int frameCount);
    virtual ~CurveTimeline() = default;

    int frameCount() const { return static_cast<int>(curves.size()) + 1; }
    void SetLinear(int frame);
    void SetStepped(int frame);
    void SetCurve(int frame, float cx1, float cy1, float cx2, float cy2);
    // Eased percent between key `frame` and the next for a linear percent in 0..1.
    float GetCurvePercent(int frame, float percent) const;

protected:
    const CurveTable& Table(int frame) const { return *curves[static_cast<std::size_t>(frame)].table; }
    // GetCurvePercent for a key that has a curve and a percent in 0..1: the path every sample takes.
    float Eased(int frame, float percent) const { return Table(frame).Eval(percent); }

private:
    struct Curve {
        const CurveTable* table = &CurveTable::Linear();
        std::shared_ptr<const CurveTable> bezier;
    };
    // A curve replaced after reading: bound animations may still point at its table until their
    // time leaves the key's span, so it lives as long as the timeline.
    void Retire(Curve& curve);
    std::vector<Curve> curves;
    std::vector<std::shared_ptr<const CurveTable>> retired;
};

class Timeline {
public:
    virtual ~Timeline() = default;
    // `lastTime` is the time of the previous apply (events fire in (lastTime, time]).
    virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha,
                       MixBlend blend, MixDirection direction) const = 0;
    // Timelines that drive one property share an id, so a mix knows what both animations key.
    virtual std::int64_t PropertyId() const = 0;
    // Discrete timelines (attachment, draw order, event) do not blend.
    virtual bool Discrete() const { return false; }
};

enum class TimelineType {
    Rotate, Translate, Scale, Shear, Attachment, Color, Deform, Event, DrawOrder, IkConstraint, TransformConstraint,
    PathConstraintPosition, PathConstraintSpacing, PathConstraintMix, TwoColor
};

// Keys of `entries` values after the time: [time, v0, v1 ...] per key.
class ValueTimeline : public CurveTimeline, public Timeline {
public:
    ValueTimeline(TimelineType type, int index, int frameCount, int entries);
    void SetFrame(int frame, float time, const float* values);
    std::int64_t PropertyId() const override { return (static_cast<int>(type) << 24) + index; }
    float Time(int frame) const { return frames[static_cast<std::size_t>(frame * stride)]; }
    // Value `entry` of key `frame`.
    float Value(int frame, int entry) const { return frames[static_cast<std::size_t>(frame * stride + 1 + entry)]; }
    int keyCount() const { return keys; }
    float Duration() const { return frames.empty() ? 0 : frames[frames.size() - static_cast<std::size_t>(stride)]; }

    TimelineType type;
    int index;

protected:
    friend class BoundAnimation;
    // Values at `time` (false before the first key); `out` holds `entries` numbers.
    bool Sample(float time, float* out, bool shortestAngle = false) const;
    // Sample for a known number of values, unrolled: bone timelines take one or two.
    template <int entries>
    bool SampleFixed(float time, float* out, bool shortestAngle) const;
    // The stretch of time a sample last fell in, with what sampling inside it needs: time mostly
    // stays in it from one frame to the next. `frame` is the key the span starts at, or one of
    // the stretches outside the keys.
    struct KeySpan {
        static constexpr int beforeKeys = -1, afterKeys = -2;
        float start = 0, end = 0, inverse = 0;
        int frame = beforeKeys;
        float values[2]{}, deltas[2]{};
        // Linear outside the keys, where the deltas are 0.
        const CurveTable* curve = &CurveTable::Linear();
    };
    template <int entries>
    void FindSpan(float time, KeySpan& span, bool shortestAngle) const;
    std::vector<float> frames;
    // 1 / (time of key k + 1 - time of key k), 0 where that is not positive.
    std::vector<float> inverseSpans;
    int stride;
    int keys;
    // Keys followed by an earlier one: while there are any, no span is kept.
    int descents = 0;
};

class BoneTimeline : public ValueTimeline {
public:
    using ValueTimeline::ValueTimeline;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
};

class SlotColorTimeline : public ValueTimeline {
public:
    using ValueTimeline::ValueTimeline;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
};

class ConstraintTimeline : public ValueTimeline {
public:
    using ValueTimeline::ValueTimeline;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
};

class AttachmentTimeline : public Timeline {
public:
    AttachmentTimeline(int slotIndex, int frameCount) : slotIndex(slotIndex), times(frameCount), names(frameCount) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
    std::int64_t PropertyId() const override { return (static_cast<int>(TimelineType::Attachment) << 24) + slotIndex; }
    bool Discrete() const override { return true; }

    int slotIndex;
    std::vector<float> times;
    // Empty: the slot shows nothing.
    std::vector<std::string> names;
};

class DeformTimeline : public CurveTimeline, public Timeline {
public:
    DeformTimeline(int slotIndex, const VertexAttachment* attachment, int frameCount);
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
    std::int64_t PropertyId() const override;

    int slotIndex;
    const VertexAttachment* attachment;
    std::vector<float> times;
    // Per key the whole vertex list: absolute for unweighted attachments, offsets for weighted ones.
    std::vector<std::vector<float>> vertices;
};

class EventTimeline : public Timeline {
public:
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
    std::int64_t PropertyId() const override { return static_cast<int>(TimelineType::Event) << 24; }
    bool Discrete() const override { return true; }
    std::vector<Event> events;
};

class DrawOrderTimeline : public Timeline {
public:
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               MixDirection direction) const override;
    std::int64_t PropertyId() const override { return static_cast<int>(TimelineType::DrawOrder) << 24; }
    bool Discrete() const override { return true; }
    std::vector<float> times;
    // Slot indices in draw order per key; empty is the setup order.
    std::vector<std::vector<int>> orders;
};

// Keyed changes over time. Owned by its skeleton data.
class Animation {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration);

    std::string name;
    std::vector<std::unique_ptr<Timeline>> timelines;
    float duration;

    // Tells animations apart where one may have been freed and another made at its address.
    const std::uint64_t serial;

    bool HasTimeline(std::int64_t propertyId) const;
    // Timeline k's Discrete(), looked up once: mixing asks it of every timeline each frame.
    bool Discrete(std::size_t k) const { return discrete[k] != 0; }
    // Poses the skeleton at `time`; looping wraps both times into the duration.
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events, float alpha,
               MixBlend blend, MixDirection direction) const;

private:
    std::vector<std::int64_t> propertyIds;
    std::vector<char> discrete;
};

// How much of a timeline's keyed value reaches the pose, and how.
struct TimelineMix {
    float alpha;
    MixBlend blend;
};

// An animation resolved against one skeleton (Skeleton::Bind keeps one per animation): each bone
// timeline's target bone found once, and applied as one flat loop per kind, four timelines at a
// time, each starting from the key span of the last frame. Timelines whose target the skeleton
// lacks are dropped.
class BoundAnimation {
public:
    BoundAnimation(const Animation& animation, const Skeleton& skeleton);

    // Whether this binding is of `animation` as it stands on a skeleton of `boneCount` bones.
    bool Binds(const Animation& animation, std::size_t boneCount) const;
    // Poses the bones its rotate, translate, scale and shear timelines key. Timeline k takes
    // `mixes[1]` where `choice` is non-null and choice[k] is non-zero, `mixes[0]` otherwise.
    void ApplyBones(float time, const char* choice, const TimelineMix (&mixes)[2]);
    // The animation's other timelines (discrete, colour, deform, constraint) with a target on the
    // skeleton, as indices into its timeline list, in their order.
    const std::vector<std::uint32_t>& others() const { return rest; }

    enum class Kind { Rotate, Translate, Scale, Shear };

private:
    // Four timelines of one kind side by side, each lane with its key span (as in KeySpan), its
    // bone and the bone's setup values; a group's last quad repeats its last timeline in the
    // lanes left. Only what every frame reads: what a new span needs lives in the group.
    template <int entries>
    struct alignas(64) Quad {
        // `inverse` is below 0 before the lane's first key, where nothing is keyed.
        float start[4], end[4], inverse[4];
        float value[entries][4], delta[entries][4], setup[entries][4];
        // All ones where the last choice gave the lane's timeline the second mix.
        std::int32_t chosen[4];
        const CurveTable* curve[4];
        Bone* bone[4];
        // What the lanes' curves need: none (all linear), a read of uniform tables, or counting.
        enum class Curves : std::uint8_t { None, Uniform, Counted } curves;
    };
    template <int entries>
    struct Group {
        std::size_t lanes = 0;
        std::vector<Quad<entries>> quads;
        // Per lane, its timeline and the timeline's index in the animation.
        std::vector<const ValueTimeline*> timelines;
        std::vector<std::uint32_t> k;
        // A bone keyed twice in the group: its lanes must run one after another.
        bool repeatsBone = false;
    };
    template <Kind kind, int entries>
    static void Run(Group<entries>& group, float time, const char* choice, const TimelineMix (&mixes)[2]);
    template <Kind kind, MixBlend first, MixBlend second, int entries>
    static void RunQuads(Group<entries>& group, float time, const char* choice, const TimelineMix (&mixes)[2]);
    // The span of lane `index` at `time`.
    template <Kind kind, int entries>
    static void FindLane(Group<entries>& group, std::size_t index, float time);
    // One lane the general way: before the first key, NaN, a bone not active, blends the quads
    // do not take.
    template <Kind kind, int entries>
    static void RunLane(Group<entries>& group, std::size_t index, float time, const char* choice,
                        const TimelineMix (&mixes)[2]);
    template <int entries>
    static void NoteCurves(Quad<entries>& quad);
    template <int entries>
    void Build(Group<entries>& group, Kind kind, const std::vector<std::uint32_t>& list, const Skeleton& skeleton);

    const Animation* animation;
    std::uint64_t serial;
    std::size_t timelineCount, boneCount;
    Group<1> rotates;
    Group<2> translates, scales, shears;
    // The choice the quads' masks were made from, compared whole at each apply.
    std::vector<char> chosenFor;
    std::vector<std::uint32_t> rest;
};

}  // namespace Engine
