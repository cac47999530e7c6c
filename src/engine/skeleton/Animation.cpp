/*
 * Samples keyed timelines and mixes the results into the pose of a skeleton. Animation::Apply
 * wraps the time, poses bone timelines four at a time through the skeleton's BoundAnimation, then
 * runs the remaining timelines by their own Apply. Keys are found by binary search and eased
 * through curve tables; Bezier tables are pooled, so equal curves share one. A BoundAnimation
 * caches the stretch between keys for each lane and drops it when the shared edit counter moves,
 * so changes to a bound timeline must go through its setters.
 */
#include "engine/skeleton/Animation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <map>
#include <mutex>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using SkeletonMath::WrapDegrees;

namespace {

// Index of the last key at or before `time` in a sorted list (time is at or after the first key).
int KeyBefore(const float* times, int count, int stride, float time) {
    // The middle is rounded up so that low = middle makes progress even when two keys are left.
    // For times 0, 1, 2 and time 1.5 it tests key 1 (low = 1), then key 2 (high = 1) and returns
    // 1. Among equal times the last key is returned. The stride skips the values stored behind
    // each time.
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

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// 0..1, and 0 for NaN: a percent that always indexes a curve table.
inline float Clamp01(float percent) { return percent > 0 ? (percent < 1 ? percent : 1.0f) : 0.0f; }

// A straight line through (0, 0) on the 64ths: slope 1 gives the percent exactly (b/64 plus what
// lies past it), slope 0 holds the key.
CurveTable Line(float slope) {
    CurveTable table;
    // Slots past the last node stay infinite, so no percent in 0..1 ever reaches them.
    std::fill(std::begin(table.x), std::end(table.x), infinity);
    for (int k = 0; k <= CurveTable::buckets; ++k) {
        table.x[k] = static_cast<float>(k) / CurveTable::buckets;
        table.pieces[k] = {slope * table.x[k], slope};
        if (k < CurveTable::buckets) {
            table.first[k] = static_cast<std::uint8_t>(k);
        }
    }
    // The nodes lie exactly on the 64ths, so a lookup can go straight to its piece without
    // counting nodes.
    table.uniform = true;
    return table;
}

// The parameter t in 0..1 where the Bezier's x is `x`: Newton steps kept inside a bracket that
// halves whenever a step would leave it. x(t) rises from 0 to 1 for x control points in 0..1.
double SolveBezierX(double cx1, double cx2, double x, double guess) {
    // The Bezier from 0 to 1 multiplied out, so that x(t) = ((a * t + b) * t + c) * t. Control
    // points at 1/3 and 2/3 give a = 0, b = 0, c = 1, that is x = t.
    const double a = 3 * cx1 - 3 * cx2 + 1, b = 3 * cx2 - 6 * cx1, c = 3 * cx1;
    double low = 0, high = 1, t = guess;
    // The bound only ends the loop when rounding keeps the step from settling; each round narrows
    // the bracket, so the last t is still a close answer.
    for (int i = 0; i < 60; ++i) {
        const double error = ((a * t + b) * t + c) * t - x;
        if (error == 0) {
            return t;
        }
        (error < 0 ? low : high) = t;
        // The bracket was just tightened to t on the side the error points to, so the root stays
        // between low and high whatever the Newton step does.
        const double slope = (3 * a * t + 2 * b) * t + c;
        // A flat spot has no Newton step; low - 1 lies outside the bracket on purpose and leads to
        // the halving below.
        const double next = slope != 0 ? t - error / slope : low - 1;
        // The negated test also sends a NaN step to the halving.
        if (!(next > low && next < high)) {
            t = (low + high) / 2;
        } else if (std::fabs(next - t) < 1e-13) {
            return next;
        } else {
            t = next;
        }
    }
    return t;
}

}  // namespace

// Built once and kept for the whole run. NoteCurves recognises a linear stretch by this address,
// so linear curves must point here and not at a copy.
const CurveTable& CurveTable::Linear() {
    static const CurveTable table = Line(1);
    return table;
}

const CurveTable& CurveTable::Stepped() {
    static const CurveTable table = Line(0);
    return table;
}

std::shared_ptr<const CurveTable> CurveTable::Bezier(float cx1, float cy1, float cx2, float cy2) {
    // Exports repeat a few curves over many keys: one table per curve keeps what a frame reads in
    // a few cache lines. Tables no key holds any more are swept as the pool doubles.
    struct Pool {
        std::mutex mutex;
        std::map<std::array<std::uint32_t, 4>, std::weak_ptr<const CurveTable>> tables;
        std::size_t sweepAt = 64;
    };
    static Pool pool;
    // Keyed by the bits of the floats, which gives the map a strict order even for NaN. The cost
    // is that 0.0 and -0.0 get separate entries.
    const std::array<std::uint32_t, 4> key = {std::bit_cast<std::uint32_t>(cx1), std::bit_cast<std::uint32_t>(cy1),
                                              std::bit_cast<std::uint32_t>(cx2), std::bit_cast<std::uint32_t>(cy2)};
    // Held while the table is solved as well, so two threads that load the same curve do not both
    // build it.
    std::lock_guard lock(pool.mutex);
    // References into a map survive insertions, and the sweep below runs after the last use of
    // this one.
    std::weak_ptr<const CurveTable>& slot = pool.tables[key];
    if (auto shared = slot.lock()) {
        return shared;
    }
    // The caller's pointer is the owning one; the pool stores a weak reference, so a table goes
    // away with the last key that uses it.
    std::shared_ptr<const CurveTable> made = Solve(cx1, cy1, cx2, cy2);
    slot = made;
    if (pool.tables.size() >= pool.sweepAt) {
        std::erase_if(pool.tables, [](const auto& each) { return each.second.expired(); });
        // Doubling keeps the sweeps rare: if 50 tables survive the sweep at 64 entries, the next
        // one waits for 100. A pool with few survivors goes back to 64.
        pool.sweepAt = std::max<std::size_t>(64, pool.tables.size() * 2);
    }
    return made;
}

// Builds a table with nodes at the 64ths, measures it against the true curve, and compares its
// largest error with that of the ten-piece line through the tenths. If the 64ths are not clearly
// better, a second table is built that holds both sets of nodes. The points (0, 0) and (1, 1) are
// fixed ends.
std::unique_ptr<CurveTable> CurveTable::Solve(float cx1, float cy1, float cx2, float cy2) {
    // The points at every tenth of the parameter, as floats: on steep or flat stretches they lie
    // closer together than a 64th.
    struct Point {
        float x, y;
    };
    Point tenths[9];
    for (int i = 1; i < 10; ++i) {
        const float t = static_cast<float>(i) / 10, u = 1 - t;
        // Bernstein weights of the two control points and of the end (1, 1); the start (0, 0) adds
        // nothing, so its weight is left out.
        const float b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        tenths[i - 1] = {b1 * cx1 + b2 * cx2 + b3, b1 * cy1 + b2 * cy2 + b3};
    }
    // With control points outside 0..1 the curve's x may run backwards, and the merge below needs
    // the points in order of x.
    std::sort(std::begin(tenths), std::end(tenths), [](Point l, Point r) { return l.x < r.x; });
    const double ax = 3.0 * cx1 - 3.0 * cx2 + 1, bx = 3.0 * cx2 - 6.0 * cx1, cx = 3.0 * cx1;
    const double ay = 3.0 * cy1 - 3.0 * cy2 + 1, by = 3.0 * cy2 - 6.0 * cy1, cy = 3.0 * cy1;
    float gridY[buckets + 1];
    double t = 0;
    for (int k = 0; k < buckets; ++k) {
        // The previous t is the first guess: x rises with t, so the next solution lies a little
        // further on and Newton needs few rounds.
        t = k == 0 ? 0 : SolveBezierX(cx1, cx2, static_cast<float>(k) / buckets, t);
        gridY[k] = static_cast<float>(((ay * t + by) * t + cy) * t);
    }
    // Set rather than computed, so that a finished stretch lands on the value 1 without rounding.
    gridY[buckets] = 1;
    auto build = [&](bool withTenths) {
        auto table = std::make_unique<CurveTable>();
        std::fill(std::begin(table->x), std::end(table->x), infinity);
        int count = 0;
        // Walks the sorted tenths once alongside the 64ths, so the merge is a single pass.
        const Point* next = std::begin(tenths);
        for (int k = 0; k <= buckets; ++k) {
            const float gridX = static_cast<float>(k) / buckets;
            // The tenths strictly inside the 64th that ends here.
            for (int taken = 0; withTenths && k > 0 && next != std::end(tenths) && next->x < gridX; ++next) {
                // A point at the same x as the node before it would make a piece of zero width,
                // and `inside` caps how many tenths one 64th may take. The points passed over are
                // dropped.
                if (next->x > table->x[count - 1] && taken < inside) {
                    table->x[count] = next->x;
                    table->pieces[count++].y = next->y;
                    ++taken;
                }
            }
            if (k < buckets) {
                // Index of the node that opens this 64th. If a tenth falls at 0.1, between 6/64
                // and 7/64, and none lies before it, first[6] is 6, the tenth is node 7 and
                // first[7] is 8. Without tenths, first[k] is k.
                table->first[k] = static_cast<std::uint8_t>(count);
            }
            table->x[count] = gridX;
            table->pieces[count++].y = gridY[k];
        }
        for (int i = 0; i + 1 < count; ++i) {
            const float run = table->x[i + 1] - table->x[i];
            // The slope runs to the next node, so it can be filled in only after the merge has
            // placed them all. A run of zero width gets slope 0 instead of a division by zero.
            table->pieces[i].slope = run > 0 ? (table->pieces[i + 1].y - table->pieces[i].y) / run : 0;
        }
        table->uniform = !withTenths;
        return table;
    };
    // The 64ths alone read faster (no counting) and are closer than the tenths for most curves;
    // with half the tenths' error measured at points all along the curve, they are enough.
    auto uniform = build(false);
    // The nine tenths sit between the two fixed ends, giving eleven points and ten segments.
    Point polyline[11] = {{0, 0}};
    std::copy(std::begin(tenths), std::end(tenths), polyline + 1);
    polyline[10] = {1, 1};
    double uniformError = 0, tenthsError = 0;
    for (int j = 0; j < 256; ++j) {
        // Samples the middle of each 256th of the parameter, which leaves out the ends, where both
        // lines meet the curve anyway.
        const double at = (j + 0.5) / 256;
        const double x = ((ax * at + bx) * at + cx) * at, y = ((ay * at + by) * at + cy) * at;
        // Such parts of the curve cannot be reached by a percent in 0..1; NaN is skipped as well.
        if (!(x >= 0 && x <= 1)) {
            continue;
        }
        const float percent = static_cast<float>(x);
        uniformError = std::max(uniformError, std::fabs(uniform->Eval(percent) - y));
        int segment = 0;
        while (segment < 9 && polyline[segment + 1].x < percent) {
            ++segment;
        }
        const Point from = polyline[segment], to = polyline[segment + 1];
        // On a vertical segment the far end is taken, which avoids dividing by zero.
        const double along = to.x > from.x ? (percent - from.x) / (to.x - from.x) : 1;
        tenthsError = std::max(tenthsError, std::fabs(from.y + (to.y - from.y) * along - y));
    }
    // Errors of 0.001 for the 64ths and 0.003 for the tenths keep the uniform table, since 0.001
    // is below 0.0015; with 0.002 for the tenths as well as the 64ths, both sets of nodes are
    // used.
    if (uniformError <= tenthsError / 2) {
        return uniform;
    }
    return build(true);
}

// A curve belongs to the stretch between two keys, so n keys have n - 1 curves. Zero keys give
// none, as the maximum stops -1 from becoming a huge size.
CurveTimeline::CurveTimeline(int frameCount) : curves(static_cast<std::size_t>(std::max(frameCount - 1, 0))) {}

namespace {

// One counter for the whole process: an edit to one bound timeline makes every BoundAnimation drop
// its spans at its next apply. That costs a search but does not change results.
std::atomic<std::uint64_t> boundEdits{0};

}  // namespace

std::uint64_t CurveTimeline::BoundEdits() { return boundEdits.load(std::memory_order_relaxed); }

void CurveTimeline::Edited() {
    // Loading sets every key before anything binds: only edits afterwards cost bindings a search.
    if (bound.load(std::memory_order_relaxed)) {
        boundEdits.fetch_add(1, std::memory_order_relaxed);
    }
}

// `frame` names the stretch from that key to the next, so the last key has no curve to set. An
// earlier Bezier table stays held in the curve until SetCurve replaces it.
void CurveTimeline::SetLinear(int frame) {
    Curve& curve = curves[static_cast<std::size_t>(frame)];
    Edited();
    curve.table = &CurveTable::Linear();
}

void CurveTimeline::SetStepped(int frame) {
    Curve& curve = curves[static_cast<std::size_t>(frame)];
    Edited();
    curve.table = &CurveTable::Stepped();
}

void CurveTimeline::SetCurve(int frame, float cx1, float cy1, float cx2, float cy2) {
    Curve& curve = curves[static_cast<std::size_t>(frame)];
    Edited();
    // Replacing the pointer may free the old table while a BoundAnimation still has its address in
    // a lane. The edit counted above makes ForgetSpans clear that address before the next read.
    curve.bezier = CurveTable::Bezier(cx1, cy1, cx2, cy2);
    curve.table = curve.bezier.get();
}

float CurveTimeline::GetCurvePercent(int frame, float percent) const {
    percent = Clamp01(percent);
    // The last key has no curve, so a frame past the curves reads as linear.
    if (frame < 0 || static_cast<std::size_t>(frame) >= curves.size()) {
        return percent;
    }
    return Eased(frame, percent);
}

// Keys lie in one flat array, each as its time followed by its values. A rotate timeline with 3
// keys has a stride of 2 and 6 floats: time, angle, time, angle, time, angle.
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
    // Time from a key to the next one; negative where the keys are out of order.
    auto length = [&](int span) {
        return frames[static_cast<std::size_t>((span + 1) * stride)] - frames[static_cast<std::size_t>(span * stride)];
    };
    const int first = std::max(frame - 1, 0);
    // Takes the old lengths of the two touched spans out of `descents` before the time changes;
    // the loop below counts the new ones. With three keys at time 0, setting key 1 to 1 makes the
    // span to key 2 negative and descents 1. Setting key 2 to 2 brings it back to 0.
    for (int span = first; span <= frame && span + 1 < keys; ++span) {
        descents -= length(span) < 0 ? 1 : 0;
    }
    Edited();
    at[0] = time;
    std::copy(values, values + stride - 1, at + 1);
    // Keys may be set in any order: both spans next to this key follow it.
    for (int span = first; span <= frame && span + 1 < keys; ++span) {
        const float each = length(span);
        // Stored so that sampling multiplies instead of dividing. 0 marks a span of no length,
        // which sampling treats as finished.
        inverseSpans[static_cast<std::size_t>(span)] = each > 0 ? 1 / each : 0;
        descents += each < 0 ? 1 : 0;
    }
}

