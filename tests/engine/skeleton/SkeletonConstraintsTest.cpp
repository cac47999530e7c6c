#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

constexpr float radDeg = 180 / 3.14159265f;

std::shared_ptr<SkeletonData> Read(const std::string& body) {
    return SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.99"}, )" + body + "}", "constraints");
}

// A path point: its in handle, the point and its out handle.
struct PathPoint {
    float inX, inY, x, y, outX, outY;
};

std::string PathJson(const std::vector<PathPoint>& points, bool closed, bool constantSpeed, const std::string& lengths) {
    std::ostringstream text;
    text << R"({"type": "path", "closed": )" << (closed ? "true" : "false") << R"(, "constantSpeed": )"
         << (constantSpeed ? "true" : "false") << R"(, "lengths": )" << lengths << R"(, "vertexCount": )"
         << points.size() * 3 << R"(, "vertices": [)";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PathPoint& p = points[i];
        text << (i == 0 ? "" : ", ") << p.inX << ", " << p.inY << ", " << p.x << ", " << p.y << ", " << p.outX << ", "
             << p.outY;
    }
    text << "]}";
    return text.str();
}

// Three bones of length 20 at (0, 10) turned 90 degrees, a child "tip" at the end of the last,
// and the path's slot on "rail", a bone listed last and raised by `railY`: the path constraint
// must pose the rail before the bones it moves.
std::shared_ptr<SkeletonData> PathSkeleton(const std::string& attachment, const std::string& fields, float length = 20,
                                           float railY = 30) {
    const std::string bone = R"(", "parent": "root", "y": 10, "rotation": 90, "length": )" + std::to_string(length) + "}";
    return Read(R"("bones": [{"name": "root"}, {"name": "b0)" + bone + R"(, {"name": "b1)" + bone + R"(,
                   {"name": "b2)" + bone + R"(, {"name": "tip", "parent": "b2", "x": 20},
                   {"name": "rail", "parent": "root", "y": )" + std::to_string(railY) + R"(}],
                "slots": [{"name": "rail", "bone": "rail", "attachment": "track"}],
                "skins": [{"name": "default", "attachments": {"rail": {"track": )" + attachment + R"(}}}],
                "path": [{"name": "follow", "bones": ["b0", "b1", "b2"], "target": "rail", )" + fields + "}]");
}

// A straight path from (0, 0) to (100, 0), handles a third of the way along: even in its parameter.
std::string Line(bool constantSpeed = true) {
    return PathJson({{-10, 0, 0, 0, 100 / 3.0f, 0}, {200 / 3.0f, 0, 100, 0, 110, 0}}, false, constantSpeed, "[100]");
}

class SkeletonConstraintsTest : public PlomTest::ProcessTest {};

struct LineCase {
    const char* name;
    const char* fields;
    // World places of the three bones (the rail lifts the path to y = 30).
    float x[3];
    float y[3];
    float angle;  // world rotation of every bone, degrees
};

class PathOnALine : public SkeletonConstraintsTest, public ::testing::WithParamInterface<LineCase> {};

// Bones are placed and turned along a straight path as position, spacing and the mixes say.
TEST_P(PathOnALine, PlacesBonesAlongIt) {
    const LineCase& c = GetParam();
    auto data = PathSkeleton(Line(), c.fields);
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    for (int i = 0; i < 3; ++i) {
        const Bone& bone = *skeleton.bones[static_cast<std::size_t>(i + 1)];
        EXPECT_NEAR(bone.worldX, c.x[i], 1e-3) << "bone " << i;
        EXPECT_NEAR(bone.worldY, c.y[i], 1e-3) << "bone " << i;
        EXPECT_NEAR(bone.WorldRotationX(), c.angle, 1e-3) << "bone " << i;
    }
    // A child of a moved bone follows it.
    const Bone& last = *skeleton.bones[3];
    const Vector2 tip = last.LocalToWorld({20, 0});
    EXPECT_NEAR(skeleton.FindBone("tip")->worldX, tip.x, 1e-3);
    EXPECT_NEAR(skeleton.FindBone("tip")->worldY, tip.y, 1e-3);
}

