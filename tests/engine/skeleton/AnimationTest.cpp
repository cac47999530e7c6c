#include "engine/skeleton/Animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

// The y of the cubic Bezier (0,0) (cx1,cy1) (cx2,cy2) (1,1) where its x is `x`, by bisection.
float BezierAt(float cx1, float cy1, float cx2, float cy2, float x) {
    auto point = [](float p1, float p2, float t) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    float low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const float middle = (low + high) / 2;
        (point(cx1, cx2, middle) < x ? low : high) = middle;
    }
    return point(cy1, cy2, (low + high) / 2);
}

std::shared_ptr<SkeletonData> OneBone(const std::string& timelines, const std::string& bone = R"({"name": "root"})") {
    return SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.99"}, "bones": [)" + bone +
                                   R"(], "events": {"e": {}}, "animations": {"a": )" + timelines + "}}",
                               "timeline");
}

struct CurveCase {
    const char* name;
    const char* keys;  // translate keys of the root, x from 0 to 100 between times 0 and 1
    std::function<float(float)> expected;  // x at a time
    float tolerance;
};

class TimelineCurves : public PlomTest::ProcessTest, public ::testing::WithParamInterface<CurveCase> {};

// Sampled curves stay within the stated tolerance of the closed forms at every time.
TEST_P(TimelineCurves, MatchClosedForms) {
    const CurveCase& c = GetParam();
    auto data = OneBone(std::string(R"({"bones": {"root": {"translate": )") + c.keys + "}}}");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation* animation = data->FindAnimation("a");
    for (float t = 0; t <= 1.0001f; t += 0.05f) {
        animation->Apply(skeleton, -1, t, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
        EXPECT_NEAR(skeleton.bones[0]->x, c.expected(t), c.tolerance) << "at " << t;
    }
}

const CurveCase curveCases[] = {
    {"Linear", R"([{"time": 0}, {"time": 1, "x": 100}])", [](float t) { return 100 * t; }, 1e-3f},
    {"Stepped", R"([{"time": 0, "curve": "stepped"}, {"time": 1, "x": 100}])",
     [](float t) { return t < 0.9999f ? 0.0f : 100.0f; }, 1e-3f},
    // The exact curve at every 64th, joined by straight lines: within a tenth of a percent.
    {"EaseInOut", R"([{"time": 0, "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.25f, 0, 0.75f, 1, t); }, 0.1f},
    {"Overshoot", R"([{"time": 0, "curve": 0.3, "c2": 1.6, "c3": 0.7, "c4": 1.1}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.3f, 1.6f, 0.7f, 1.1f, t); }, 0.1f},
    {"DefaultsOfMissingC", R"([{"time": 0, "curve": 0.5}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.5f, 0, 1, 1, t); }, 0.1f},
    {"HoldsAfterLastKey", R"([{"time": 0, "x": 40}, {"time": 0.5, "x": 40}])", [](float) { return 40.0f; }, 1e-3f},
    // Two keys at one time jump there: the span between them is never divided by.
    {"JumpsAtARepeatedTime", R"([{"time": 0}, {"time": 0.5, "x": 50}, {"time": 0.5, "x": 80}, {"time": 1, "x": 100}])",
     [](float t) { return t < 0.5f ? 100 * t : 80 + 40 * (t - 0.5f); }, 1e-3f},
};
INSTANTIATE_TEST_SUITE_P(Curves, TimelineCurves, ::testing::ValuesIn(curveCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct BezierCase {
    const char* name;
    float cx1, cy1, cx2, cy2;
};

class CurveAccuracy : public ::testing::TestWithParam<BezierCase> {};

// The largest distance from the exact curve of ten straight pieces through the points at every
// tenth of the parameter: what a curve's table must never be further than.
float TenPieceError(const BezierCase& c, const std::vector<float>& xs, const std::vector<float>& exact) {
    float px[11] = {0}, py[11] = {0};
    for (int i = 1; i < 10; ++i) {
        const float t = static_cast<float>(i) / 10, u = 1 - t;
        px[i] = 3 * u * u * t * c.cx1 + 3 * u * t * t * c.cx2 + t * t * t;
        py[i] = 3 * u * u * t * c.cy1 + 3 * u * t * t * c.cy2 + t * t * t;
    }
    px[10] = py[10] = 1;
    float worst = 0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
        int i = 0;
        while (i < 9 && px[i + 1] < xs[j]) {
            ++i;
        }
        const float along = px[i + 1] > px[i] ? (xs[j] - px[i]) / (px[i + 1] - px[i]) : 1;
        worst = std::max(worst, std::fabs(py[i] + (py[i + 1] - py[i]) * along - exact[j]));
    }
    return worst;
}

// Everywhere in 0..1, a Bezier key's eased percent is at least as close to the exact curve as
// ten straight pieces were, steep, flat and vertical ends included.
TEST_P(CurveAccuracy, NoFurtherFromTheCurveThanTenPieces) {
    const BezierCase& c = GetParam();
    CurveTimeline timeline(2);
    timeline.SetCurve(0, c.cx1, c.cy1, c.cx2, c.cy2);
    std::vector<float> xs, exact;
    for (int j = 0; j <= 4000; ++j) {
        xs.push_back(static_cast<float>(j) / 4000);
        exact.push_back(BezierAt(c.cx1, c.cy1, c.cx2, c.cy2, xs.back()));
    }
    float worst = 0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
        worst = std::max(worst, std::fabs(timeline.GetCurvePercent(0, xs[j]) - exact[j]));
    }
    EXPECT_LE(worst, std::max(TenPieceError(c, xs, exact), 2e-6f));
    EXPECT_EQ(timeline.GetCurvePercent(0, 0), 0);
    EXPECT_EQ(timeline.GetCurvePercent(0, 1), 1);
}

const BezierCase bezierCases[] = {
    {"EaseInOut", 0.25f, 0, 0.75f, 1},
    {"Overshoot", 0.3f, 1.6f, 0.7f, 1.1f},
    {"NearlyLinear", 0.34f, 0.33f, 0.66f, 0.67f},
    {"Flat", 0.5f, 0.5f, 0.5f, 0.5f},
    {"SteepStart", 0.05f, 1, 0.6f, 1},
    {"BothXAtZero", 0, 1, 0, 1},
    {"BothXAtOne", 1, 0, 1, 1},
    {"XAtZeroAndOne", 0, 1, 1, 0},
    {"HoldInTheMiddle", 1, 0, 0, 1},
    {"NearlyHoldInTheMiddle", 0.97f, 0.2f, 0.005f, 0.9f},
    {"FarOvershoots", 0, 3, 1, -2},
    {"TallBump", 0, 5, 0, 5},
};
INSTANTIATE_TEST_SUITE_P(Beziers, CurveAccuracy, ::testing::ValuesIn(bezierCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Linear keys stay exactly linear and stepped keys hold, at any percent; one no clock gives
// (NaN) still reads inside the table.
TEST(CurveShapes, LinearIsExactSteppedHolds) {
    CurveTimeline timeline(4);
    timeline.SetStepped(1);
    timeline.SetCurve(2, 0, 1, 0, 1);
    for (float percent : {0.0f, 1e-30f, 0.015625f, 0.3f, 1.0f / 3, 0.9999999f, 1.0f, 2.0f, -1.0f}) {
        EXPECT_EQ(timeline.GetCurvePercent(0, percent), std::clamp(percent, 0.0f, 1.0f)) << percent;
        EXPECT_EQ(timeline.GetCurvePercent(1, percent), 0) << percent;
    }
    EXPECT_EQ(timeline.GetCurvePercent(0, std::nanf("")), 0);
    EXPECT_EQ(timeline.GetCurvePercent(2, std::nanf("")), 0);
}

class AnimationTest : public PlomTest::ProcessTest {};

// Times no clock should produce still read inside the keys: infinities hold the ends, NaN gives
// the setup value or NaN, never a read past a curve's table.
TEST_F(AnimationTest, NonFiniteTimesStayInsideTheKeys) {
    auto data = OneBone(R"({"bones": {"root": {
        "translate": [{"time": 0, "x": 10, "curve": 0.25, "c3": 0.75}, {"time": 1, "x": 50}],
        "rotate": [{"time": 0, "curve": 0.9, "c2": 0.1}, {"time": 1, "angle": 40}]}}})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation* animation = data->FindAnimation("a");
    animation->Apply(skeleton, -1, std::numeric_limits<float>::infinity(), false, nullptr, 1, MixBlend::Setup,
                     MixDirection::In);
    EXPECT_FLOAT_EQ(skeleton.bones[0]->x, 50);
    EXPECT_FLOAT_EQ(skeleton.bones[0]->rotation, 40);
    animation->Apply(skeleton, -1, -std::numeric_limits<float>::infinity(), false, nullptr, 1,
                     MixBlend::Setup, MixDirection::In);
    EXPECT_FLOAT_EQ(skeleton.bones[0]->x, 0);
    EXPECT_FLOAT_EQ(skeleton.bones[0]->rotation, 0);
    animation->Apply(skeleton, -1, std::nanf(""), false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    const float x = skeleton.bones[0]->x;
    EXPECT_TRUE(std::isnan(x) || (x >= 0 && x <= 50)) << x;
}

// Rotation keys turn the shorter way round; scale keys multiply the setup scale; alpha mixes
// from the setup pose.
TEST_F(AnimationTest, RotateScaleAndAlphaFollowTheirRules) {
    auto data = OneBone(R"({"bones": {"root": {
        "rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}],
        "scale": [{"time": 0}, {"time": 1, "x": 2, "y": 3}]}}})",
                        R"({"name": "root", "scaleX": 2, "rotation": 10})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation* animation = data->FindAnimation("a");
    animation->Apply(skeleton, -1, 0.5f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    EXPECT_NEAR(std::fabs(std::remainder(skeleton.bones[0]->rotation - 10, 360.0f)), 180.0f, 1e-3);
    EXPECT_NEAR(skeleton.bones[0]->scaleX, 2 * 1.5f, 1e-4);
    EXPECT_NEAR(skeleton.bones[0]->scaleY, 2.0f, 1e-4);
    animation->Apply(skeleton, -1, 1, false, nullptr, 0.25f, MixBlend::Setup, MixDirection::In);
    EXPECT_NEAR(skeleton.bones[0]->scaleX, 2 + (4 - 2) * 0.25f, 1e-4);
    // The last key holds its own value (-170), mixed from the setup rotation.
    EXPECT_NEAR(skeleton.bones[0]->rotation, 10 - 170 * 0.25f, 1e-3);
}

