#include "engine/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <functional>
#include <numbers>

#include "SkeletonFixtures.h"
#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/render/Sprite.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/AttachmentRemap.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/skeleton/SkinRepack.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

constexpr float degRad = 3.14159265f / 180;

std::shared_ptr<SkeletonData> Bones(const std::string& bones, const std::string& extra = "") {
    return SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.99"}, "bones": [)" + bones + "]" + extra + "}", "bones");
}

class SkeletonTest : public PlomTest::ProcessTest {
protected:
    const std::shared_ptr<SkeletonDataAsset>& asset() {
        if (fixture == nullptr) {
            fixture = SkeletonFixtures::DataAsset();
        }
        return fixture;
    }

private:
    std::shared_ptr<SkeletonDataAsset> fixture;
};

struct InheritCase {
    const char* name;
    const char* mode;
    // World x axis of the child (a, c) under a parent rotated 90 and scaled 2 on x.
    float a, c;
};

class SkeletonInherit : public SkeletonTest, public ::testing::WithParamInterface<InheritCase> {};

// A child inherits what its transform mode says from a rotated, scaled parent.
TEST_P(SkeletonInherit, ChildFollowsItsMode) {
    const InheritCase& c = GetParam();
    auto data = Bones(std::string(R"({"name": "root", "rotation": 90, "scaleX": 2},
                                     {"name": "child", "parent": "root", "x": 10, "transform": ")") + c.mode + "\"}");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.x = 5;
    skeleton.UpdateWorldTransform();
    const Bone& child = *skeleton.bones[1];
    // Position always follows the parent: 10 along its x axis (rotated up, scaled 2).
    EXPECT_NEAR(child.worldX, 5.0f, 1e-4);
    EXPECT_NEAR(child.worldY, 20.0f, 1e-4);
    EXPECT_NEAR(child.a, c.a, 1e-4);
    EXPECT_NEAR(child.c, c.c, 1e-4);
}

const InheritCase inheritCases[] = {
    {"Normal", "normal", 0, 2},
    {"OnlyTranslation", "onlyTranslation", 1, 0},
    {"NoRotationOrReflection", "noRotationOrReflection", 1, 0},
    {"NoScale", "noScale", 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Modes, SkeletonInherit, ::testing::ValuesIn(inheritCases),
                         [](const auto& row) { return std::string(row.param.name); });

// World transforms worked out from scratch in doubles, for the modes that keep a local matrix
// (no-scale bones are checked for position only: their own rules are covered above).
void ExpectWorkedOutWorldTransforms(const Skeleton& skeleton) {
    for (const auto& each : skeleton.bones) {
        const Bone& bone = *each;
        SCOPED_TRACE(bone.data.name);
        // The angles as the bone adds them (in floats), turned into radians in doubles.
        auto radians = [](float degrees) {
            return std::fmod(static_cast<double>(degrees), 360.0) * (std::numbers::pi / 180.0);
        };
        const double rx = radians(bone.rotation + bone.shearX), ry = radians(bone.rotation + bone.shearY);
        const double la = std::cos(rx) * bone.scaleX, lb = -std::sin(ry) * bone.scaleY;
        const double lc = std::sin(rx) * bone.scaleX, ld = std::cos(ry) * bone.scaleY;
        const Bone* parent = bone.parent;
        double a = la * skeleton.scaleX, b = lb * skeleton.scaleX, c2 = lc * skeleton.scaleY,
               d = ld * skeleton.scaleY;
        double x = bone.x * skeleton.scaleX + skeleton.x, y = bone.y * skeleton.scaleY + skeleton.y;
        if (parent != nullptr) {
            x = parent->a * bone.x + parent->b * bone.y + parent->worldX;
            y = parent->c * bone.x + parent->d * bone.y + parent->worldY;
            if (bone.data.transformMode == TransformMode::Normal) {
                a = parent->a * la + parent->b * lc;
                b = parent->a * lb + parent->b * ld;
                c2 = parent->c * la + parent->d * lc;
                d = parent->c * lb + parent->d * ld;
            }
        }
        EXPECT_NEAR(bone.worldX, x, 1e-4);
        EXPECT_NEAR(bone.worldY, y, 1e-4);
        if (bone.data.transformMode == TransformMode::NoScale) {
            continue;
        }
        EXPECT_NEAR(bone.a, a, 1e-5);
        EXPECT_NEAR(bone.b, b, 1e-5);
        EXPECT_NEAR(bone.c, c2, 1e-5);
        EXPECT_NEAR(bone.d, d, 1e-5);
    }
}

struct CacheCase {
    const char* name;
    // Applied before the first frame, and `change` after it.
    std::function<void(Skeleton&)> pose, change;
};

class SkeletonCache : public SkeletonTest, public ::testing::WithParamInterface<CacheCase> {};

// Each bone keeps its local matrix while rotation, scales and shears stay; whatever changes after
// a frame of caching still gives the world transform worked out from scratch, in doubles.
TEST_P(SkeletonCache, ChangedValuesGiveFreshWorldTransforms) {
    const CacheCase& c = GetParam();
    // Children in three inherit modes under a rotated, scaled, sheared root.
    auto data = Bones(R"({"name": "root", "rotation": 30, "scaleX": 1.5, "shearX": 5, "shearY": 5},
                        {"name": "arm", "parent": "root", "x": 10, "rotation": 20},
                        {"name": "hand", "parent": "arm", "x": 8, "rotation": -15, "transform": "onlyTranslation"},
                        {"name": "tail", "parent": "root", "x": -6, "scaleY": 2, "transform": "noScale"})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    c.pose(skeleton);
    skeleton.UpdateWorldTransform();
    c.change(skeleton);
    skeleton.UpdateWorldTransform();
    ExpectWorkedOutWorldTransforms(skeleton);
}

const auto nothing = [](Skeleton&) {};
const CacheCase cacheCases[] = {
    {"Rotation", nothing, [](Skeleton& s) { s.FindBone("arm")->rotation = 75; }},
    {"ScaleX", nothing, [](Skeleton& s) { s.FindBone("hand")->scaleX = -2; }},
    {"ScaleY", nothing, [](Skeleton& s) { s.FindBone("arm")->scaleY = 0.5f; }},
    {"ShearX", nothing, [](Skeleton& s) { s.FindBone("root")->shearX = 12; }},
    // Equal shears share one sine and cosine; making them differ must not keep the shared one.
    {"ShearYMadeUnequal", nothing, [](Skeleton& s) { s.FindBone("arm")->shearY = 9; }},
    {"ParentMoved", nothing, [](Skeleton& s) { s.FindBone("root")->rotation = -140; }},
    {"SkeletonScaleFlipped", nothing, [](Skeleton& s) { s.scaleX = -1; }},
    {"SetupPoseReset",
     [](Skeleton& s) {
         for (const auto& bone : s.bones) {
             bone->rotation += 33;
             bone->scaleX *= 1.25f;
         }
     },
     [](Skeleton& s) { s.SetBonesToSetupPose(); }},
    // Only the position changes: the kept matrix is the right one.
    {"TranslateOnly", nothing, [](Skeleton& s) { s.FindBone("hand")->x = 40; }},
    // A hostile value: NaN never matches the cache, so the bone is recomputed every time.
    {"NaNRotation", [](Skeleton& s) { s.FindBone("tail")->rotation = std::nanf(""); },
     [](Skeleton& s) { s.FindBone("tail")->rotation = 10; }},
    // Beyond the polynomial's range: the library works this one out.
    {"HugeRotation", nothing, [](Skeleton& s) { s.FindBone("arm")->rotation = 3e7f; }},
};
INSTANTIATE_TEST_SUITE_P(Changes, SkeletonCache, ::testing::ValuesIn(cacheCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Local matrices are worked out several bones at a time: a chain longer than two such batches,
// where only some bones change between frames, still gives every bone its own.
TEST_F(SkeletonTest, EveryBoneOfALongChainGetsItsOwnMatrix) {
    std::string bones = R"({"name": "b0"})";
    for (int i = 1; i < 19; ++i) {
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
                 R"(", "x": 3, "rotation": )" + std::to_string(i * 37 % 360 - 180) +
                 (i % 5 == 0 ? R"(, "shearY": 7)" : "") + "}";
    }
    auto data = Bones(bones);
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    ExpectWorkedOutWorldTransforms(skeleton);
    for (int i = 0; i < 19; i += 3) {
        skeleton.bones[static_cast<std::size_t>(i)]->rotation += 11.5f * static_cast<float>(i + 1);
    }
    skeleton.UpdateWorldTransform();
    ExpectWorkedOutWorldTransforms(skeleton);
}

// A rig of bones "b0" .. from parent indices (-1 for the root), each with `fields(i)` after its
// own x, y and rotation.
std::string Rig(const std::vector<int>& parents, const std::function<std::string(int)>& fields = {}) {
    std::string bones;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const int index = static_cast<int>(i);
        bones += std::string(i ? ", " : "") + R"({"name": "b)" + std::to_string(i) + "\"" +
                 (parents[i] >= 0 ? R"(, "parent": "b)" + std::to_string(parents[i]) + "\"" : std::string()) +
                 R"(, "x": )" + std::to_string(3 + index % 4) + R"(, "y": )" + std::to_string(index % 3 - 1) +
                 R"(, "rotation": )" + std::to_string(index * 37 % 360 - 180) + (fields ? fields(index) : "") + "}";
    }
    return bones;
}

