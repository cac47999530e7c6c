#include "engine/skeleton/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using SkeletonMath::WrapDegrees;

namespace {

// Index of the last key at or before `time` in a sorted list (time is at or after the first key).
int KeyBefore(const float* times, int count, int stride, float time) {
    int low = 0, high = count - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (times[middle * stride] <= time) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

Color Mix(Color from, Color to, float alpha) { return from + (to - from) * alpha; }

}  // namespace

CurveTimeline::CurveTimeline(int frameCount) : curves(static_cast<std::size_t>(std::max(frameCount - 1, 0))) {}

void CurveTimeline::SetLinear(int frame) { curves[static_cast<std::size_t>(frame)].type = Curve::Type::Linear; }
void CurveTimeline::SetStepped(int frame) { curves[static_cast<std::size_t>(frame)].type = Curve::Type::Stepped; }

void CurveTimeline::SetCurve(int frame, float cx1, float cy1, float cx2, float cy2) {
    Curve& curve = curves[static_cast<std::size_t>(frame)];
    curve.type = Curve::Type::Bezier;
    // Points at t = 1/segments .. (segments-1)/segments; the ends are (0, 0) and (1, 1).
    for (int i = 1; i < segments; ++i) {
        const float t = static_cast<float>(i) / segments, u = 1 - t;
        const float b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        curve.points[(i - 1) * 2] = b1 * cx1 + b2 * cx2 + b3;
        curve.points[(i - 1) * 2 + 1] = b1 * cy1 + b2 * cy2 + b3;
    }
    float prevX = 0, prevY = 0;
    for (int i = 0; i < segments; ++i) {
        const bool end = i == segments - 1;
        const float x = end ? 1 : curve.points[i * 2], y = end ? 1 : curve.points[i * 2 + 1];
        curve.slopes[i] = x > prevX ? (y - prevY) / (x - prevX) : 0;
        prevX = x;
        prevY = y;
    }
    for (int k = 0; k < 16; ++k) {
        int below = 0;
        while (below < segments - 1 && curve.points[below * 2] < static_cast<float>(k) / 16) {
            ++below;
        }
        curve.start[k] = static_cast<std::uint8_t>(below);
    }
}

inline float CurveTimeline::Eased(int frame, float percent) const {
    const Curve& curve = curves[static_cast<std::size_t>(frame)];
    if (curve.type == Curve::Type::Linear) {
        return percent;
    }
    if (curve.type == Curve::Type::Stepped) {
        return 0;
    }
    // Points before the start are below the percent, so the first at or above it is past them.
    int i = percent > 0 ? curve.start[std::min(static_cast<int>(percent * 16), 15)] : 0;
    float prevX = i > 0 ? curve.points[(i - 1) * 2] : 0, prevY = i > 0 ? curve.points[(i - 1) * 2 + 1] : 0;
    for (; i < segments - 1; ++i) {
        const float x = curve.points[i * 2];
        if (x >= percent) {
            const float y = curve.points[i * 2 + 1];
            return x > prevX ? prevY + curve.slopes[i] * (percent - prevX) : y;
        }
        prevX = x;
        prevY = curve.points[i * 2 + 1];
    }
    return 1 - prevX > 0 ? prevY + curve.slopes[segments - 1] * (percent - prevX) : 1;
}

float CurveTimeline::GetCurvePercent(int frame, float percent) const {
    percent = std::clamp(percent, 0.0f, 1.0f);
    if (frame < 0 || static_cast<std::size_t>(frame) >= curves.size()) {
        return percent;
    }
    return Eased(frame, percent);
}

ValueTimeline::ValueTimeline(TimelineType type, int index, int frameCount, int entries)
    : CurveTimeline(frameCount),
      type(type),
      index(index),
      frames(static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(entries + 1)),
      stride(entries + 1),
      keys(frameCount) {
    inverseSpans.resize(static_cast<std::size_t>(std::max(frameCount - 1, 0)));
}

void ValueTimeline::SetFrame(int frame, float time, const float* values) {
    float* at = &frames[static_cast<std::size_t>(frame * stride)];
    at[0] = time;
    std::copy(values, values + stride - 1, at + 1);
    // Keys may be set in any order: both spans next to this key follow it.
    for (int span = std::max(frame - 1, 0); span <= frame && span + 1 < keys; ++span) {
        const float length = frames[static_cast<std::size_t>((span + 1) * stride)] -
                             frames[static_cast<std::size_t>(span * stride)];
        inverseSpans[static_cast<std::size_t>(span)] = length > 0 ? 1 / length : 0;
    }
}

template <int entries>
inline bool ValueTimeline::SampleFixed(float time, float* out, bool shortestAngle) const {
    const int count = keys;
    const float* keyed = frames.data();
    if (count == 0 || time < keyed[0]) {
        return false;
    }
    const int step = entries > 0 ? entries + 1 : stride;
    const int values = step - 1;
    const float* last = keyed + (count - 1) * step;
    if (time >= last[0]) {
        for (int i = 0; i < values; ++i) {
            out[i] = last[1 + i];
        }
        return true;
    }
    // Keys before `time` exist and one after it: the frame has a curve.
    const int frame = KeyBefore(keyed, count, step, time);
    const float* previous = keyed + frame * step;
    const float* next = previous + step;
    const float inverse = inverseSpans[static_cast<std::size_t>(frame)];
    const float percent =
        Eased(frame, inverse > 0 ? std::clamp((time - previous[0]) * inverse, 0.0f, 1.0f) : 1.0f);
    for (int i = 1; i <= values; ++i) {
        const float delta = shortestAngle ? WrapDegrees(next[i] - previous[i]) : next[i] - previous[i];
        out[i - 1] = previous[i] + delta * percent;
    }
    return true;
}

bool ValueTimeline::Sample(float time, float* out, bool shortestAngle) const {
    return SampleFixed<0>(time, out, shortestAngle);
}

void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                         MixDirection direction) const {
    Bone& bone = *skeleton.bones[static_cast<std::size_t>(index)];
    if (!bone.active) {
        return;
    }
    const BoneData& setup = bone.data;
    float value[2]{};
    const bool keyed =
        type == TimelineType::Rotate ? SampleFixed<1>(time, value, true) : SampleFixed<2>(time, value, false);
    auto mix = [&](float& current, float setupValue, float keyedValue, bool additive) {
        if (!keyed) {
            if (blend == MixBlend::Setup) {
                current = setupValue;
            } else if (blend == MixBlend::First) {
                current += (setupValue - current) * alpha;
            }
            return;
        }
        switch (blend) {
            case MixBlend::Setup:
                current = additive ? setupValue + keyedValue * alpha
                                   : setupValue + (keyedValue - setupValue) * alpha;
                break;
            case MixBlend::First:
            case MixBlend::Replace:
                current += ((additive ? setupValue + keyedValue : keyedValue) - current) * alpha;
                break;
            case MixBlend::Add:
                current += (additive ? keyedValue : keyedValue - setupValue) * alpha;
                break;
        }
    };
    switch (type) {
        case TimelineType::Rotate: {
            if (!keyed || blend == MixBlend::Setup || blend == MixBlend::Add) {
                mix(bone.rotation, setup.rotation, value[0], true);
            } else {
                // Mixing from the current pose turns the shorter way.
                bone.rotation += WrapDegrees(setup.rotation + value[0] - bone.rotation) * alpha;
            }
            break;
        }
        case TimelineType::Translate:
            mix(bone.x, setup.x, value[0], true);
            mix(bone.y, setup.y, value[1], true);
            break;
        case TimelineType::Shear:
            mix(bone.shearX, setup.shearX, value[0], true);
            mix(bone.shearY, setup.shearY, value[1], true);
            break;
        case TimelineType::Scale: {
            const float x = value[0] * setup.scaleX, y = value[1] * setup.scaleY;
            if (keyed && alpha == 1 && blend != MixBlend::Add) {
                bone.scaleX = x;
                bone.scaleY = y;
            } else {
                mix(bone.scaleX, setup.scaleX, x, false);
                mix(bone.scaleY, setup.scaleY, y, false);
            }
            break;
        }
        default:
            break;
    }
    (void)direction;
}

void SlotColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                              MixDirection) const {
    Slot& slot = *skeleton.slots[static_cast<std::size_t>(index)];
    if (!slot.bone->active) {
        return;
    }
    float value[7]{};
    if (!Sample(time, value)) {
        if (blend == MixBlend::Setup) {
            slot.color = slot.data.color;
            slot.darkColor = slot.data.darkColor;
        } else if (blend == MixBlend::First) {
            slot.color = Mix(slot.color, slot.data.color, alpha);
            slot.darkColor = Mix(slot.darkColor, slot.data.darkColor, alpha);
        }
        return;
    }
    const Color light(value[0], value[1], value[2], value[3]);
    const Color dark(value[4], value[5], value[6], 1);
    const bool twoColor = type == TimelineType::TwoColor;
    if (alpha == 1) {
        slot.color = light;
        if (twoColor) {
            slot.darkColor = dark;
        }
        return;
    }
    if (blend == MixBlend::Setup) {
        slot.color = slot.data.color;
        if (twoColor) {
            slot.darkColor = slot.data.darkColor;
        }
    }
    slot.color = Mix(slot.color, light, alpha);
    if (twoColor) {
        slot.darkColor = Mix(slot.darkColor, dark, alpha);
    }
}

void ConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                               MixDirection direction) const {
    float value[5]{};
    const bool keyed = Sample(time, value);
    auto mix = [&](float& current, float setupValue, float keyedValue) {
        if (!keyed) {
            if (blend == MixBlend::Setup) {
                current = setupValue;
            } else if (blend == MixBlend::First) {
                current += (setupValue - current) * alpha;
            }
            return;
        }
        if (blend == MixBlend::Setup) {
            current = setupValue + (keyedValue - setupValue) * alpha;
        } else if (blend == MixBlend::Add) {
            current += (keyedValue - setupValue) * alpha;
        } else {
            current += (keyedValue - current) * alpha;
        }
    };
    switch (type) {
        case TimelineType::IkConstraint: {
            IkConstraint& ik = skeleton.ikConstraints[static_cast<std::size_t>(index)];
            mix(ik.mix, ik.data->mix, value[0]);
            mix(ik.softness, ik.data->softness, value[1]);
            if (!keyed) {
                if (blend == MixBlend::Setup || blend == MixBlend::First) {
                    ik.bendDirection = ik.data->bendDirection;
                    ik.compress = ik.data->compress;
                    ik.stretch = ik.data->stretch;
                }
                return;
            }
            // The switches take the key before the time: they do not interpolate.
            const int count = keys;
            const int frame = time >= frames[static_cast<std::size_t>((count - 1) * stride)]
                                  ? count - 1
                                  : KeyBefore(frames.data(), count, stride, time);
            const float* key = &frames[static_cast<std::size_t>(frame * stride)];
            if (direction == MixDirection::Out && blend == MixBlend::Setup) {
                ik.bendDirection = ik.data->bendDirection;
                ik.compress = ik.data->compress;
                ik.stretch = ik.data->stretch;
            } else {
                ik.bendDirection = static_cast<int>(key[3]);
                ik.compress = key[4] != 0;
                ik.stretch = key[5] != 0;
            }
            break;
        }
        case TimelineType::TransformConstraint: {
            TransformConstraint& constraint = skeleton.transformConstraints[static_cast<std::size_t>(index)];
            mix(constraint.rotateMix, constraint.data->rotateMix, value[0]);
            mix(constraint.translateMix, constraint.data->translateMix, value[1]);
            mix(constraint.scaleMix, constraint.data->scaleMix, value[2]);
            mix(constraint.shearMix, constraint.data->shearMix, value[3]);
            break;
        }
        case TimelineType::PathConstraintPosition: {
            PathConstraint& path = skeleton.pathConstraints[static_cast<std::size_t>(index)];
            mix(path.position, path.data->position, value[0]);
            break;
        }
        case TimelineType::PathConstraintSpacing: {
            PathConstraint& path = skeleton.pathConstraints[static_cast<std::size_t>(index)];
            mix(path.spacing, path.data->spacing, value[0]);
            break;
        }
        case TimelineType::PathConstraintMix: {
            PathConstraint& path = skeleton.pathConstraints[static_cast<std::size_t>(index)];
            mix(path.rotateMix, path.data->rotateMix, value[0]);
            mix(path.translateMix, path.data->translateMix, value[1]);
            break;
        }
        default:
            break;
    }
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                               MixDirection direction) const {
    Slot& slot = *skeleton.slots[static_cast<std::size_t>(slotIndex)];
    if (!slot.bone->active) {
        return;
    }
    auto show = [&](const std::string& name) {
        slot.SetAttachment(name.empty() ? nullptr : skeleton.GetAttachment(slotIndex, name));
    };
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) {
            show(slot.data.attachmentName);
        }
        return;
    }
    if (times.empty() || time < times[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) {
            show(slot.data.attachmentName);
        }
        return;
    }
    show(names[static_cast<std::size_t>(KeyBefore(times.data(), static_cast<int>(times.size()), 1, time))]);
}