// Events fire once as their time passes, also across the end of a loop.
TEST_F(AnimationTest, EventsFireOnceAcrossLoops) {
    auto data = OneBone(R"({"bones": {"root": {"rotate": [{"time": 0}, {"time": 1}]}},
        "events": [{"time": 0, "name": "e", "int": 1}, {"time": 0.5, "name": "e", "int": 2}]})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation* animation = data->FindAnimation("a");
    std::vector<Event> fired;
    animation->Apply(skeleton, -1, 0.25f, true, &fired, 1, MixBlend::Setup, MixDirection::In);
    animation->Apply(skeleton, 0.25f, 0.75f, true, &fired, 1, MixBlend::Setup, MixDirection::In);
    animation->Apply(skeleton, 0.75f, 1.25f, true, &fired, 1, MixBlend::Setup, MixDirection::In);
    std::vector<int> values;
    for (const Event& event : fired) {
        values.push_back(event.intValue);
    }
    EXPECT_EQ(values, (std::vector<int>{1, 2, 1}));
}

// Bound animations: a skeleton keeps each animation resolved against its bones with the key span
// of the last frame. Whatever was bound before, a pose must equal that of a fresh skeleton.
std::shared_ptr<SkeletonData> Data(const std::string& body) {
    return SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.99"}, )" + body + "}", "bind");
}