// Parents of `chains` chains hanging off one root, the n-th `lengths[n]` bones long.
std::vector<int> Chains(const std::vector<int>& lengths) {
    std::vector<int> parents{-1};
    for (const int length : lengths) {
        for (int k = 0; k < length; ++k) {
            parents.push_back(k == 0 ? 0 : static_cast<int>(parents.size()) - 1);
        }
    }
    return parents;
}

// The same update one bone at a time, parents first, in each bone's own transform mode.
void UpdateOneByOne(Skeleton& skeleton) {
    for (const auto& bone : skeleton.bones) {
        if (bone->active) {
            bone->UpdateWorldTransform();
        } else {
            // Bones out of the skin keep their world transform; their applied pose still starts
            // as the local one.
            bone->ax = bone->x;
            bone->ay = bone->y;
            bone->arotation = bone->rotation;
            bone->ascaleX = bone->scaleX;
            bone->ascaleY = bone->scaleY;
            bone->ashearX = bone->shearX;
            bone->ashearY = bone->shearY;
            bone->appliedValid = true;
        }
    }
}

void ExpectSameBones(const Skeleton& got, const Skeleton& expected) {
    const auto same = [](float x, float y) {
        return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (std::isnan(x) && std::isnan(y));
    };
    for (std::size_t i = 0; i < got.bones.size(); ++i) {
        const Bone& g = *got.bones[i];
        const Bone& e = *expected.bones[i];
        SCOPED_TRACE(g.data.name);
        const float gotValues[] = {g.a, g.b, g.c, g.d, g.worldX, g.worldY, g.ax, g.ay, g.arotation, g.ascaleX, g.ascaleY, g.ashearX, g.ashearY};
        const float expectedValues[] = {e.a, e.b, e.c, e.d, e.worldX, e.worldY, e.ax, e.ay, e.arotation, e.ascaleX, e.ascaleY, e.ashearX, e.ashearY};
        for (std::size_t k = 0; k < std::size(gotValues); ++k) {
            EXPECT_TRUE(same(gotValues[k], expectedValues[k])) << "value " << k << ": " << gotValues[k] << " vs " << expectedValues[k];
        }
        EXPECT_EQ(g.appliedValid, e.appliedValid);
    }
}