// A positive `entries` fixes the stride at compile time for the bone timelines; 0 reads it from
// the object. Before the first key the result is false and `out` is left alone, so the caller
// decides what the absence of a key means for its blend.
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
    // From the last key on its values hold, and there is no next key to read.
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
    // Keys at 1 and 3 with values 10 and 20: at time 1.5 the inverse is 0.5 and the percent 0.25,
    // so a linear curve gives 12.5. A span of no length counts as complete.
    const float percent = Eased(frame, inverse > 0 ? Clamp01((time - previous[0]) * inverse) : 1.0f);
    for (int i = 1; i <= values; ++i) {
        // From 170 to -170 the plain difference is -340; wrapped it is 20, so the angle passes
        // through 180 instead of turning back through 0.
        const float delta = shortestAngle ? WrapDegrees(next[i] - previous[i]) : next[i] - previous[i];
        out[i - 1] = previous[i] + delta * percent;
    }
    return true;
}

// Does the search of SampleFixed but returns the stretch instead of a value: for start <= time <
// end the same keys, deltas and curve apply. A caller that keeps the span can skip the search
// until time leaves that range.
template <int entries>
void ValueTimeline::FindSpan(float time, KeySpan& span, bool shortestAngle) const {
    constexpr int step = entries + 1;
    const int count = keys;
    const float* keyed = frames.data();
    // A time outside every stretch (NaN) keeps none: it takes this search each time.
    span = KeySpan{};
    if (count == 0 || time < keyed[0]) {
        // The range reaches up to the first key, or over the whole time line when there are no
        // keys, so an unkeyed bone is not searched again each frame.
        span.start = -infinity;
        span.end = count == 0 ? infinity : keyed[0];
        return;
    }
    const float* last = keyed + (count - 1) * step;
    if (time >= last[0]) {
        span.frame = KeySpan::afterKeys;
        span.start = last[0];
        span.end = infinity;
        for (int i = 0; i < entries; ++i) {
            span.values[i] = last[1 + i];
        }
        return;
    }
    // Keys before `time` exist and one after it: the frame has a curve.
    const int frame = KeyBefore(keyed, count, step, time);
    const float* previous = keyed + frame * step;
    const float* next = previous + step;
    span.frame = frame;
    span.start = previous[0];
    span.end = next[0];
    span.inverse = inverseSpans[static_cast<std::size_t>(frame)];
    // A bare pointer into a table that the timeline owns or shares; it is good until the curve is
    // edited.
    span.curve = &Table(frame);
    for (int i = 1; i <= entries; ++i) {
        span.values[i - 1] = previous[i];
        span.deltas[i - 1] = shortestAngle ? WrapDegrees(next[i] - previous[i]) : next[i] - previous[i];
    }
    if (descents > 0 || !(time >= span.start && time < span.end)) {
        // NaN, or keys out of order (the search may pick another key at another time in the
        // same stretch): nothing to keep.
        span.start = span.end = 0;
    }
}