const char* const threeBones = R"("bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5},
    {"name": "hand", "parent": "arm", "x": 4}], "slots": [{"name": "s0", "bone": "root"}, {"name": "s1", "bone": "hand"}])";

const char* const fourKeys = R"("animations": {"a": {"bones": {
    "root": {"rotate": [{"time": 0}, {"time": 0.25, "angle": 40}, {"time": 0.5, "angle": -30, "curve": 0.2, "c3": 0.7},
                        {"time": 1, "angle": 10}]},
    "hand": {"translate": [{"time": 0}, {"time": 0.3, "x": 3, "y": -2}, {"time": 0.6, "x": -1}, {"time": 1, "y": 6}],
             "scale": [{"time": 0.2}, {"time": 0.8, "x": 2, "y": 0.5}]}},
    "slots": {"s1": {"color": [{"time": 0, "color": "ff0000ff"}, {"time": 1, "color": "0000ffff"}]}}}})";

void ExpectSamePose(const Skeleton& posed, const Skeleton& fresh) {
    ASSERT_EQ(posed.bones.size(), fresh.bones.size());
    for (std::size_t i = 0; i < posed.bones.size(); ++i) {
        const Bone &a = *posed.bones[i], &b = *fresh.bones[i];
        EXPECT_EQ(a.rotation, b.rotation) << a.data.name;
        EXPECT_EQ(a.x, b.x) << a.data.name;
        EXPECT_EQ(a.y, b.y) << a.data.name;
        EXPECT_EQ(a.scaleX, b.scaleX) << a.data.name;
        EXPECT_EQ(a.scaleY, b.scaleY) << a.data.name;
    }
    for (std::size_t i = 0; i < posed.slots.size() && i < fresh.slots.size(); ++i) {
        EXPECT_EQ(posed.slots[i]->color, fresh.slots[i]->color) << posed.slots[i]->data.name;
    }
}