struct GroupCase {
    const char* name;
    std::vector<int> parents;
    std::function<std::string(int)> fields;
    // After the first frame, on both skeletons.
    std::function<void(Skeleton&)> change;
};

class SkeletonGroups : public SkeletonTest, public ::testing::WithParamInterface<GroupCase> {};

// Bones are worked out four at a time, by depth; whatever the shape and values, every bone gets
// exactly what updating it alone gives, frame after frame.
TEST_P(SkeletonGroups, MatchOneBoneAtATime) {
    const GroupCase& c = GetParam();
    auto data = Bones(Rig(c.parents, c.fields), R"(, "skins": [{"name": "default"}, {"name": "extra", "bones": ["b2", "b5", "b9"]}])");
    ASSERT_NE(data, nullptr);
    Skeleton grouped(data), single(data);
    grouped.UpdateWorldTransform();
    UpdateOneByOne(single);
    ExpectSameBones(grouped, single);
    for (Skeleton* skeleton : {&grouped, &single}) {
        for (std::size_t i = 0; i < skeleton->bones.size(); i += 2) {
            skeleton->bones[i]->rotation += 23.5f;
            skeleton->bones[i]->x -= 1;
        }
        if (c.change) {
            c.change(*skeleton);
        }
    }
    grouped.UpdateWorldTransform();
    UpdateOneByOne(single);
    ExpectSameBones(grouped, single);
}