DeformTimeline::DeformTimeline(int slotIndex, const VertexAttachment* attachment, int frameCount)
    : CurveTimeline(frameCount), slotIndex(slotIndex), attachment(attachment),
      times(static_cast<std::size_t>(frameCount)), vertices(static_cast<std::size_t>(frameCount)) {}

std::int64_t DeformTimeline::PropertyId() const {
    // Deform keys are per attachment and slot: both go into the id.
    return (std::int64_t{static_cast<int>(TimelineType::Deform)} << 56) + (std::int64_t{attachment->id} << 24) + slotIndex;
}

void DeformTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                           MixDirection) const {
    Slot& slot = *skeleton.slots[static_cast<std::size_t>(slotIndex)];
    if (!slot.bone->active) {
        return;
    }
    const auto* shown = dynamic_cast<const VertexAttachment*>(slot.attachment());
    if (shown == nullptr || shown->deformAttachment != attachment || times.empty()) {
        return;
    }
    const std::size_t count = vertices[0].size();
    const bool weighted = !shown->bones.empty();
    const std::vector<float>& setup = shown->vertices;
    std::vector<float>& deform = slot.deform;
    auto setupAt = [&](std::size_t i) { return weighted || i >= setup.size() ? 0.0f : setup[i]; };
    if (time < times[0]) {
        if (blend == MixBlend::Setup) {
            deform.clear();
        } else if (blend == MixBlend::First && !deform.empty()) {
            if (alpha == 1) {
                deform.clear();
                return;
            }
            for (std::size_t i = 0; i < deform.size(); ++i) {
                deform[i] += (setupAt(i) - deform[i]) * alpha;
            }
        }
        return;
    }
    const bool fresh = deform.size() != count;
    if (fresh) {
        deform.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            deform[i] = setupAt(i);
        }
    }
    const int frames = static_cast<int>(times.size());
    const std::vector<float>* a = nullptr;
    const std::vector<float>* b = nullptr;
    float percent = 0;
    if (time >= times.back()) {
        a = &vertices.back();
    } else {
        const int frame = KeyBefore(times.data(), frames, 1, time);
        a = &vertices[static_cast<std::size_t>(frame)];
        b = &vertices[static_cast<std::size_t>(frame) + 1];
        const float span = times[static_cast<std::size_t>(frame) + 1] - times[static_cast<std::size_t>(frame)];
        percent = GetCurvePercent(frame, span > 0 ? (time - times[static_cast<std::size_t>(frame)]) / span : 1.0f);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float keyed = b == nullptr ? (*a)[i] : (*a)[i] + ((*b)[i] - (*a)[i]) * percent;
        if (blend == MixBlend::Setup) {
            deform[i] = setupAt(i) + (keyed - setupAt(i)) * alpha;
        } else if (blend == MixBlend::Add) {
            deform[i] += (keyed - setupAt(i)) * alpha;
        } else {
            deform[i] += (keyed - deform[i]) * alpha;
        }
    }
}