const LineCase lineCases[] = {
    {"BoneLengths", R"("spacingMode": "length")", {0, 20, 40}, {30, 30, 30}, 0},
    {"LengthsPlusSpacing", R"("spacingMode": "length", "spacing": 5)", {0, 25, 50}, {30, 30, 30}, 0},
    {"PercentPosition", R"("position": 0.5)", {50, 70, 90}, {30, 30, 30}, 0},
    {"FixedPositionAndSpacing", R"("positionMode": "fixed", "position": 10, "spacingMode": "fixed", "spacing": 15)",
     {10, 25, 40}, {30, 30, 30}, 0},
    {"PercentSpacing", R"("spacingMode": "percent", "spacing": 0.25)", {0, 25, 50}, {30, 30, 30}, 0},
    // Open paths go on straight past their ends.
    {"PastTheEnd", R"("position": 0.9)", {90, 110, 130}, {30, 30, 30}, 0},
    {"BeforeTheStart", R"("positionMode": "fixed", "position": -30, "spacingMode": "fixed", "spacing": 10)",
     {-30, -20, -10}, {30, 30, 30}, 0},
    {"OffsetRotation", R"("rotation": 30)", {0, 20, 40}, {30, 30, 30}, 30},
    // Half mixes go half way from the bones' own pose: (0, 10) turned 90.
    {"HalfMixes", R"("rotateMix": 0.5, "translateMix": 0.5)", {0, 10, 20}, {20, 20, 20}, 45},
    {"NoTranslation", R"("translateMix": 0)", {0, 0, 0}, {10, 10, 10}, 0},
};
INSTANTIATE_TEST_SUITE_P(Line, PathOnALine, ::testing::ValuesIn(lineCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Without constant speed each curve is crossed evenly in its parameter: x = 100 t^3 here puts the
// middle of the path at t = 0.5, x = 12.5; with constant speed it is at x = 50.
TEST_F(SkeletonConstraintsTest, ConstantSpeedFollowsArcLength) {
    const std::vector<PathPoint> bunched{{0, 0, 0, 0, 0, 0}, {0, 0, 100, 0, 100, 0}};
    for (const bool constant : {false, true}) {
        auto data = PathSkeleton(PathJson(bunched, false, constant, "[100]"), R"("position": 0.5)", 0, 0);
        ASSERT_NE(data, nullptr);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform();
        EXPECT_NEAR(skeleton.bones[1]->worldX, constant ? 50.0f : 12.5f, constant ? 0.3f : 1e-3f);
        EXPECT_NEAR(skeleton.bones[1]->worldY, 0.0f, 1e-4);
    }
}

// A path weighted to bones listed after the constrained ones still poses first: the bones land
// on it where those bones hold it (half on "low" at y = 0, half on "high" at y = 40).
TEST_F(SkeletonConstraintsTest, WeightedPathFollowsItsBones) {
    // Each vertex: one bone, then bone index, x, y, weight; "low" is bone 2, "high" bone 3.
    std::string vertices;
    const float xs[] = {-10, 0, 33, 67, 100, 110};
    for (int i = 0; i < 6; ++i) {
        vertices += std::string(i ? ", " : "") + "2, 2, " + std::to_string(xs[i]) + ", 0, 0.5, 3, " +
                    std::to_string(xs[i]) + ", 0, 0.5";
    }
    auto data = Read(R"("bones": [{"name": "root"}, {"name": "moved", "parent": "root", "length": 10},
                                  {"name": "low", "parent": "root"}, {"name": "high", "parent": "root", "y": 40}],
                     "slots": [{"name": "rail", "bone": "root", "attachment": "track"}],
                     "skins": [{"name": "default", "attachments": {"rail": {"track": {"type": "path",
                         "vertexCount": 6, "vertices": [)" + vertices + R"(]}}}}],
                     "path": [{"name": "follow", "bones": ["moved"], "target": "rail", "position": 0.5}])");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(skeleton.bones[1]->worldX, 50.0f, 0.5);
    EXPECT_NEAR(skeleton.bones[1]->worldY, 20.0f, 1e-3);
    skeleton.FindBone("high")->y = 80;
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(skeleton.bones[1]->worldY, 40.0f, 1e-3);
}

// Four points on a circle of radius 50 with the usual handle length: a closed path.
std::string Circle() {
    constexpr float r = 50, k = 0.5523f * r;
    return PathJson({{r, -k, r, 0, r, k}, {k, r, 0, r, -k, r}, {-r, k, -r, 0, -r, -k}, {-k, -r, 0, -r, k, -r}}, true,
                    true, "[78.5, 157, 235.6, 314.2]");
}

struct CircleCase {
    const char* name;
    const char* fields;
    float turn;   // where the first bone sits, in turns from (50, 0) anticlockwise
    float angle;  // its world rotation, degrees
    float scale;  // its world x scale
};

class PathOnACircle : public SkeletonConstraintsTest, public ::testing::WithParamInterface<CircleCase> {};

// On a closed path positions wrap; tangent bones lie along the circle, chains aim at the next
// bone's place (a chord) and chainScale stretches to reach it.
TEST_P(PathOnACircle, FollowsTheClosedForm) {
    const CircleCase& c = GetParam();
    auto data = PathSkeleton(Circle(), c.fields, 10, 0);
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    const Bone& bone = *skeleton.bones[1];
    const float at = c.turn * 2 * 3.14159265f;
    // The Bezier circle is within 0.03 % of the round one.
    EXPECT_NEAR(bone.worldX, 50 * std::cos(at), 0.1);
    EXPECT_NEAR(bone.worldY, 50 * std::sin(at), 0.1);
    EXPECT_NEAR(std::remainder(bone.WorldRotationX() - c.angle, 360.0f), 0.0f, 0.2);
    EXPECT_NEAR(bone.WorldScaleX(), c.scale, 0.01);
    for (const auto& each : skeleton.bones) {
        EXPECT_TRUE(std::isfinite(each->worldX) && std::isfinite(each->a));
    }
}

const CircleCase circleCases[] = {
    {"Start", R"("spacingMode": "percent", "spacing": 0.25)", 0, 90, 1},
    {"EighthTurn", R"("position": 0.125, "spacingMode": "percent", "spacing": 0.25)", 0.125f, 135, 1},
    {"WrapsPastOneTurn", R"("position": 1.25)", 0.25f, 180, 1},
    {"WrapsBelowZero", R"("position": -0.25)", 0.75f, 0, 1},
    {"Chain", R"("spacingMode": "percent", "spacing": 0.25, "rotateMode": "chain")", 0, 135, 1},
    // The chord of a quarter circle, 50 * sqrt(2), over the bone's length of 10.
    {"ChainScale", R"("spacingMode": "percent", "spacing": 0.25, "rotateMode": "chainScale")", 0, 135, 7.0711f},
};
INSTANTIATE_TEST_SUITE_P(Circle, PathOnACircle, ::testing::ValuesIn(circleCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct BrokenPathCase {
    const char* name;
    std::function<std::string()> attachment;
    const char* fields;
};

class BrokenPaths : public SkeletonConstraintsTest, public ::testing::WithParamInterface<BrokenPathCase> {};

// A path that cannot place anything leaves the bones as they were, with no NaN anywhere.
TEST_P(BrokenPaths, LeaveBonesAlone) {
    const BrokenPathCase& c = GetParam();
    auto data = PathSkeleton(c.attachment(), c.fields, 0, 0);
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    for (int i = 1; i <= 3; ++i) {
        const Bone& bone = *skeleton.bones[static_cast<std::size_t>(i)];
        EXPECT_NEAR(bone.worldX, 0.0f, 1e-5);
        EXPECT_NEAR(bone.worldY, 10.0f, 1e-5);
        EXPECT_NEAR(bone.WorldRotationX(), 90.0f, 1e-4);
    }
}

const BrokenPathCase brokenCases[] = {
    {"ZeroLength", [] { return PathJson({{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}}, false, true, "[0]"); }, R"("position": 0.5)"},
    {"ZeroLengthClosed", [] { return PathJson({{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}}, true, false, "[0, 0]"); },
     R"("spacingMode": "percent", "spacing": 0.5)"},
    {"OnePointOpen", [] { return PathJson({{0, 0, 1, 0, 2, 0}}, false, true, "[]"); }, "\"position\": 0"},
    {"NotAPath", [] { return std::string(R"({"type": "point", "x": 5})"); }, "\"position\": 0"},
    {"BoundingBox", [] { return std::string(R"({"type": "boundingbox", "vertexCount": 0, "vertices": []})"); },
     "\"position\": 0"},
};
INSTANTIATE_TEST_SUITE_P(Broken, BrokenPaths, ::testing::ValuesIn(brokenCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Outside input with numbers far out of scale still gives finite poses; a slot that shows no
// attachment and a constraint naming no slot are handled.
TEST_F(SkeletonConstraintsTest, HostilePathsStayFinite) {
    for (const int variant : {0, 1, 2}) {
        // Lengths that lie, then none at all with constant speed far past an open end.
        const bool closed = variant == 1, constant = variant == 2;
        auto data = PathSkeleton(PathJson({{0, 0, 0, 0, 1, 0}, {2, 0, 3, 0, 4, 0}}, closed, constant, "[1e30, -5]"),
                                 R"("positionMode": "fixed", "position": 1e29, "spacingMode": "fixed", "spacing": 1e29,
                                    "rotateMode": "chainScale")");
        ASSERT_NE(data, nullptr);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform();
        for (const auto& bone : skeleton.bones) {
            EXPECT_TRUE(std::isfinite(bone->worldX) && std::isfinite(bone->worldY) && std::isfinite(bone->a) &&
                        std::isfinite(bone->b) && std::isfinite(bone->c) && std::isfinite(bone->d))
                << bone->data.name << " variant " << variant;
        }
    }
    auto data = PathSkeleton(Line(), "\"position\": 0");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.FindSlot("rail")->SetAttachment(nullptr);
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(skeleton.bones[1]->worldY, 10.0f, 1e-5);

    LogCapture log;
    EXPECT_EQ(Read(R"("bones": [{"name": "root"}], "slots": [],
                      "path": [{"name": "p", "bones": ["root"], "target": "gone"}])"),
              nullptr);
    EXPECT_FALSE(log.Texts(LogType::Error).empty());
}

struct SoftCase {
    const char* name;
    float softness;
    bool stretch;
    float targetX;
    float tipX;  // where the chain's end comes to rest on the x axis
};

class IkSoftness : public SkeletonConstraintsTest, public ::testing::WithParamInterface<SoftCase> {};

// Two bones of 10 reach 20. Softness s slows them from 20 - s on: a target d beyond that puts the
// tip at 20 - s + x - x^2 / 4s (x = d - 20 + s), straight only once d reaches 20 + s.
TEST_P(IkSoftness, EasesTheReach) {
    const SoftCase& c = GetParam();
    auto data = Read(R"("bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
                                  {"name": "lower", "parent": "upper", "x": 10, "length": 10},
                                  {"name": "target", "parent": "root", "x": )" + std::to_string(c.targetX) + R"(}],
                     "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "target", "softness": )" +
                     std::to_string(c.softness) + R"(, "stretch": )" + (c.stretch ? "true" : "false") + "}]");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    const Vector2 tip = skeleton.FindBone("lower")->LocalToWorld({10, 0});
    EXPECT_NEAR(tip.x, c.tipX, 1e-3);
    EXPECT_NEAR(tip.y, 0.0f, 1e-3);
    EXPECT_TRUE(std::isfinite(skeleton.FindBone("upper")->a));
}

const SoftCase softCases[] = {
    {"Hard", 0, false, 19, 19},
    {"BeforeTheSoftZone", 4, false, 15, 15},
    {"InTheSoftZone", 4, false, 18, 16 + 2 - 4.0f / 16},
    {"AtFullReach", 4, false, 20, 16 + 4 - 16.0f / 16},
    {"StraightAtReachPlusSoftness", 4, false, 24, 20},
    {"FarOut", 4, false, 40, 20},
    // Softness beyond the reach eases from the root: 5 - 25 / 80.
    {"SofterThanTheReach", 50, false, 5, 5 - 25.0f / 80},
    {"TargetOnTheRoot", 4, false, 0, 0},
    // Stretching reaches every target; softness gives way to it.
    {"Stretch", 4, true, 30, 30},
};
INSTANTIATE_TEST_SUITE_P(Soft, IkSoftness, ::testing::ValuesIn(softCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct TransformCase {
    const char* name;
    const char* fields;
    float x, y, rotation, scaleX;  // the follower's world values
};

class TransformModes : public SkeletonConstraintsTest, public ::testing::WithParamInterface<TransformCase> {};

// The follower (5 along a parent turned 90, turned 10 more, scale 1.5) and the target (at
// (10, 20), turned 30, scale 2): world or local, absolute or relative.
TEST_P(TransformModes, MatchTheClosedForms) {
    const TransformCase& c = GetParam();
    auto data = Read(std::string(R"("bones": [{"name": "root"}, {"name": "parent", "parent": "root", "rotation": 90},
                          {"name": "follower", "parent": "parent", "x": 5, "rotation": 10, "scaleX": 1.5},
                          {"name": "target", "parent": "root", "x": 10, "y": 20, "rotation": 30, "scaleX": 2}],
                 "transform": [{"name": "copy", "bones": ["follower"], "target": "target", "shearMix": 0, )") +
                     c.fields + "}]");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    const Bone& follower = *skeleton.FindBone("follower");
    EXPECT_NEAR(follower.worldX, c.x, 1e-3);
    EXPECT_NEAR(follower.worldY, c.y, 1e-3);
    EXPECT_NEAR(follower.WorldRotationX(), c.rotation, 1e-3);
    EXPECT_NEAR(follower.WorldScaleX(), c.scaleX, 1e-4);
    // What the constraint did is read back as the follower's local pose, which poses it again.
    Bone copy = follower;
    copy.UpdateAppliedTransform();
    copy.UpdateWorldTransform(copy.ax, copy.ay, copy.arotation, copy.ascaleX, copy.ascaleY, copy.ashearX, copy.ashearY);
    EXPECT_NEAR(copy.worldX, c.x, 1e-3);
    EXPECT_NEAR(copy.a, follower.a, 1e-4);
}

const TransformCase transformCases[] = {
    {"WorldAbsolute", R"("local": false, "relative": false)", 10, 20, 30, 2},
    // World relative adds the target's world values: (0, 5) + (10, 20), 100 + 30, 1.5 * 2.
    {"WorldRelative", R"("relative": true)", 10, 25, 130, 3},
    // Local absolute takes the target's local values under the follower's parent: (10, 20) turned.
    {"LocalAbsolute", R"("local": true)", -20, 10, 120, 2},
    // Local relative adds them: (15, 20) turned, 10 + 30, 1.5 * 2.
    {"LocalRelative", R"("local": true, "relative": true)", -20, 15, 130, 3},
    {"LocalAbsoluteHalfMix", R"("local": true, "rotateMix": 0.5, "translateMix": 0.5, "scaleMix": 0.5)", -10, 7.5f, 110,
     1.75f},
    {"LocalWithOffsets", R"("local": true, "rotation": 15, "x": 1, "y": -2, "scaleX": 0.5)", -18, 11, 135, 2.5f},
    {"WorldRelativeWithOffsets", R"("relative": true, "rotation": 15, "scaleX": 0.5)", 10, 25, 145, 3.75f},
};
INSTANTIATE_TEST_SUITE_P(Modes, TransformModes, ::testing::ValuesIn(transformCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A target scaled to nothing gives zero scales, not NaN, in every mode.
TEST_F(SkeletonConstraintsTest, TransformFromAFlatTargetStaysFinite) {
    for (const char* mode : {R"("local": false)", R"("relative": true)", R"("local": true)", R"("local": true, "relative": true)"}) {
        auto data = Read(std::string(R"("bones": [{"name": "root"}, {"name": "follower", "parent": "root", "x": 5},
                              {"name": "target", "parent": "root", "scaleX": 0, "scaleY": 0}],
                     "transform": [{"name": "copy", "bones": ["follower"], "target": "target", )") + mode + "}]");
        ASSERT_NE(data, nullptr);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform();
        const Bone& follower = *skeleton.FindBone("follower");
        EXPECT_TRUE(std::isfinite(follower.worldX) && std::isfinite(follower.a) && std::isfinite(follower.b) &&
                    std::isfinite(follower.c) && std::isfinite(follower.d))
            << mode;
    }
}

struct ConstraintTimelineCase {
    const char* name;
    const char* timelines;  // keys at 0 and 1 under "animations": {"a": ...}
    std::function<float&(Skeleton&)> value;
    float setup;
    float keyed;  // at time 0.5
    // Colours have nothing to add to: Add mixes like Replace.
    bool adds = true;
};

class ConstraintTimelines : public SkeletonConstraintsTest, public ::testing::WithParamInterface<ConstraintTimelineCase> {};

// Every constraint and two-colour timeline mixes like the bone timelines: Setup from the setup
// value, First and Replace from the current value, Add adds the keyed change; before the first
// key Setup resets and First eases back to the setup value.
TEST_P(ConstraintTimelines, ApplyWithBlendAndAlpha) {
    const ConstraintTimelineCase& c = GetParam();
    auto data = Read(std::string(R"("bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10},
                          {"name": "b", "parent": "a", "x": 10, "length": 10}, {"name": "t", "parent": "root", "x": 15}],
                 "slots": [{"name": "s", "bone": "root", "dark": "333333"}],
                 "ik": [{"name": "arm", "bones": ["a", "b"], "target": "t"}],
                 "transform": [{"name": "copy", "bones": ["t"], "target": "root", "translateMix": 0.5}],
                 "path": [{"name": "follow", "bones": ["a"], "target": "s", "spacingMode": "fixed", "position": 0.1,
                           "spacing": 2, "rotateMix": 0.6}],
                 "animations": {"a": )") +
                     c.timelines + "}");
    ASSERT_NE(data, nullptr);
    const Animation& animation = *data->FindAnimation("a");
    const float current = 0.7f, alpha = 0.5f;
    struct Expect {
        MixBlend blend;
        float value;
    };
    const Expect expectations[] = {
        {MixBlend::Setup, c.setup + (c.keyed - c.setup) * alpha},
        {MixBlend::First, current + (c.keyed - current) * alpha},
        {MixBlend::Replace, current + (c.keyed - current) * alpha},
        {MixBlend::Add, c.adds ? current + (c.keyed - c.setup) * alpha : current + (c.keyed - current) * alpha},
    };
    for (const Expect& e : expectations) {
        Skeleton skeleton(data);
        EXPECT_NEAR(c.value(skeleton), c.setup, 1e-5);
        c.value(skeleton) = current;
        animation.Apply(skeleton, -1, 0.5f, false, nullptr, alpha, e.blend, MixDirection::In);
        EXPECT_NEAR(c.value(skeleton), e.value, 1e-4) << "blend " << static_cast<int>(e.blend);
        c.value(skeleton) = current;
        animation.Apply(skeleton, -1, 0.5f, false, nullptr, 1, e.blend, MixDirection::In);
        EXPECT_NEAR(c.value(skeleton), e.blend == MixBlend::Add && c.adds ? current + c.keyed - c.setup : c.keyed, 1e-4);
    }
    // Before the first key.
    Skeleton skeleton(data);
    c.value(skeleton) = current;
    animation.Apply(skeleton, -1, -0.5f, false, nullptr, alpha, MixBlend::First, MixDirection::In);
    EXPECT_NEAR(c.value(skeleton), current + (c.setup - current) * alpha, 1e-4);
    c.value(skeleton) = current;
    animation.Apply(skeleton, -1, -0.5f, false, nullptr, alpha, MixBlend::Setup, MixDirection::In);
    EXPECT_NEAR(c.value(skeleton), c.setup, 1e-4);
}

const ConstraintTimelineCase constraintTimelineCases[] = {
    {"IkMix", R"({"ik": {"arm": [{"time": 0, "mix": 0}, {"time": 1, "mix": 0.6}]}})",
     [](Skeleton& s) -> float& { return s.ikConstraints[0].mix; }, 1, 0.3f},
    {"IkSoftness", R"({"ik": {"arm": [{"time": 0, "softness": 2}, {"time": 1, "softness": 4}]}})",
     [](Skeleton& s) -> float& { return s.ikConstraints[0].softness; }, 0, 3},
    {"TransformTranslateMix",
     R"({"transform": {"copy": [{"time": 0, "translateMix": 0}, {"time": 1, "translateMix": 0.8}]}})",
     [](Skeleton& s) -> float& { return s.transformConstraints[0].translateMix; }, 0.5f, 0.4f},
    {"TransformShearMix", R"({"transform": {"copy": [{"time": 0, "shearMix": 1}, {"time": 1, "shearMix": 0}]}})",
     [](Skeleton& s) -> float& { return s.transformConstraints[0].shearMix; }, 1, 0.5f},
    {"PathPosition", R"({"path": {"follow": {"position": [{"time": 0}, {"time": 1, "position": 0.8}]}}})",
     [](Skeleton& s) -> float& { return s.pathConstraints[0].position; }, 0.1f, 0.4f},
    {"PathSpacing", R"({"path": {"follow": {"spacing": [{"time": 0, "spacing": 4}, {"time": 1, "spacing": 8}]}}})",
     [](Skeleton& s) -> float& { return s.pathConstraints[0].spacing; }, 2, 6},
    {"PathRotateMix", R"({"path": {"follow": {"mix": [{"time": 0, "rotateMix": 0}, {"time": 1, "rotateMix": 1}]}}})",
     [](Skeleton& s) -> float& { return s.pathConstraints[0].rotateMix; }, 0.6f, 0.5f},
    {"PathTranslateMix",
     R"({"path": {"follow": {"mix": [{"time": 0, "translateMix": 1}, {"time": 1, "translateMix": 0}]}}})",
     [](Skeleton& s) -> float& { return s.pathConstraints[0].translateMix; }, 1, 0.5f},
    {"TwoColorDark",
     R"({"slots": {"s": {"twoColor": [{"time": 0, "light": "ffffffff", "dark": "000000"},
                                      {"time": 1, "light": "ffffffff", "dark": "ff0000"}]}}})",
     [](Skeleton& s) -> float& { return s.slots[0]->darkColor.r; }, 0.2f, 0.5f, false},
};
INSTANTIATE_TEST_SUITE_P(Timelines, ConstraintTimelines, ::testing::ValuesIn(constraintTimelineCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Bend direction, compress and stretch switch at keys and do not blend; leaving to the setup pose
// puts them back.
TEST_F(SkeletonConstraintsTest, IkSwitchesStepAtKeys) {
    auto data = Read(R"("bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10},
                          {"name": "b", "parent": "a", "x": 10, "length": 10}, {"name": "t", "parent": "root", "x": 15}],
                 "ik": [{"name": "arm", "bones": ["a", "b"], "target": "t"}],
                 "animations": {"a": {"ik": {"arm": [{"time": 0, "bendPositive": false, "stretch": true},
                                                     {"time": 1, "compress": true}]}}})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    const Animation& animation = *data->FindAnimation("a");
    animation.Apply(skeleton, -1, 0.9f, false, nullptr, 0.3f, MixBlend::Replace, MixDirection::In);
    EXPECT_EQ(skeleton.ikConstraints[0].bendDirection, -1);
    EXPECT_TRUE(skeleton.ikConstraints[0].stretch);
    EXPECT_FALSE(skeleton.ikConstraints[0].compress);
    animation.Apply(skeleton, -1, 1, false, nullptr, 1, MixBlend::Replace, MixDirection::In);
    EXPECT_EQ(skeleton.ikConstraints[0].bendDirection, 1);
    EXPECT_TRUE(skeleton.ikConstraints[0].compress);
    animation.Apply(skeleton, -1, 0.5f, false, nullptr, 1, MixBlend::Setup, MixDirection::Out);
    EXPECT_EQ(skeleton.ikConstraints[0].bendDirection, 1);
    EXPECT_FALSE(skeleton.ikConstraints[0].stretch);
}

// A constraint leaves its bones' kept local matrices set for the applied values: bones composed
// after it (`ownPose`, parents first) must still come from their own pose, frame after frame.
struct RepeatedCase {
    const char* name;
    const char* constraints;
    std::vector<const char*> ownPose;
};

class RepeatedUpdates : public SkeletonConstraintsTest, public ::testing::WithParamInterface<RepeatedCase> {};

TEST_P(RepeatedUpdates, PoseAsTheFirstDid) {
    auto data = Read(std::string(R"("bones": [{"name": "root", "rotation": 10}, {"name": "a", "parent": "root", "length": 10, "rotation": 20},
                          {"name": "b", "parent": "a", "x": 10, "length": 10, "rotation": -15},
                          {"name": "c", "parent": "b", "x": 8, "rotation": 5, "scaleX": 1.5},
                          {"name": "t", "parent": "root", "x": 12, "y": 7, "rotation": 40, "scaleY": 0.5}])") +
                     GetParam().constraints);
    ASSERT_NE(data, nullptr);
    Skeleton repeated(data), fresh(data);
    for (int i = 0; i < 3; ++i) {
        repeated.UpdateWorldTransform();
    }
    fresh.UpdateWorldTransform();
    for (std::size_t i = 0; i < fresh.bones.size(); ++i) {
        const Bone &got = *repeated.bones[i], &want = *fresh.bones[i];
        SCOPED_TRACE(want.data.name);
        EXPECT_EQ(got.a, want.a);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.c, want.c);
        EXPECT_EQ(got.d, want.d);
        EXPECT_EQ(got.worldX, want.worldX);
        EXPECT_EQ(got.worldY, want.worldY);
    }
    for (const char* name : GetParam().ownPose) {
        Bone& bone = *repeated.FindBone(name);
        const float a = bone.a, b = bone.b, c = bone.c, d = bone.d, x = bone.worldX, y = bone.worldY;
        bone.UpdateWorldTransform();
        SCOPED_TRACE(name);
        EXPECT_EQ(bone.a, a);
        EXPECT_EQ(bone.b, b);
        EXPECT_EQ(bone.c, c);
        EXPECT_EQ(bone.d, d);
        EXPECT_EQ(bone.worldX, x);
        EXPECT_EQ(bone.worldY, y);
    }
}

const RepeatedCase repeatedCases[] = {
    {"NoConstraints", "", {"root", "a", "b", "c", "t"}},
    {"Ik", R"(, "ik": [{"name": "arm", "bones": ["a", "b"], "target": "t"}])", {"c"}},
    {"TransformOnAParent", R"(, "transform": [{"name": "copy", "bones": ["a"], "target": "t", "rotateMix": 0.5, "scaleMix": 0.5}])",
     {"b", "c"}},
    {"TransformThenIk", R"(, "transform": [{"name": "copy", "bones": ["t"], "target": "root", "rotateMix": 0.7, "order": 0}],
                           "ik": [{"name": "arm", "bones": ["a", "b"], "target": "t", "order": 1}])",
     {"c"}},
    // The child's constraint runs first; the parent's then puts the child back in the order.
    {"IkOnAChildThenItsParent", R"(, "ik": [{"name": "child", "bones": ["b"], "target": "t", "order": 0},
                                          {"name": "parent", "bones": ["a"], "target": "t", "order": 1}])",
     {"b", "c"}},
};
INSTANTIATE_TEST_SUITE_P(Constraints, RepeatedUpdates, ::testing::ValuesIn(repeatedCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