const GroupCase groupCases[] = {
    {"FourChainsOfFive", Chains({5, 5, 5, 5}), {}, {}},
    // Chains that end at different depths leave lanes empty and rows too thin to keep.
    {"UnevenChains", Chains({1, 3, 6, 2, 5, 4, 1}), {}, {}},
    // Ten siblings: two groups sharing their parent and two gathered with cousins.
    {"FanOfSiblings", {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 5, 11, 11, 13, 17}, {}, {}},
    // Other transform modes break runs: their children start runs of their own.
    {"ModesInChains", Chains({4, 4, 3, 5}),
     [](int i) {
         const char* modes[] = {"", R"(, "transform": "onlyTranslation")", "", R"(, "transform": "noScale")", "",
                                R"(, "transform": "noRotationOrReflection")", R"(, "transform": "noScaleOrReflection")"};
         return std::string(i > 0 ? modes[i % 7] : "");
     },
     {}},
    // Some lanes of a group need their own y axis, some share the x axis's sine and cosine.
    {"ShearsInSomeLanes", Chains({3, 3, 3, 3, 3}),
     [](int i) { return i % 3 == 1 ? R"(, "shearY": 14, "scaleY": -1.5)" : i % 3 == 2 ? R"(, "shearX": 9, "shearY": 9)" : ""; },
     [](Skeleton& s) { s.bones[4]->shearX = -30; }},
    // The library takes these lanes; the other lanes of their groups must not notice.
    {"HugeAndNonFiniteLanes", Chains({4, 4, 4, 4}), {},
     [](Skeleton& s) {
         s.bones[2]->rotation = std::nanf("");
         s.bones[6]->rotation = 3e7f;
         s.bones[7]->shearY = std::numeric_limits<float>::infinity();
         s.bones[11]->scaleX = std::numeric_limits<float>::infinity();
         s.bones[13]->rotation = -999999.9f;
     }},
    // Bones only the skin "extra" turns on: off in the first frame, on after the skin changes.
    {"SkinTurnsBonesOn", Chains({3, 4, 3}), [](int i) { return std::string(i == 2 || i == 5 || i == 9 ? R"(, "skin": true)" : ""); },
     [](Skeleton& s) { ASSERT_TRUE(s.SetSkin("extra")); }},
    {"SkeletonFlippedAndMoved", Chains({2, 3, 4}), {},
     [](Skeleton& s) {
         s.scaleX = -2;
         s.scaleY = 0.5f;
         s.x = 7;
         s.y = -3;
     }},
};
INSTANTIATE_TEST_SUITE_P(Shapes, SkeletonGroups, ::testing::ValuesIn(groupCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A constraint splits the bones into runs: those after it start from what it left, and the
// bones before it have their applied values when it reads them.
TEST_F(SkeletonTest, RunsAroundAConstraintMatchOneBoneAtATime) {
    auto data = Bones(Rig({-1, 0, 1, 2, 0, 4, 0, 6, 7, 7}),
                      R"(, "ik": [{"name": "aim", "bones": ["b2"], "target": "b5"}])");
    ASSERT_NE(data, nullptr);
    Skeleton grouped(data), single(data);
    for (int frame = 0; frame < 2; ++frame) {
        for (Skeleton* skeleton : {&grouped, &single}) {
            skeleton->bones[2]->rotation += 40;
            skeleton->bones[5]->x += 3;
        }
        grouped.UpdateWorldTransform();
        // The update's order: the target and its parents, the constrained bone and its parents,
        // the constraint, then the rest (the constrained bone's child again after it).
        for (int index : {0, 4, 5, 1, 2}) {
            single.bones[static_cast<std::size_t>(index)]->UpdateWorldTransform();
        }
        single.ikConstraints[0].Apply();
        for (int index : {3, 6, 7, 8, 9}) {
            single.bones[static_cast<std::size_t>(index)]->UpdateWorldTransform();
        }
        ExpectSameBones(grouped, single);
    }
}

// One- and two-bone IK bring the chain's end onto a reachable target, bending as told.
TEST_F(SkeletonTest, IkReachesTheTarget) {
    auto data = Bones(R"({"name": "root"}, {"name": "upper", "parent": "root", "length": 50},
                        {"name": "lower", "parent": "upper", "x": 50, "length": 50},
                        {"name": "aim", "parent": "root", "length": 10},
                        {"name": "target", "parent": "root", "x": 60, "y": 40})",
                      R"(, "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "target"},
                                 {"name": "look", "order": 1, "bones": ["aim"], "target": "target", "bendPositive": false}])");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform();
    const Bone& lower = *skeleton.FindBone("lower");
    const Vector2 tip = lower.LocalToWorld({50, 0});
    EXPECT_NEAR(tip.x, 60.0f, 1e-2);
    EXPECT_NEAR(tip.y, 40.0f, 1e-2);
    // Bending positive puts the elbow below the line to the target.
    const Bone& upper = *skeleton.FindBone("upper");
    EXPECT_LT(upper.WorldRotationX(), std::atan2(40.0f, 60.0f) / degRad);
    EXPECT_NEAR(skeleton.FindBone("aim")->WorldRotationX(), std::atan2(40.0f, 60.0f) / degRad, 1e-3);
    // Mix 0 leaves the setup pose.
    skeleton.ikConstraints[0].mix = 0;
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(skeleton.FindBone("lower")->worldX, 50.0f, 1e-3);
}