bool ValueTimeline::Sample(float time, float* out, bool shortestAngle) const {
    return SampleFixed<0>(time, out, shortestAngle);
}

namespace {

// One bone value towards its keyed value; `additive` values are keyed relative to the setup.
inline void MixBoneValue(float& current, float setupValue, float keyedValue, bool keyed, bool additive, float alpha,
                         MixBlend blend) {
    // No key has been reached yet. Setup goes straight back to the setup value and First eases
    // towards it by alpha, while Replace and Add leave what earlier animations posed.
    if (!keyed) {
        if (blend == MixBlend::Setup) {
            current = setupValue;
        } else if (blend == MixBlend::First) {
            current += (setupValue - current) * alpha;
        }
        return;
    }
    // Setup value 30, additive key 20, current 10 and alpha 0.5: Setup gives 30 + 10 = 40 and
    // ignores the current value, First and Replace go halfway from 10 to 50 and give 30, and Add
    // gives 10 + 10 = 20.
    switch (blend) {
        case MixBlend::Setup:
            current = additive ? setupValue + keyedValue * alpha : setupValue + (keyedValue - setupValue) * alpha;
            break;
        case MixBlend::First:
        case MixBlend::Replace:
            current += ((additive ? setupValue + keyedValue : keyedValue) - current) * alpha;
            break;
        case MixBlend::Add:
            current += (additive ? keyedValue : keyedValue - setupValue) * alpha;
            break;
    }
}

inline void PoseRotate(Bone& bone, bool keyed, const float* value, TimelineMix mix) {
    if (!keyed || mix.blend == MixBlend::Setup || mix.blend == MixBlend::Add) {
        MixBoneValue(bone.rotation, bone.data.rotation, value[0], keyed, true, mix.alpha, mix.blend);
    } else {
        // Mixing from the current pose turns the shorter way.
        bone.rotation += WrapDegrees(bone.data.rotation + value[0] - bone.rotation) * mix.alpha;
    }
}

inline void PoseTranslate(Bone& bone, bool keyed, const float* value, TimelineMix mix) {
    MixBoneValue(bone.x, bone.data.x, value[0], keyed, true, mix.alpha, mix.blend);
    MixBoneValue(bone.y, bone.data.y, value[1], keyed, true, mix.alpha, mix.blend);
}

inline void PoseShear(Bone& bone, bool keyed, const float* value, TimelineMix mix) {
    MixBoneValue(bone.shearX, bone.data.shearX, value[0], keyed, true, mix.alpha, mix.blend);
    MixBoneValue(bone.shearY, bone.data.shearY, value[1], keyed, true, mix.alpha, mix.blend);
}

inline void PoseScale(Bone& bone, bool keyed, const float* value, TimelineMix mix) {
    const BoneData& setup = bone.data;
    // Scale keys are factors of the setup scale, so they are made absolute here and passed on as
    // not additive.
    const float x = value[0] * setup.scaleX, y = value[1] * setup.scaleY;
    // At full alpha the value is assigned, as current + (x - current) may miss x by a rounding
    // step.
    if (keyed && mix.alpha == 1 && mix.blend != MixBlend::Add) {
        bone.scaleX = x;
        bone.scaleY = y;
    } else {
        MixBoneValue(bone.scaleX, setup.scaleX, x, keyed, false, mix.alpha, mix.blend);
        MixBoneValue(bone.scaleY, setup.scaleY, y, keyed, false, mix.alpha, mix.blend);
    }
}

// The pose of a bone timeline of `type`.
inline void PoseBone(TimelineType type, Bone& bone, bool keyed, const float* value, TimelineMix mix) {
    switch (type) {
        case TimelineType::Rotate:
            PoseRotate(bone, keyed, value, mix);
            break;
        case TimelineType::Translate:
            PoseTranslate(bone, keyed, value, mix);
            break;
        case TimelineType::Shear:
            PoseShear(bone, keyed, value, mix);
            break;
        case TimelineType::Scale:
            PoseScale(bone, keyed, value, mix);
            break;
        default:
            break;
    }
}

}  // namespace

