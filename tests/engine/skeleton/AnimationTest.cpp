#include "engine/skeleton/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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
    // Ten samples per curve, joined by straight lines: within one percent of the range.
    {"EaseInOut", R"([{"time": 0, "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.25f, 0, 0.75f, 1, t); }, 1.0f},
    // A steep start bends most between samples: two percent.
    {"Overshoot", R"([{"time": 0, "curve": 0.3, "c2": 1.6, "c3": 0.7, "c4": 1.1}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.3f, 1.6f, 0.7f, 1.1f, t); }, 2.0f},
    {"DefaultsOfMissingC", R"([{"time": 0, "curve": 0.5}, {"time": 1, "x": 100}])",
     [](float t) { return 100 * BezierAt(0.5f, 0, 1, 1, t); }, 1.0f},
    {"HoldsAfterLastKey", R"([{"time": 0, "x": 40}, {"time": 0.5, "x": 40}])", [](float) { return 40.0f; }, 1e-3f},
    // Two keys at one time jump there: the span between them is never divided by.
    {"JumpsAtARepeatedTime", R"([{"time": 0}, {"time": 0.5, "x": 50}, {"time": 0.5, "x": 80}, {"time": 1, "x": 100}])",
     [](float t) { return t < 0.5f ? 100 * t : 80 + 40 * (t - 0.5f); }, 1e-3f},
};
INSTANTIATE_TEST_SUITE_P(Curves, TimelineCurves, ::testing::ValuesIn(curveCases),
                         [](const auto& row) { return std::string(row.param.name); });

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

}  // namespace