// A skin falls back to the default skin; changing skins swaps what is shown by name; unknown
// skins and slots are refused with a line.
TEST_F(SkeletonTest, SkinsFallBackToDefault) {
    auto data = SkeletonFixtures::DataAsset()->GetSkeletonData(false);
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.SetSlotsToSetupPose();
    Attachment* setupBody = skeleton.FindSlot("body")->attachment();
    ASSERT_NE(setupBody, nullptr);
    ASSERT_TRUE(skeleton.SetSkin("alt"));
    EXPECT_NE(skeleton.FindSlot("body")->attachment(), setupBody);
    EXPECT_EQ(skeleton.GetAttachment(data->FindSlotIndex("arm"), "arm"), skeleton.FindSlot("arm")->attachment());
    LogCapture log;
    EXPECT_FALSE(skeleton.SetSkin("gold"));
    EXPECT_FALSE(skeleton.SetAttachment("tail", "x"));
    EXPECT_FALSE(skeleton.SetAttachment("arm", "sword"));
    EXPECT_TRUE(skeleton.SetAttachment("arm", ""));
    EXPECT_EQ(skeleton.FindSlot("arm")->attachment(), nullptr);
    EXPECT_EQ(log.Texts(LogType::Error),
              (std::vector<std::string>{"Skeleton::SetSkin: no skin named \"gold\"",
                                        "Skeleton::SetAttachment: no slot named \"tail\"",
                                        "Skeleton::SetAttachment: no attachment \"sword\" for slot \"arm\""}));
}