void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                         MixDirection) const {
    // Checked here because this path can be called without HasTarget having filtered the timeline.
    if (index < 0 || static_cast<std::size_t>(index) >= skeleton.bones.size()) {
        return;
    }
    Bone& bone = *skeleton.bones[static_cast<std::size_t>(index)];
    if (!bone.active) {
        return;
    }
    float value[2]{};
    // Rotate keys hold one value and wrap the shorter way; the other bone timelines hold two and
    // interpolate plainly.
    const bool keyed =
        type == TimelineType::Rotate ? SampleFixed<1>(time, value, true) : SampleFixed<2>(time, value, false);
    PoseBone(type, bone, keyed, value, {alpha, blend});
}

void SlotColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                              MixDirection) const {
    Slot& slot = *skeleton.slots[static_cast<std::size_t>(index)];
    if (!slot.bone->active) {
        return;
    }
    // Light red, green, blue and alpha, then dark red, green and blue. A timeline with only the
    // light colour leaves the last three at 0, and they are not used.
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
    // Full alpha replaces the colour in every blend mode, Add included.
    if (alpha == 1) {
        slot.color = light;
        if (twoColor) {
            slot.darkColor = dark;
        }
        return;
    }
    // Setup mixes from the setup colour, so the slot is put there first and the mix below is
    // shared with the other modes.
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
    // Constraint keys are absolute, unlike the additive bone keys. With setup 1, key 0.5 and alpha
    // 0.5, Setup gives 0.75 and Add subtracts 0.25 from the current value.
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
            // `keyed` is true here, so time is at or after the first key, as KeyBefore requires.
            const int frame = time >= frames[static_cast<std::size_t>((count - 1) * stride)]
                                  ? count - 1
                                  : KeyBefore(frames.data(), count, stride, time);
            // key[0] is the time, so the three switches that Sample would return as values 2 to 4
            // are at key[3] to key[5].
            const float* key = &frames[static_cast<std::size_t>(frame * stride)];
            // An animation that is mixing out over the setup pose gives the switches back at once,
            // because they cannot fade.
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
    // An empty name stands for showing nothing in the slot.
    auto show = [&](const std::string& name) {
        slot.SetAttachment(name.empty() ? nullptr : skeleton.GetAttachment(slotIndex, name));
    };
    // Alpha plays no part, since an attachment is either shown or not. While mixing out, the keys
    // are ignored: Setup restores the setup attachment and the other blends leave the slot as it
    // is.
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
    // The name of the last key reached holds until the next key.
    show(names[static_cast<std::size_t>(KeyBefore(times.data(), static_cast<int>(times.size()), 1, time))]);
}

DeformTimeline::DeformTimeline(int slotIndex, const VertexAttachment* attachment, int frameCount)
    : CurveTimeline(frameCount), slotIndex(slotIndex), attachment(attachment),
      times(static_cast<std::size_t>(frameCount)), vertices(static_cast<std::size_t>(frameCount)) {}