void EventTimeline::Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* fired, float alpha,
                          MixBlend blend, MixDirection direction) const {
    if (fired == nullptr || events.empty()) {
        return;
    }
    if (lastTime > time) {
        // Wrapped around the end of a loop: the rest of the last round, then from the start.
        Apply(skeleton, lastTime, std::numeric_limits<float>::max(), fired, alpha, blend, direction);
        lastTime = -1;
    } else if (lastTime >= events.back().time) {
        return;
    }
    if (time < events.front().time) {
        return;
    }
    for (const Event& event : events) {
        if (event.time > lastTime && event.time <= time) {
            fired->push_back(event);
        }
    }
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                              MixDirection direction) const {
    auto setupOrder = [&] {
        for (std::size_t i = 0; i < skeleton.slots.size(); ++i) {
            skeleton.drawOrder[i] = skeleton.slots[i].get();
        }
    };
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) {
            setupOrder();
        }
        return;
    }
    if (times.empty() || time < times[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) {
            setupOrder();
        }
        return;
    }
    const auto& order = orders[static_cast<std::size_t>(KeyBefore(times.data(), static_cast<int>(times.size()), 1, time))];
    if (order.empty()) {
        setupOrder();
        return;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        skeleton.drawOrder[i] = skeleton.slots[static_cast<std::size_t>(order[i])].get();
    }
}

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> list, float duration)
    : name(std::move(name)), timelines(std::move(list)), duration(duration) {
    for (const auto& timeline : timelines) {
        propertyIds.push_back(timeline->PropertyId());
        discrete.push_back(timeline->Discrete() ? 1 : 0);
    }
    std::sort(propertyIds.begin(), propertyIds.end());
}

bool Animation::HasTimeline(std::int64_t propertyId) const {
    return std::binary_search(propertyIds.begin(), propertyIds.end(), propertyId);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events, float alpha,
                      MixBlend blend, MixDirection direction) const {
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (lastTime > 0) {
            lastTime = std::fmod(lastTime, duration);
        }
    }
    for (const auto& timeline : timelines) {
        timeline->Apply(skeleton, lastTime, time, events, alpha, blend, direction);
    }
}

}  // namespace Engine