// A 2 x 1 region on an unrotated bone at the origin spans (-1, -0.5) .. (1, 0.5); a rotated,
// moved bone carries it.
TEST_F(SkeletonTest, RegionCornersFollowTheBone) {
    auto data = SkeletonJson().Read(R"({"skeleton": {"spine": "3.8.1"}, "bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
        "skins": [{"name": "default", "attachments": {"s": {"r": {"width": 2, "height": 1}}}}]})",
                                    "bounds");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    skeleton.SetSlotsToSetupPose();
    skeleton.UpdateWorldTransform();
    std::vector<float> scratch;
    float x = 0, y = 0, w = 0, h = 0;
    skeleton.GetBounds(x, y, w, h, scratch);
    EXPECT_FLOAT_EQ(x, -1);
    EXPECT_FLOAT_EQ(y, -0.5f);
    EXPECT_FLOAT_EQ(w, 2);
    EXPECT_FLOAT_EQ(h, 1);
    skeleton.bones[0]->rotation = 90;
    skeleton.x = 10;
    skeleton.UpdateWorldTransform();
    skeleton.GetBounds(x, y, w, h, scratch);
    EXPECT_NEAR(x, 9.5f, 1e-5);
    EXPECT_NEAR(y, -1, 1e-5);
    EXPECT_NEAR(w, 1, 1e-5);
    EXPECT_NEAR(h, 2, 1e-5);
}

// Repacking copies every picture upright into one texture and leaves the source untouched; the
// new attachments hold texture and material, which go when the skin goes.
TEST_F(SkeletonTest, RepackPutsEveryPictureInOneTexture) {
    auto asset = SkeletonFixtures::DataAsset();
    auto data = asset->GetSkeletonData(false);
    ASSERT_NE(data, nullptr);
    std::weak_ptr<Texture2D> texture;
    {
        RepackedSkin repacked = RepackSkin(*data->defaultSkin, "Repacked", asset->atlasAssets[0]->materials[0], 1024, 2);
        ASSERT_NE(repacked.skin, nullptr);
        texture = repacked.texture;
        auto* arm = dynamic_cast<RegionAttachment*>(repacked.skin->GetAttachment(1, "arm"));
        ASSERT_NE(arm, nullptr);
        EXPECT_FALSE(arm->region->rotate);
        EXPECT_EQ(arm->region->page->material, repacked.material);
        // The arm's tip is dark wherever it was packed.
        const Texture2D& packed = *repacked.texture;
        const int tipX = arm->region->x + 15, tipY = packed.height() - 1 - (arm->region->y + 4);
        EXPECT_EQ(packed.GetPixel(tipX, tipY), (Color32{0, 90, 0, 255}));
        EXPECT_EQ(packed.GetPixel(arm->region->x, tipY), (Color32{40, 200, 40, 255}));
        auto* original = dynamic_cast<RegionAttachment*>(data->defaultSkin->GetAttachment(1, "arm"));
        EXPECT_TRUE(original->region->rotate);
        repacked.texture = nullptr;
        repacked.material = nullptr;
        EXPECT_FALSE(texture.expired());
    }
    EXPECT_TRUE(texture.expired());
    LogCapture log;
    EXPECT_EQ(RepackSkin(*data->defaultSkin, "Tiny", asset->atlasAssets[0]->materials[0], 16, 2).skin, nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "RepackSkin: Tiny: \"body\" is wider than 16 pixels"));
}

struct PivotCase {
    const char* name;
    float pivotX, pivotY;
    // Bottom left and top right corners of the clone, in the bone's space.
    float left, bottom, right, top;
};

class SpriteClonePivot : public SkeletonTest, public ::testing::WithParamInterface<PivotCase> {};

// A sprite clone of a region puts the sprite's pivot on the attachment's origin at the sprite's
// size (8 x 4 pixels at 4 pixels a unit: 2 x 1), whatever the replaced region's size was.
TEST_P(SpriteClonePivot, PivotSitsOnTheOrigin) {
    const PivotCase& c = GetParam();
    auto texture = MakeObject<Texture2D>(16, 16);
    auto sprite = Sprite::Create(texture, {4, 8, 8, 4}, {c.pivotX, c.pivotY}, 4);
    ASSERT_NE(sprite, nullptr);
    auto material = asset()->atlasAssets[0]->materials[0];
    RegionAttachment replaced("r");
    replaced.width = 30;
    replaced.height = 30;
    auto clone = std::dynamic_pointer_cast<RegionAttachment>(
        RemappedClone(*std::make_shared<RegionAttachment>(replaced), ToAtlasRegion(*sprite, material, false), true, false, 0.25f));
    ASSERT_NE(clone, nullptr);
    EXPECT_NEAR(clone->offset[0], c.left, 1e-5);
    EXPECT_NEAR(clone->offset[1], c.bottom, 1e-5);
    EXPECT_NEAR(clone->offset[4], c.right, 1e-5);
    EXPECT_NEAR(clone->offset[5], c.top, 1e-5);
    // Straight pixels: the sprite's own texture, its rectangle's UVs.
    EXPECT_EQ(clone->region->page->material->mainTexture(), texture);
    EXPECT_NEAR(clone->uvs[0], 0.25f, 1e-5);
    EXPECT_NEAR(clone->uvs[1], 0.5f, 1e-5);
    EXPECT_NEAR(clone->uvs[4], 0.75f, 1e-5);
    EXPECT_NEAR(clone->uvs[5], 0.75f, 1e-5);
}