// The type sits from bit 56, the attachment id from bit 24 and the slot below it, so slots under
// 16777216 do not run into the id. Attachment 5 on slot 3 adds 5 * 16777216 + 3 = 83886083 to the
// type part.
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
    // The keys fit only the vertices they were made for, so nothing happens unless the slot shows
    // an attachment whose deform attachment is this one.
    if (shown == nullptr || shown->deformAttachment != attachment || times.empty()) {
        return;
    }
    const std::size_t count = vertices[0].size();
    const bool weighted = !shown->bones.empty();
    const std::vector<float>& setup = shown->vertices;
    std::vector<float>& deform = slot.deform;
    // For weighted vertices the deform holds offsets, whose neutral value is 0; otherwise it holds
    // positions, and the attachment's own vertices are neutral.
    auto setupAt = [&](std::size_t i) { return weighted || i >= setup.size() ? 0.0f : setup[i]; };
    if (time < times[0]) {
        if (blend == MixBlend::Setup) {
            // An empty deform stands for the undeformed shape, so clearing it is the reset.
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
    // Old contents of another size belong to some other shape. They are replaced by the neutral
    // values, so that mixing below starts from the setup pose.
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
        // From the last key on there is no second key, and b stays null to say so.
        a = &vertices.back();
    } else {
        const int frame = KeyBefore(times.data(), frames, 1, time);
        a = &vertices[static_cast<std::size_t>(frame)];
        b = &vertices[static_cast<std::size_t>(frame) + 1];
        const float span = times[static_cast<std::size_t>(frame) + 1] - times[static_cast<std::size_t>(frame)];
        // Keys at the same time would divide by zero, so such a span counts as finished.
        percent = GetCurvePercent(frame, span > 0 ? (time - times[static_cast<std::size_t>(frame)]) / span : 1.0f);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float keyed = b == nullptr ? (*a)[i] : (*a)[i] + ((*b)[i] - (*a)[i]) * percent;
        // Setup ignores the current deform, Add puts the keyed difference on top of it, and First
        // and Replace move from it towards the key.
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
    // The time ran backwards. With a loop of 2 s, going from 1.9 to 0.1 first fires what lies
    // after 1.9 and then what lies up to 0.1.
    if (lastTime > time) {
        // Wrapped around the end of a loop: the rest of the last round, then from the start.
        Apply(skeleton, lastTime, std::numeric_limits<float>::max(), fired, alpha, blend, direction);
        // Below 0, so that an event at exactly 0 passes the strict comparison in the loop.
        lastTime = -1;
    } else if (lastTime >= events.back().time) {
        return;
    }
    if (time < events.front().time) {
        return;
    }
    for (const Event& event : events) {
        // Open at the start and closed at the end: an event at the frame's own time fires now and
        // not again next frame, when that time is passed as lastTime.
        if (event.time > lastTime && event.time <= time) {
            fired->push_back(event);
        }
    }
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                              MixDirection direction) const {
    // Slots are stored in their setup draw order, so copying them in sequence restores it.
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
    // An empty key is the stored form of "back to the setup order".
    if (order.empty()) {
        setupOrder();
        return;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        // order[i] is the slot drawn at position i: an order of 2, 0, 1 draws slot 2 first.
        skeleton.drawOrder[i] = skeleton.slots[static_cast<std::size_t>(order[i])].get();
    }
}

namespace {

// A number no other animation of the process has. It lets Binds tell a new animation from a
// destroyed one whose address it happens to reuse.
std::uint64_t NextAnimationSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> list, float duration)
    : name(std::move(name)), timelines(std::move(list)), duration(duration), serial(NextAnimationSerial()) {
    for (const auto& timeline : timelines) {
        propertyIds.push_back(timeline->PropertyId());
        discrete.push_back(timeline->Discrete() ? 1 : 0);
    }
    // Sorted for the binary search in HasTimeline. After this the ids no longer match the
    // timelines by index, whereas `discrete` still does.
    std::sort(propertyIds.begin(), propertyIds.end());
}

bool Animation::HasTimeline(std::int64_t propertyId) const {
    return std::binary_search(propertyIds.begin(), propertyIds.end(), propertyId);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events, float alpha,
                      MixBlend blend, MixDirection direction) const {
    if (loop && duration > 0) {
        // With a duration of 2, going from 3.9 to 5 becomes 1.9 to 1, and EventTimeline reads
        // lastTime > time as a wrapped loop. A negative lastTime is kept, so that events at 0
        // still fire on the first apply.
        time = std::fmod(time, duration);
        if (lastTime > 0) {
            lastTime = std::fmod(lastTime, duration);
        }
    }
    BoundAnimation& bound = skeleton.Bind(*this);
    const TimelineMix mix{alpha, blend};
    // With no choice list, mixes[0] is used throughout; the second is given the same values to
    // fill the array.
    bound.ApplyBones(time, nullptr, {mix, mix});
    // Holds the indexes of the timelines that are not bone lanes. Those without a target on this
    // skeleton were left out when it was bound.
    for (const std::uint32_t k : bound.others()) {
        timelines[k]->Apply(skeleton, lastTime, time, events, alpha, blend, direction);
    }
}

namespace {

// Whether the timeline's bone, slot or constraint exists on the skeleton.
bool HasTarget(const Timeline& timeline, const Skeleton& skeleton) {
    // Timelines that fail here are not bound, so the Apply methods of slots and constraints can
    // index the skeleton without checking again.
    auto within = [](int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; };
    if (const auto* value = dynamic_cast<const ValueTimeline*>(&timeline)) {
        switch (value->type) {
            case TimelineType::Rotate:
            case TimelineType::Translate:
            case TimelineType::Scale:
            case TimelineType::Shear:
                return within(value->index, skeleton.bones.size());
            case TimelineType::Color:
            case TimelineType::TwoColor:
                return within(value->index, skeleton.slots.size());
            case TimelineType::IkConstraint:
                return within(value->index, skeleton.ikConstraints.size());
            case TimelineType::TransformConstraint:
                return within(value->index, skeleton.transformConstraints.size());
            case TimelineType::PathConstraintPosition:
            case TimelineType::PathConstraintSpacing:
            case TimelineType::PathConstraintMix:
                return within(value->index, skeleton.pathConstraints.size());
            default:
                return true;
        }
    }
    if (const auto* attachment = dynamic_cast<const AttachmentTimeline*>(&timeline)) {
        return within(attachment->slotIndex, skeleton.slots.size());
    }
    if (const auto* deform = dynamic_cast<const DeformTimeline*>(&timeline)) {
        return within(deform->slotIndex, skeleton.slots.size());
    }
    if (const auto* drawOrder = dynamic_cast<const DrawOrderTimeline*>(&timeline)) {
        for (const auto& order : drawOrder->orders) {
            // Each keyed order is written over drawOrder from the front, so it must fit, and every
            // slot it names must exist.
            if (order.size() > skeleton.drawOrder.size() ||
                std::any_of(order.begin(), order.end(), [&](int slot) { return !within(slot, skeleton.slots.size()); })) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// Copying through memcpy asks for no 16-byte alignment and compiles to a plain load.
inline F4 Load(const float* from) {
    F4 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline I4 Load(const std::int32_t* from) {
    I4 lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Works bit by bit, so a mask lane must be all ones or all zeros, as vector comparisons produce.
// Any other value would blend the bits of two floats.
inline F4 Select(I4 mask, F4 yes, F4 no) { return reinterpret_cast<F4>((reinterpret_cast<I4>(yes) & mask) | (reinterpret_cast<I4>(no) & ~mask)); }

inline bool AllSet(I4 mask) {
#if defined(__SSE__)
    // Collects the sign bit of each lane; four set bits make 15.
    return __builtin_ia32_movmskps(reinterpret_cast<F4>(mask)) == 15;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// As the scalar Clamp01: NaN gives 0 (the larger of NaN and 0 is the second operand).
inline F4 Clamp01(F4 percent) {
#if defined(__SSE__)
    return __builtin_ia32_minps(__builtin_ia32_maxps(percent, F4{}), F4{} + 1);
#else
    return Select(percent > 0, Select(percent < 1, percent, F4{} + 1), F4{});
#endif
}

// WrapDegrees four at a time, with its results: angles in -180..180 unchanged, others truncated
// by whole turns and brought into the half turn; huge and non-finite ones take the scalar way.
inline F4 WrapDegrees(F4 degrees) {
    const I4 halfTurn = (degrees >= -180.0f) & (degrees <= 180.0f);
    if (AllSet(halfTurn)) [[likely]] {
        return degrees;
    }
    // With the sign bit cleared, float bits compare as integers in order of size. Infinity and NaN
    // have larger patterns than the limit and so count as not ordinary.
    const I4 magnitude = reinterpret_cast<I4>(degrees) & 0x7fffffff;
    const I4 ordinary = magnitude < 0x49742400;  // 1e6f
    // Lanes that are out of range become 0 first, because converting them to a 32-bit integer
    // would have no defined result.
    const F4 reducible = Select(ordinary, degrees, F4{});
    // 700 degrees is 1.94 turns, truncated to 1; 340 is left, which is over 180 and becomes -20
    // below.
    const F4 turns = __builtin_convertvector(__builtin_convertvector(reducible * (1.0f / 360.0f), I4), F4);
    F4 wrapped = reducible - 360.0f * turns;
    wrapped = Select(wrapped > 180.0f, wrapped - 360.0f, Select(wrapped < -180.0f, wrapped + 360.0f, wrapped));
    F4 result = Select(halfTurn, degrees, wrapped);
    if (!AllSet(ordinary)) [[unlikely]] {
        for (int i = 0; i < 4; ++i) {
            result[i] = SkeletonMath::WrapDegrees(degrees[i]);
        }
    }
    return result;
}

}  // namespace

// Resolves an animation against one skeleton. Timelines without a target are dropped, bone
// timelines are sorted by kind into groups of four lanes, and the others are listed for
// Animation::Apply. The lanes keep plain pointers to bones and timelines, so both must outlive
// this object. The edit counter is noted as the state the cached spans belong to.
BoundAnimation::BoundAnimation(const Animation& source, const Skeleton& skeleton)
    : animation(&source),
      serial(source.serial),
      timelineCount(source.timelines.size()),
      boneCount(skeleton.bones.size()),
      edits(CurveTimeline::BoundEdits()) {
    std::vector<std::uint32_t> lanes[4];
    for (std::size_t k = 0; k < source.timelines.size(); ++k) {
        const Timeline& timeline = *source.timelines[k];
        if (!HasTarget(timeline, skeleton)) {
            continue;
        }
        const auto* bone = dynamic_cast<const BoneTimeline*>(&timeline);
        const int kind = bone == nullptr                              ? -1
                         : bone->type == TimelineType::Rotate    ? static_cast<int>(Kind::Rotate)
                         : bone->type == TimelineType::Translate ? static_cast<int>(Kind::Translate)
                         : bone->type == TimelineType::Scale     ? static_cast<int>(Kind::Scale)
                         : bone->type == TimelineType::Shear     ? static_cast<int>(Kind::Shear)
                                                                 : -1;
        (kind < 0 ? rest : lanes[kind]).push_back(static_cast<std::uint32_t>(k));
    }
    // The list indexes are the numeric values of Kind; the setup table in Build and boneFields use
    // the same order, so all of them change together.
    Build(rotates, Kind::Rotate, lanes[0], skeleton);
    Build(translates, Kind::Translate, lanes[1], skeleton);
    Build(scales, Kind::Scale, lanes[2], skeleton);
    Build(shears, Kind::Shear, lanes[3], skeleton);
}

// Lays the listed timelines out in quads and fills the last quad by repeating the last timeline.
// Five timelines make two quads, with lanes 5 to 7 copying lane 4. `lanes` keeps the true count
// for the code that goes lane by lane.
template <int entries>
void BoundAnimation::Build(Group<entries>& group, Kind kind, const std::vector<std::uint32_t>& list,
                           const Skeleton& skeleton) {
    group.lanes = list.size();
    group.quads.resize((list.size() + 3) / 4);
    group.timelines.resize(group.quads.size() * 4);
    group.k.resize(group.quads.size() * 4);
    std::vector<const Bone*> bones;
    for (std::size_t i = 0; i < group.timelines.size(); ++i) {
        // A repeated lane computes the same value for the same bone as its original, so writing it
        // again changes nothing. An empty list has no quads, so the loop does not run.
        const std::uint32_t k = list[std::min(i, list.size() - 1)];
        const auto& timeline = static_cast<const BoneTimeline&>(*animation->timelines[k]);
        Bone* bone = skeleton.bones[static_cast<std::size_t>(timeline.index)].get();
        Quad<entries>& quad = group.quads[i / 4];
        const std::size_t at = i % 4;
        const BoneData& setup = bone->data;
        // One row per Kind; rotation has one entry, and its second column is padding.
        const float values[4][2] = {
            {setup.rotation, 0}, {setup.x, setup.y}, {setup.scaleX, setup.scaleY}, {setup.shearX, setup.shearY}};
        for (int e = 0; e < entries; ++e) {
            quad.setup[e][at] = values[static_cast<int>(kind)][e];
            quad.value[e][at] = quad.delta[e][at] = 0;
        }
        // No span yet: the first apply finds one.
        quad.start[at] = quad.end[at] = 0;
        // A negative inverse marks a lane with no key to apply.
        quad.inverse[at] = -1;
        quad.chosen[at] = 0;
        quad.curve[at] = &CurveTable::Linear();
        quad.bone[at] = bone;
        quad.curves = Quad<entries>::Curves::None;
        group.timelines[i] = &timeline;
        group.k[i] = k;
        // From here on, edits to this timeline move the shared counter.
        timeline.MarkBound();
        // Padding lanes are left out, or each partly filled quad would look like a bone keyed
        // twice.
        if (i < list.size()) {
            bones.push_back(bone);
        }
    }
    std::sort(bones.begin(), bones.end());
    // After sorting, equal bones are neighbours. A quad reads four bones before it writes them, so
    // a repeated bone would lose the first of its two results; Run handles such a group lane by
    // lane.
    group.repeatsBone = std::adjacent_find(bones.begin(), bones.end()) != bones.end();
}

// Address and serial identify the animation, and the two counts catch a timeline list or skeleton
// whose size has changed since binding.
bool BoundAnimation::Binds(const Animation& other, std::size_t bones) const {
    return animation == &other && serial == other.serial && timelineCount == other.timelines.size() && boneCount == bones;
}

namespace {

// Fields a group writes, by kind and entry. Rotation has one entry, so its second column only
// fills the table.
constexpr float Bone::* boneFields[4][2] = {
    {&Bone::rotation, &Bone::rotation}, {&Bone::x, &Bone::y}, {&Bone::scaleX, &Bone::scaleY}, {&Bone::shearX, &Bone::shearY}};

}  // namespace

// Picks the cheapest easing that suits the whole quad: none when all four lanes are linear, direct
// piece lookup when all tables are uniform, otherwise one Eval per lane. It has to run again
// whenever a lane's curve pointer changes.
template <int entries>
void BoundAnimation::NoteCurves(Quad<entries>& quad) {
    const CurveTable* linear = &CurveTable::Linear();
    using Curves = typename Quad<entries>::Curves;
    const CurveTable* const* curves = quad.curve;
    quad.curves = curves[0] == linear && curves[1] == linear && curves[2] == linear && curves[3] == linear
                      ? Curves::None
                  : curves[0]->uniform && curves[1]->uniform && curves[2]->uniform && curves[3]->uniform
                      ? Curves::Uniform
                      : Curves::Counted;
}

// Searches the keys for one lane and stores the result in the quad's columns. It leaves
// quad.curves as it was, so the caller follows up with NoteCurves.
template <BoundAnimation::Kind kind, int entries>
void BoundAnimation::FindLane(Group<entries>& group, std::size_t index, float time) {
    Quad<entries>& quad = group.quads[index / 4];
    const std::size_t lane = index % 4;
    ValueTimeline::KeySpan span;
    group.timelines[index]->template FindSpan<entries>(time, span, kind == Kind::Rotate);
    quad.start[lane] = span.start;
    quad.end[lane] = span.end;
    // Before the first key the inverse becomes -1, which both run paths read as not keyed.
    quad.inverse[lane] = span.frame == ValueTimeline::KeySpan::beforeKeys ? -1.0f : span.inverse;
    quad.curve[lane] = span.curve;
    for (int e = 0; e < entries; ++e) {
        quad.value[e][lane] = span.values[e];
        quad.delta[e][lane] = span.deltas[e];
    }
}

// The scalar counterpart of RunQuads for one lane. It serves bones keyed twice, quads with an
// inactive or unkeyed lane, and blend pairs that have no vector version.
template <BoundAnimation::Kind kind, int entries>
void BoundAnimation::RunLane(Group<entries>& group, std::size_t index, float time, const char* choice,
                             const TimelineMix (&mixes)[2]) {
    Quad<entries>& quad = group.quads[index / 4];
    const std::size_t lane = index % 4;
    Bone& bone = *quad.bone[lane];
    if (!bone.active) {
        return;
    }
    // Time has left the cached stretch, or the lane has none yet.
    if (!(time >= quad.start[lane] && time < quad.end[lane])) {
        FindLane<kind>(group, index, time);
        NoteCurves(quad);
    }
    float value[2]{};
    bool keyed = quad.inverse[lane] >= 0;
    // Still outside after the search means the span was refused, so the value is sampled directly
    // this time and the lane searches again at the next apply.
    if (!(time >= quad.start[lane] && time < quad.end[lane])) {
        // NaN, or keys out of order: no span to keep.
        keyed = group.timelines[index]->template SampleFixed<entries>(time, value, kind == Kind::Rotate);
    } else if (keyed) {
        const float eased = quad.curve[lane]->Eval(Clamp01((time - quad.start[lane]) * quad.inverse[lane]));
        for (int e = 0; e < entries; ++e) {
            value[e] = quad.value[e][lane] + quad.delta[e][lane] * eased;
        }
    }
    // A non-zero choice for this timeline selects the second mix; without a list the first one
    // applies.
    PoseBone(group.timelines[index]->type, bone, keyed, value,
             mixes[choice != nullptr && choice[group.k[index]] != 0 ? 1 : 0]);
}

namespace {

// The keyed values (inside a span) posed into the current ones, as PoseRotate and its siblings do.
template <BoundAnimation::Kind kind, MixBlend blend>
inline F4 PoseLanes(F4 current, F4 setup, F4 value, F4 alpha) {
    using Kind = BoundAnimation::Kind;
    // Kind and blend are template parameters, so the branches cost nothing at run time. The
    // formulas have to agree with PoseRotate and its siblings, because a lane can go through
    // either path from one frame to the next.
    if constexpr (kind == Kind::Scale) {
        const F4 scaled = value * setup;
        if constexpr (blend == MixBlend::Add) {
            return current + (scaled - setup) * alpha;
        } else if constexpr (blend == MixBlend::Setup) {
            // At full alpha the scaled value is taken as it is, like the direct assignment in
            // PoseScale.
            return Select(alpha == 1, scaled, setup + (scaled - setup) * alpha);
        } else {
            return Select(alpha == 1, scaled, current + (scaled - current) * alpha);
        }
    } else {
        // Keys of the other kinds are offsets from the setup value, hence setup + value as the
        // target.
        if constexpr (blend == MixBlend::Setup) {
            return setup + value * alpha;
        } else if constexpr (blend == MixBlend::Add) {
            return current + value * alpha;
        } else if constexpr (kind == Kind::Rotate) {
            // Mixing from the current pose turns the shorter way.
            return current + WrapDegrees(setup + value - current) * alpha;
        } else {
            return current + (setup + value - current) * alpha;
        }
    }
}

}  // namespace

// Poses a group four lanes at a time. Lanes whose choice is zero blend with `first` and the others
// with `second`; both are fixed at compile time so that the loop holds no blend switch. The group
// must not key a bone twice.
template <BoundAnimation::Kind kind, MixBlend first, MixBlend second, int entries>
void BoundAnimation::RunQuads(Group<entries>& group, float time, const char* choice, const TimelineMix (&mixes)[2]) {
    const F4 now = F4{} + time;
    const F4 alphas[2] = {F4{} + mixes[0].alpha, F4{} + mixes[1].alpha};
    Quad<entries>* const quads = group.quads.data();
    const std::size_t count = group.quads.size();
    for (std::size_t q = 0; q < count; ++q) {
        Quad<entries>& quad = quads[q];
        Bone* const* bones = quad.bone;
        // Both comparisons fail for a NaN time, so it takes the slow path.
        const I4 within = (now >= Load(quad.start)) & (now < Load(quad.end));
        // Single & reads all four flags without a branch per bone.
        const bool active = bones[0]->active & bones[1]->active & bones[2]->active & bones[3]->active;
        // The common frame skips this block: each lane is still inside its span, keyed, and on an
        // active bone.
        if (!AllSet(within & (Load(quad.inverse) >= 0)) || !active) [[unlikely]] {
            // Only the lanes that left their spans look for new ones; lanes past the group's end
            // repeat its last timeline, so they find the same span.
            bool found = active;
            if (active) {
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    if (within[lane] == 0) {
                        FindLane<kind>(group, q * 4 + lane, time);
                        // A search can end without a usable span, so the range is tested again
                        // before the quad is trusted to the vector path.
                        found = found && time >= quad.start[lane] && time < quad.end[lane];
                    }
                    found = found && quad.inverse[lane] >= 0;
                }
                // Runs before the easing below, which goes by quad.curves.
                NoteCurves(quad);
            }
            if (!found) {
                // Before the first key, NaN, a bone not active: lane by lane, only the group's own.
                const std::size_t end = std::min(group.lanes, q * 4 + 4);
                for (std::size_t index = q * 4; index < end; ++index) {
                    RunLane<kind>(group, index, time, choice, mixes);
                }
                continue;
            }
        }
        // Loaded here: a lane may have just found its span.
        F4 eased = Clamp01((now - Load(quad.start)) * Load(quad.inverse));
        // When the quad needs no curve, the clamped percent is already the eased one.
        if (quad.curves == Quad<entries>::Curves::Uniform) {
            // CurveTable::Eval where the count is 0: each lane's 64th, read four wide.
            const I4 bucket = __builtin_convertvector(eased * static_cast<float>(CurveTable::buckets), I4);
            // A percent of 0.3 is 19.2 buckets, so bucket 19 with its node at 0.296875; the
            // remaining 0.003125 is multiplied by that piece's slope. A percent of 1 gives bucket
            // 64, which has a piece of its own.
            const F4 node = __builtin_convertvector(bucket, F4) * (1.0f / CurveTable::buckets);
            const CurveTable* const* curve = quad.curve;
            const CurveTable::Piece p0 = curve[0]->pieces[bucket[0]], p1 = curve[1]->pieces[bucket[1]];
            const CurveTable::Piece p2 = curve[2]->pieces[bucket[2]], p3 = curve[3]->pieces[bucket[3]];
            const F4 y{p0.y, p1.y, p2.y, p3.y}, slope{p0.slope, p1.slope, p2.slope, p3.slope};
            eased = y + slope * (eased - node);
        } else if (quad.curves == Quad<entries>::Curves::Counted) {
            for (int lane = 0; lane < 4; ++lane) {
                eased[lane] = quad.curve[lane]->Eval(eased[lane]);
            }
        }
        const I4 chosen = Load(quad.chosen);
        // `chosen` holds full-bit masks that ApplyBones made from the choice list. Without a list
        // they may be left from an earlier call, so they are not consulted.
        const F4 alpha = choice != nullptr ? Select(chosen, alphas[1], alphas[0]) : alphas[0];
        for (int e = 0; e < entries; ++e) {
            float Bone::*const field = boneFields[static_cast<int>(kind)][e];
            // Gathers one field from four bones; the results are scattered back after the whole
            // quad is computed.
            const F4 current{bones[0]->*field, bones[1]->*field, bones[2]->*field, bones[3]->*field};
            const F4 value = Load(quad.value[e]) + Load(quad.delta[e]) * eased;
            const F4 setup = Load(quad.setup[e]);
            F4 posed = PoseLanes<kind, first>(current, setup, value, alpha);
            // With two blends both results are computed and the mask picks one per lane, so there
            // is no branch on the choice.
            if constexpr (first != second) {
                posed = Select(chosen, PoseLanes<kind, second>(current, setup, value, alpha), posed);
            }
            bones[0]->*field = posed[0];
            bones[1]->*field = posed[1];
            bones[2]->*field = posed[2];
            bones[3]->*field = posed[3];
        }
    }
}

// Turns the run-time blend modes into one of the compiled versions of RunQuads. Equal blends and
// the pair Setup with Replace have one; other pairs, and groups that key a bone twice, go lane by
// lane.
template <BoundAnimation::Kind kind, int entries>
void BoundAnimation::Run(Group<entries>& group, float time, const char* choice, const TimelineMix (&mixes)[2]) {
    if (group.quads.empty()) {
        return;
    }
    // Without a choice list the second mix is never used, so its blend must not rule out the fast
    // path.
    const MixBlend first = mixes[0].blend, second = choice != nullptr ? mixes[1].blend : first;
    auto same = [&]<MixBlend blend>() { RunQuads<kind, blend, blend>(group, time, choice, mixes); };
    if (!group.repeatsBone && first == second) {
        switch (first) {
            case MixBlend::Setup:
                return same.template operator()<MixBlend::Setup>();
            case MixBlend::First:
                return same.template operator()<MixBlend::First>();
            case MixBlend::Replace:
                return same.template operator()<MixBlend::Replace>();
            case MixBlend::Add:
                return same.template operator()<MixBlend::Add>();
        }
    }
    if (!group.repeatsBone && first == MixBlend::Setup && second == MixBlend::Replace) {
        // Mixing on the first track: what the entries mixed from key replaces, the rest starts
        // from the setup pose.
        return RunQuads<kind, MixBlend::Setup, MixBlend::Replace>(group, time, choice, mixes);
    }
    // Lanes one after another: a bone keyed twice sees its first timeline's result.
    for (std::size_t i = 0; i < group.lanes; ++i) {
        RunLane<kind>(group, i, time, choice, mixes);
    }
}

// Puts every lane back to the unsearched state, so the next run looks up keys and curves again.
void BoundAnimation::ForgetSpans() {
    auto forget = [](auto& group) {
        for (auto& quad : group.quads) {
            for (int lane = 0; lane < 4; ++lane) {
                // As Build leaves a lane: no span, and no table that an edit may have freed.
                quad.start[lane] = quad.end[lane] = 0;
                quad.inverse[lane] = -1;
                quad.curve[lane] = &CurveTable::Linear();
            }
            quad.curves = std::remove_reference_t<decltype(quad)>::Curves::None;
        }
    };
    forget(rotates);
    forget(translates);
    forget(scales);
    forget(shears);
}

// Poses the bone lanes for one time. `choice`, when given, has one byte per timeline of the
// animation, in timeline order, and a non-zero byte selects mixes[1].
void BoundAnimation::ApplyBones(float time, const char* choice, const TimelineMix (&mixes)[2]) {
    // Comes before any lane is read, as cached spans may hold old key values or point at a freed
    // table.
    if (const std::uint64_t now = CurveTimeline::BoundEdits(); now != edits) [[unlikely]] {
        ForgetSpans();
        edits = now;
    }
    // A mix gives the same choice for many frames: the lanes' masks are made again only when it
    // differs from the one they were made from.
    if (choice != nullptr && timelineCount > 0 &&
        (chosenFor.size() != timelineCount || std::memcmp(chosenFor.data(), choice, timelineCount) != 0)) {
        // Kept as a copy, so the comparison holds even if the caller reuses its buffer.
        chosenFor.assign(choice, choice + timelineCount);
        auto mark = [&](auto& group) {
            for (std::size_t i = 0; i < group.k.size(); ++i) {
                // -1 has all bits set, which makes it a valid mask for Select. Padding lanes take
                // the choice of the timeline they repeat.
                group.quads[i / 4].chosen[i % 4] = choice[group.k[i]] != 0 ? -1 : 0;
            }
        };
        mark(rotates);
        mark(translates);
        mark(scales);
        mark(shears);
    }
    // The four kinds write different fields of a bone, so their order among themselves does not
    // affect the pose.
    Run<Kind::Rotate>(rotates, time, choice, mixes);
    Run<Kind::Translate>(translates, time, choice, mixes);
    Run<Kind::Scale>(scales, time, choice, mixes);
    Run<Kind::Shear>(shears, time, choice, mixes);
}

}  // namespace Engine
