#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace Engine {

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

// Per-key curves between a key and the next: linear, stepped, or a Bezier from (0, 0) to (1, 1)
// through two control points, sampled into `segments` points for a cheap lookup.
class CurveTimeline {
public:
    static constexpr int segments = 10;
    explicit CurveTimeline(int frameCount);
    virtual ~CurveTimeline() = default;

    int frameCount() const { return static_cast<int>(curves.size()) + 1; }
    void SetLinear(int frame);
    void SetStepped(int frame);
    void SetCurve(int frame, float cx1, float cy1, float cx2, float cy2);
    // Eased percent between key `frame` and the next for a linear percent in 0..1.
    float GetCurvePercent(int frame, float percent) const;

protected:
    // GetCurvePercent for a key that has a curve and a percent in 0..1: the path every sample takes.
    float Eased(int frame, float percent) const;

private:
    struct Curve {
        enum class Type { Linear, Stepped, Bezier } type = Type::Linear;
        float points[segments * 2]{};
        // Per sixteenth of the percent range, how many leading points lie below it: the scan for
        // a percent starts there instead of at the first point.
        std::uint8_t start[16]{};
        // Rise over run of the line into each point and into (1, 1): no division per sample.
        float slopes[segments]{};
    };
    std::vector<Curve> curves;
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
    // Values at `time` (false before the first key); `out` holds `entries` numbers.
    bool Sample(float time, float* out, bool shortestAngle = false) const;
    // Sample for a known number of values, unrolled: bone timelines take one or two.
    template <int entries>
    bool SampleFixed(float time, float* out, bool shortestAngle) const;
    std::vector<float> frames;
    // 1 / (time of key k + 1 - time of key k), 0 where that is not positive.
    std::vector<float> inverseSpans;
    int stride;
    int keys;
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

}  // namespace Engine