const PivotCase pivotCases[] = {
    {"Centre", 0.5f, 0.5f, -1, -0.5f, 1, 0.5f},
    {"BottomLeft", 0, 0, 0, 0, 2, 1},
    {"RightMiddle", 1, 0.5f, -2, -0.5f, 0, 0.5f},
};
INSTANTIATE_TEST_SUITE_P(Pivots, SpriteClonePivot, ::testing::ValuesIn(pivotCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Kinds without a picture give no clone; a mesh clone links to its source and maps its UVs onto
// the new region; a fresh region attachment takes the region's original size times the scale.
TEST_F(SkeletonTest, RemapKeepsGeometryAndRefusesPicturelessKinds) {
    auto data = asset()->GetSkeletonData(false);
    ASSERT_NE(data, nullptr);
    auto region = asset()->atlasAssets[0]->atlas->FindRegion("body");
    BoundingBoxAttachment box("box");
    EXPECT_EQ(RemappedClone(box, region, true, true, 1), nullptr);
    auto* shield = dynamic_cast<MeshAttachment*>(data->defaultSkin->GetAttachment(3, "shield"));
    ASSERT_NE(shield, nullptr);
    auto clone = std::dynamic_pointer_cast<MeshAttachment>(RemappedClone(*shield, region, true, true, 1));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->parentMesh.get(), shield);
    EXPECT_EQ(clone->deformAttachment, shield->deformAttachment);
    EXPECT_EQ(clone->vertices, shield->vertices);
    // The body region is the page's left half: u runs 0 .. 0.5.
    EXPECT_NEAR(*std::max_element(clone->uvs.begin(), clone->uvs.end()), 1.0f, 1e-5);
    EXPECT_NEAR(clone->uvs[2], 0.5f, 1e-5);
    auto fresh = NewRegionAttachment(region, "fresh", 0.5f);
    EXPECT_FLOAT_EQ(fresh->width, 16);
    EXPECT_FLOAT_EQ(fresh->height, 16);
    EXPECT_EQ(NewRegionAttachment(nullptr, "none", 1), nullptr);
}

// Alpha conversion rounds like the exact formula for every colour and alpha: premultiplied
// exactly, and back within one step (the low bits of dark, faint pixels cannot return).
TEST_F(SkeletonTest, AlphaConversionRounds) {
    std::vector<Color32> pixels;
    for (int a = 0; a < 256; ++a) {
        for (int x = 0; x < 256; ++x) {
            pixels.push_back(Color32{static_cast<std::uint8_t>(x), 0, 255, static_cast<std::uint8_t>(a)});
        }
    }
    std::vector<Color32> premultiplied = pixels;
    ConvertAlpha(premultiplied, true);
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int x = pixels[i].r, a = pixels[i].a;
        wrong += premultiplied[i].r != static_cast<int>(std::lround(x * a / 255.0)) ? 1 : 0;
        wrong += premultiplied[i].b != a || premultiplied[i].a != a ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    std::vector<Color32> straight = premultiplied;
    ConvertAlpha(straight, false);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int x = premultiplied[i].r, a = premultiplied[i].a;
        const int expected = a == 0 ? x : std::min(255, static_cast<int>(std::lround(x * 255.0 / a)));
        wrong += std::abs(straight[i].r - expected) > 1 ? 1 : 0;
        wrong += a > 0 && straight[i].b != 255 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