// Poses `skeleton` at `time` and checks it against a skeleton of its data never posed before,
// posed timeline by timeline (no binding, no kept key span).
void ApplyAndCompare(Skeleton& skeleton, const Animation& animation, float time) {
    animation.Apply(skeleton, -1, time, true, nullptr, 1, MixBlend::Setup, MixDirection::In);
    Skeleton fresh(skeleton.data);
    const float wrapped = std::fmod(time, animation.duration);
    for (const auto& timeline : animation.timelines) {
        timeline->Apply(fresh, -1, wrapped, nullptr, 1, MixBlend::Setup, MixDirection::In);
    }
    SCOPED_TRACE(time);
    ExpectSamePose(skeleton, fresh);
}

struct BindCase {
    const char* name;
    std::function<void()> run;
};

class BoundAnimations : public PlomTest::ProcessTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BoundAnimations, PoseAsAFreshSkeletonWould) { GetParam().run(); }

const BindCase bindCases[] = {
    {"time_jumps_back_wraps_and_repeats",
     [] {
         auto data = Data(std::string(threeBones) + ", " + fourKeys);
         ASSERT_NE(data, nullptr);
         Skeleton skeleton(data);
         for (float time : {0.9f, 0.1f, 0.4f, 0.45f, 0.7f, 0.7f, 1.3f, 0.0f, 0.25f, 0.999f, 5.55f}) {
             ApplyAndCompare(skeleton, *data->FindAnimation("a"), time);
         }
     }},
    {"two_skeletons_of_one_data_take_turns",
     [] {
         auto data = Data(std::string(threeBones) + ", " + fourKeys);
         ASSERT_NE(data, nullptr);
         Skeleton first(data), second(data);
         const Animation& animation = *data->FindAnimation("a");
         for (float time : {0.1f, 0.35f, 0.6f, 0.95f}) {
             ApplyAndCompare(first, animation, time);
             ApplyAndCompare(second, animation, 1 - time);
         }
         // Each moved its own bones.
         EXPECT_NE(first.bones[0]->rotation, second.bones[0]->rotation);
     }},
    {"skeleton_of_other_data_with_the_same_bones",
     [] {
         auto keyed = Data(std::string(threeBones) + ", " + fourKeys);
         auto other = Data(threeBones);
         ASSERT_NE(keyed, nullptr);
         ASSERT_NE(other, nullptr);
         Skeleton own(keyed), foreign(other);
         const Animation& animation = *keyed->FindAnimation("a");
         for (float time : {0.3f, 0.8f}) {
             animation.Apply(own, -1, time, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
             animation.Apply(foreign, -1, time, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
             ExpectSamePose(foreign, own);
         }
     }},
    {"skeleton_of_other_data_lacks_the_targets",
     [] {
         auto keyed = Data(std::string(threeBones) + ", " + fourKeys + R"(, "ik": [{"name": "k", "bones": ["arm", "hand"],
             "target": "root"}])");
         auto small = Data(R"("bones": [{"name": "only", "rotation": 7}])");
         ASSERT_NE(keyed, nullptr);
         ASSERT_NE(small, nullptr);
         // The hand, the second slot and the constraint are not there: only the first bone moves.
         Skeleton skeleton(small);
         const Animation& animation = *keyed->FindAnimation("a");
         animation.Apply(skeleton, -1, 0.25f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
         EXPECT_FLOAT_EQ(skeleton.bones[0]->rotation, 47);
         EXPECT_EQ(skeleton.bones[0]->x, 0);
     }},
    {"animation_freed_and_another_made",
     [] {
         auto data = Data(threeBones);
         ASSERT_NE(data, nullptr);
         Skeleton skeleton(data);
         // One made after the other is freed may take its address: it must not inherit its binding.
         for (int round = 1; round <= 4; ++round) {
             auto made = Data(std::string(threeBones) + R"(, "animations": {"a": {"bones": {")" +
                              (round % 2 ? "arm" : "root") + R"(": {"rotate": [{"time": 0, "angle": )" +
                              std::to_string(round * 10) + "}]}}}}");
             ASSERT_NE(made, nullptr);
             skeleton.SetBonesToSetupPose();
             made->FindAnimation("a")->Apply(skeleton, -1, 0.5f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
             EXPECT_FLOAT_EQ(skeleton.bones[round % 2 ? 1 : 0]->rotation, round * 10.0f) << round;
             EXPECT_FLOAT_EQ(skeleton.bones[round % 2 ? 0 : 1]->rotation, 0) << round;
         }
     }},
    {"skin_changed_between_frames",
     [] {
         auto data = Data(std::string(threeBones) + R"(, "skins": [
             {"name": "default", "attachments": {"s1": {"p": {"type": "point", "x": 1}}}},
             {"name": "red", "attachments": {"s1": {"p": {"type": "point", "x": 2}}}},
             {"name": "blue", "attachments": {"s1": {"p": {"type": "point", "x": 3}}}}],
             "animations": {"a": {"slots": {"s1": {"attachment": [{"time": 0, "name": "p"}]}},
                                  "bones": {"hand": {"rotate": [{"time": 0, "angle": 15}]}}}})");
         ASSERT_NE(data, nullptr);
         Skeleton skeleton(data);
         const Animation& animation = *data->FindAnimation("a");
         for (const char* skin : {"red", "blue", ""}) {
             if (*skin != 0) {
                 ASSERT_TRUE(skeleton.SetSkin(skin));
             } else {
                 skeleton.SetSkin(nullptr);
             }
             animation.Apply(skeleton, -1, 0.5f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
             const auto* shown = dynamic_cast<const PointAttachment*>(skeleton.slots[1]->attachment());
             ASSERT_NE(shown, nullptr) << skin;
             EXPECT_EQ(shown, skeleton.GetAttachment(1, "p")) << skin;
             EXPECT_FLOAT_EQ(skeleton.bones[2]->rotation, 15) << skin;
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Bind, BoundAnimations, ::testing::ValuesIn(bindCases),
                         [](const ::testing::TestParamInfo<BindCase>& each) { return std::string(each.param.name); });

// Bound animations sample four timelines at a time and take the general way only for lanes that
// need it; whatever the lanes meet, the pose must be the one each timeline gives applied alone.
// Six bones: the second quad of each kind has two lanes that repeat the last timeline.
const char* const sixBones = R"("bones": [{"name": "b0"}, {"name": "b1", "parent": "b0", "x": 2, "rotation": 30},
    {"name": "b2", "parent": "b1", "scaleX": 2, "shearY": 5}, {"name": "b3", "parent": "b0", "y": -3},
    {"name": "b4", "parent": "b3", "rotation": -170}, {"name": "b5", "parent": "b4", "scaleY": 0.5}])";

std::string EveryBone(const std::string& timelines) {
    std::string bones;
    for (int i = 0; i < 6; ++i) {
        bones += std::string(i ? ", " : "") + "\"b" + std::to_string(i) + "\": {" + timelines + "}";
    }
    return std::string(sixBones) + R"(, "animations": {"a": {"bones": {)" + bones + "}}}";
}

const char* const allKinds = R"("rotate": [{"time": 0, "angle": 170, "curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": -170, "curve": 0, "c2": 1, "c4": 1}, {"time": 1, "angle": 720}],
    "translate": [{"time": 0, "x": -1, "curve": "stepped"}, {"time": 0.4, "x": 3, "y": 2}, {"time": 1, "y": -4}],
    "scale": [{"time": 0, "x": 1, "y": 1, "curve": 0.1, "c2": 0.9, "c3": 0.2, "c4": 1}, {"time": 1, "x": 2, "y": 0.5}],
    "shear": [{"time": 0.2, "x": 10}, {"time": 0.8, "y": -20}])";

struct LaneCase {
    const char* name;
    std::string json;
    std::vector<float> times;
    TimelineMix mixes[2];
    // Per timeline index: whether it takes the second mix (empty: no choice).
    std::function<bool(std::size_t)> choose;
    // Run on both skeletons before each apply (frame i).
    std::function<void(Skeleton&, int)> between;
    // Run on the data once, after reading.
    std::function<void(SkeletonData&)> edit;
};

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

class BoundLanes : public PlomTest::ProcessTest, public ::testing::WithParamInterface<LaneCase> {};

TEST_P(BoundLanes, PoseAsEachTimelineAlone) {
    const LaneCase& c = GetParam();
    auto data = Data(c.json);
    ASSERT_NE(data, nullptr);
    if (c.edit) {
        c.edit(*data);
    }
    const Animation& animation = *data->FindAnimation("a");
    Skeleton bound(data), alone(data);
    std::vector<char> choice(animation.timelines.size());
    for (std::size_t k = 0; k < choice.size() && c.choose; ++k) {
        choice[k] = c.choose(k) ? 1 : 0;
    }
    for (std::size_t frame = 0; frame < c.times.size(); ++frame) {
        const float time = c.times[frame];
        if (c.between) {
            c.between(bound, static_cast<int>(frame));
            c.between(alone, static_cast<int>(frame));
        }
        bound.Bind(animation).ApplyBones(time, c.choose ? choice.data() : nullptr, c.mixes);
        for (std::size_t k = 0; k < animation.timelines.size(); ++k) {
            const TimelineMix mix = c.mixes[c.choose && choice[k] != 0 ? 1 : 0];
            animation.timelines[k]->Apply(alone, -1, time, nullptr, mix.alpha, mix.blend, MixDirection::In);
        }
        for (std::size_t i = 0; i < bound.bones.size(); ++i) {
            const Bone &a = *bound.bones[i], &b = *alone.bones[i];
            SCOPED_TRACE(testing::Message() << "frame " << frame << " time " << time << " bone " << i);
            EXPECT_PRED2(SameFloat, a.rotation, b.rotation);
            EXPECT_PRED2(SameFloat, a.x, b.x);
            EXPECT_PRED2(SameFloat, a.y, b.y);
            EXPECT_PRED2(SameFloat, a.scaleX, b.scaleX);
            EXPECT_PRED2(SameFloat, a.scaleY, b.scaleY);
            EXPECT_PRED2(SameFloat, a.shearX, b.shearX);
            EXPECT_PRED2(SameFloat, a.shearY, b.shearY);
        }
    }
}

const std::vector<float> sweep = {0, 0.1f, 0.25f, 0.4f, 0.45f, 0.5f, 0.6f, 0.99f, 1, 1.5f, 0.3f, 0.7f, 0.05f};
constexpr TimelineMix setupFull{1, MixBlend::Setup}, firstFull{1, MixBlend::First}, replaceHalf{0.5f, MixBlend::Replace};

const LaneCase laneCases[] = {
    {"setup_blend_time_moves_and_jumps", EveryBone(allKinds), sweep, {setupFull, setupFull}, {}, {}, {}},
    {"first_blend_from_a_moved_pose", EveryBone(allKinds), sweep, {firstFull, firstFull}, {},
     [](Skeleton& skeleton, int frame) { skeleton.bones[1]->rotation = 400.0f * static_cast<float>(frame % 3) - 390; }, {}},
    {"add_and_replace_at_part_alpha", EveryBone(allKinds), sweep, {{0.3f, MixBlend::Add}, {0.3f, MixBlend::Add}}, {}, {}, {}},
    {"replace_half", EveryBone(allKinds), sweep, {replaceHalf, replaceHalf}, {}, {}, {}},
    {"mixing_choice_setup_or_replace", EveryBone(allKinds), sweep, {{0.4f, MixBlend::Setup}, {0.4f, MixBlend::Replace}},
     [](std::size_t k) { return k % 3 != 1; }, {}, {}},
    {"mixing_choice_two_alphas", EveryBone(allKinds), sweep, {{0.25f, MixBlend::Setup}, {0.75f, MixBlend::Setup}},
     [](std::size_t k) { return k % 2 == 0; }, {}, {}},
    {"choice_of_blends_the_lanes_do_not_take", EveryBone(allKinds), sweep, {{0.6f, MixBlend::Add}, {0.6f, MixBlend::First}},
     [](std::size_t k) { return k % 2 == 0; }, {}, {}},
    {"nan_huge_and_infinite_times", EveryBone(allKinds),
     {0.3f, std::nanf(""), 0.5f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), 0.2f, std::nanf(""), 0.2f},
     {replaceHalf, replaceHalf}, {}, {}, {}},
    {"huge_current_rotations", EveryBone(allKinds), sweep, {firstFull, firstFull}, {},
     [](Skeleton& skeleton, int frame) {
         skeleton.bones[static_cast<std::size_t>(frame % 6)]->rotation = frame % 2 ? 5e6f : -std::numeric_limits<float>::infinity();
     },
     {}},
    {"before_the_first_key", EveryBone(R"("rotate": [{"time": 0.5, "angle": 40}, {"time": 1, "angle": 80}],
         "translate": [{"time": 0.3, "x": 5}])"),
     {0, 0.2f, 0.35f, 0.6f, 0.1f, 0.9f}, {firstFull, firstFull}, {},
     [](Skeleton& skeleton, int) { skeleton.bones[2]->x += 1; }, {}},
    {"repeated_key_times", EveryBone(R"("rotate": [{"time": 0}, {"time": 0.5, "angle": 50}, {"time": 0.5, "angle": 80}, {"time": 1, "angle": 90}])"),
     {0.2f, 0.5f, 0.5f, 0.7f, 0.49999f, 0.5f}, {setupFull, setupFull}, {}, {}, {}},
    {"keys_out_of_order", EveryBone(R"("rotate": [{"time": 0}, {"time": 0.5, "angle": 50}, {"time": 1, "angle": 90}],
         "translate": [{"time": 0}, {"time": 0.5, "x": 3}, {"time": 1, "y": 9}])"),
     sweep, {replaceHalf, replaceHalf}, {}, {},
     [](SkeletonData& data) {
         // Key 1 moved after key 2: the keys go back, which only a caller, never a file, can make.
         for (auto& timeline : data.animations[0]->timelines) {
             auto& value = dynamic_cast<ValueTimeline&>(*timeline);
             const float values[2] = {7, 7};
             value.SetFrame(1, 1.5f, values);
         }
     }},
    {"bones_leave_and_come_back", EveryBone(allKinds), sweep, {replaceHalf, replaceHalf}, {},
     [](Skeleton& skeleton, int frame) {
         skeleton.bones[2]->active = frame % 4 < 2;
         skeleton.bones[5]->active = frame % 3 != 0;
     },
     {}},
    {"keys_and_curves_set_again_between_frames", EveryBone(allKinds), sweep, {replaceHalf, replaceHalf}, {},
     [](Skeleton& skeleton, int frame) {
         // Edited while bound, inside the span the last frame read: the next frame sees the edit.
         if (frame != 4) {
             return;
         }
         auto& data = const_cast<SkeletonData&>(*skeleton.data);
         for (auto& timeline : data.animations[0]->timelines) {
             auto& value = dynamic_cast<ValueTimeline&>(*timeline);
             const float values[2] = {33, -2};
             value.SetFrame(0, 0, values);
             value.SetCurve(0, 0.3f, 0.9f, 0.6f, 0.1f);
         }
     },
     {}},
    {"a_bone_keyed_twice", std::string(sixBones) + R"(, "animations": {"a": {"bones": {"b1": {"rotate": [{"time": 0, "angle": 10}, {"time": 1, "angle": 50}]}}}})",
     sweep, {replaceHalf, replaceHalf}, {}, {},
     [](SkeletonData& data) {
         // A second rotate timeline of the same bone after the first.
         auto twice = std::make_unique<BoneTimeline>(TimelineType::Rotate, 1, 2, 1);
         const float from[1] = {-30}, to[1] = {60};
         twice->SetFrame(0, 0, from);
         twice->SetFrame(1, 1, to);
         auto& timelines = const_cast<std::vector<std::unique_ptr<Timeline>>&>(data.animations[0]->timelines);
         timelines.push_back(std::move(twice));
     }},
};

INSTANTIATE_TEST_SUITE_P(Lanes, BoundLanes, ::testing::ValuesIn(laneCases),
                         [](const ::testing::TestParamInfo<LaneCase>& each) { return std::string(each.param.name); });

// A key's curve set again while a skeleton's lane holds its old table: the old table is never read
// again (freed), the next apply reads the new curve though the time stays in the span.
TEST_F(AnimationTest, CurveSetAgainWhileBoundIsNeverReadFreed) {
    auto data = OneBone(R"({"bones": {"root": {"rotate": [{"time": 0, "curve": 0.11, "c2": 0.93, "c3": 0.37, "c4": 0.71},
        {"time": 1, "angle": 90}]}}})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation* animation = data->FindAnimation("a");
    animation->Apply(skeleton, -1, 0.25f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    auto& timeline = dynamic_cast<ValueTimeline&>(*data->animations[0]->timelines[0]);
    timeline.SetCurve(0, 0.17f, 0.29f, 0.83f, 0.61f);
    timeline.SetLinear(0);
    animation->Apply(skeleton, -1, 0.5f, false, nullptr, 1, MixBlend::Setup, MixDirection::In);
    EXPECT_FLOAT_EQ(skeleton.bones[0]->rotation, 45);
}

// Skeletons of one data share its timelines and curve tables and each thread's group scratch: posed
// on two threads at once, each gets what posing alone gives.
TEST_F(AnimationTest, SkeletonsOfOneDataPosedOnTwoThreadsAsAlone) {
    auto data = Data(EveryBone(allKinds));
    ASSERT_NE(data, nullptr);
    const Animation& animation = *data->FindAnimation("a");
    auto pose = [&](std::vector<float>& out) {
        Skeleton skeleton(data);
        for (int frame = 0; frame < 200; ++frame) {
            const float time = static_cast<float>(frame % 37) * 0.03f;
            animation.Apply(skeleton, -1, time, true, nullptr, frame % 2 ? 0.5f : 1.0f,
                            frame % 3 ? MixBlend::Replace : MixBlend::Setup, MixDirection::In);
            skeleton.UpdateWorldTransform();
            for (const auto& bone : skeleton.bones) {
                out.insert(out.end(), {bone->a, bone->b, bone->c, bone->d, bone->worldX, bone->worldY});
            }
        }
    };
    std::vector<float> alone, first, second;
    pose(alone);
    {
        std::thread one([&] { pose(first); });
        std::thread two([&] { pose(second); });
        one.join();
        two.join();
    }
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

// A binding keeps the lanes' masks of the last choice: a choice changed in place (same array,
// other bytes) must be seen at the next apply.
TEST_F(AnimationTest, ChoiceChangedInPlaceIsSeen) {
    auto data = Data(EveryBone(allKinds));
    ASSERT_NE(data, nullptr);
    const Animation& animation = *data->FindAnimation("a");
    Skeleton skeleton(data);
    std::vector<char> choice(animation.timelines.size(), 0);
    const TimelineMix mixes[2] = {{1, MixBlend::Setup}, {0, MixBlend::Setup}};
    skeleton.Bind(animation).ApplyBones(0.25f, choice.data(), mixes);
    const float keyed = skeleton.bones[3]->rotation;
    std::fill(choice.begin(), choice.end(), 1);
    skeleton.Bind(animation).ApplyBones(0.25f, choice.data(), mixes);
    EXPECT_NE(keyed, skeleton.bones[3]->rotation);
    EXPECT_EQ(skeleton.bones[3]->rotation, skeleton.bones[3]->data.rotation);
}

}  // namespace
