/*
 * Runs the transform shortcuts on real scene objects and checks the values they reach, the target
 * they carry and the frame phase that moves them. The first two tests advance time by hand through
 * Step, while the last attaches the manager to a Player and lets Frame do it. Scene and time are
 * shared by the whole process, so the fixture resets them on both sides of each test.
 */
#include "engine/tween/TransformTweens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenFixture.h"
#include "engine/base/Object.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"

using namespace Engine;

namespace {

class TransformTweensTest : public TweenTest::TweenFixture {
protected:
    void SetUp() override {
        TweenFixture::SetUp();
        ResetScene();
    }
    void TearDown() override {
        TweenFixture::TearDown();
        ResetScene();
    }
    // Time::Reset matters beyond tidiness: the player test ends with time scale 0 and a changed
    // fixed step, which would otherwise carry over into the next test.
    static void ResetScene() {
        Scene::Reset();
        Object::FlushDestroyed();
        Time::Reset();
    }
};

}  // namespace

// Every shortcut reaches its property; x and y forms leave the other axes alone.
TEST_F(TransformTweensTest, ShortcutsTweenTheirProperty) {
    GameObject* parent = GameObject::Create("parent");
    // The parent sits at x 10 without rotation or scale, so world x is local x plus 10. This
    // offset is what tells the world shortcuts from the local ones below.
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* object = GameObject::Create("object");
    Transform* t = object->transform();
    t->SetParent(parent->transform(), false);
    t->SetLocalPosition({1, 2, 3});

    DOLocalMoveX(t, 5.0f, 1.0f).SetEase(Ease::Linear);
    DOLocalMoveY(t, 6.0f, 1.0f).SetEase(Ease::Linear);
    DOScale(t, 3.0f, 1.0f).SetEase(Ease::Linear);
    DOLocalRotate(t, {0, 0, 90}, 1.0f).SetEase(Ease::Linear);
    // Halfway through the linear runs, x goes 1 to 3 on its way to 5, y goes 2 to 4 on its way to
    // 6, the scale is 2 and the angle 45 degrees.
    Step(0.5f);
    EXPECT_TRUE(Vector3::Approximately(t->localPosition(), {3, 4, 3}));
    EXPECT_TRUE(Vector3::Approximately(t->localScale(), {2, 2, 2}));
    EXPECT_TRUE(Quaternion::Approximately(t->localRotation(), Quaternion::Euler(0, 0, 45), 1e-3f));
    Step(0.5f);
    EXPECT_TRUE(Vector3::Approximately(t->localPosition(), {5, 6, 3}));

    DOMoveX(t, 20.0f, 1.0f).SetEase(Ease::Linear);
    Step(1.0f);
    EXPECT_TRUE(Vector3::Approximately(t->position(), {20, 6, 3}, 1e-3f));
    DOMove(t, {0, 0, 0}, 1.0f);
    DOScale(t, Vector3{1, 2, 0}, 1.0f);
    // The delay keeps this tween out of the way until the whole-vector scale above has ended; two
    // more seconds then bring y to 5.
    DOScaleY(t, 5.0f, 2.0f).SetDelay(1.0f);
    Step(1.0f);
    EXPECT_TRUE(Vector3::Approximately(t->position(), {0, 0, 0}, 1e-3f));
    EXPECT_TRUE(Vector3::Approximately(t->localScale(), {1, 2, 0}));
    Step(2.0f);
    EXPECT_FLOAT_EQ(t->localScale().y, 5.0f);
    // World position zero is local {-10, 0, 0} under this parent, so the relative move by {1, 1,
    // 1} ends at {-9, 1, 1}.
    DOLocalMove(t, {1, 1, 1}, 1.0f).SetRelative();
    DOLocalRotateQuaternion(t, Quaternion::Euler(0, 0, 0), 0.5f);
    Step(1.0f);
    EXPECT_TRUE(Vector3::Approximately(t->localPosition(), {-9, 1, 1}, 1e-3f));
    EXPECT_TRUE(Quaternion::Approximately(t->localRotation(), Quaternion::identity(), 1e-3f));
}

// Shortcuts target their transform: kill by target finds them, and destroying the object kills them.
TEST_F(TransformTweensTest, TargetIsTheTransform) {
    GameObject* object = GameObject::Create("object");
    Transform* t = object->transform();
    Tweener move = DOMoveY(t, 5.0f, 1.0f);
    EXPECT_EQ(move.GetTargetKey(), t);
    DOScaleX(t, 2.0f, 1.0f).OnKill(Note("scale killed"));
    // The id wraps the transform's address, the same key GetTargetKey returns. Both tweens match,
    // though only the second has a kill callback to note it.
    EXPECT_EQ(Tweens().Kill(TweenId(static_cast<const void*>(t))), 2);
    EXPECT_EQ(journal, std::vector<std::string>{"scale killed"});

    Tweener later = DOLocalMove(t, {1, 1, 1}, 1.0f);
    Step(0.1f);
    Object::DestroyImmediate(object);
    Step(0.1f);
    EXPECT_FALSE(later.IsActive());

    Tweener none = DOMove(nullptr, {1, 1, 1}, 1.0f);
    EXPECT_FALSE(none.IsActive());
    EXPECT_TRUE(log.Contains(LogType::Error, "DOMove: the transform is null or destroyed"));
}

// Hooked into a player, normal tweens move after Update, late ones after LateUpdate, fixed ones per
// fixed step, and independent ones keep moving at time scale 0.
TEST_F(TransformTweensTest, PlayerPhasesDriveTheTweens) {
    Time::SetFixedDeltaTime(0.05f);
    Player player({PlayerMode::Headless, 10, 0});
    ScopedConnection tweens = TweenManager::Attach(player);
    float normal = 0, late = 0, fixed = 0, independent = 0;
    // End and duration are both 10 and the ease is linear, so each value equals the seconds its
    // tween has run.
    auto make = [&](float& target) {
        return Tweens()
            .To([&] { return target; }, [&](float v) { target = v; }, 10.0f, 10.0f)
            .SetEase(Ease::Linear);
    };
    make(normal);
    make(late).SetUpdate(UpdateType::Late);
    make(fixed).SetUpdate(UpdateType::Fixed);
    make(independent).SetUpdate(UpdateType::Normal, true);
    std::vector<float> lateSeenInLateUpdate;
    // This hook sees the late value before the late tweens move in that frame, so its first record
    // must still be 0.
    ScopedConnection probe =
        player.AddHook(FramePhase::LateUpdate, [&] { lateSeenInLateUpdate.push_back(late); });
    int fixedSteps = 0;
    ScopedConnection counter = player.AddHook(FramePhase::FixedUpdate, [&] { ++fixedSteps; });
    player.Frame();
    player.Frame();
    EXPECT_NEAR(normal, 0.2f, 1e-4);
    EXPECT_NEAR(late, 0.2f, 1e-4);
    EXPECT_EQ(lateSeenInLateUpdate.front(), 0.0f);
    EXPECT_GT(fixedSteps, 0);
    // The number of fixed steps per frame is counted rather than assumed; each one adds 0.05.
    EXPECT_NEAR(fixed, 0.05f * static_cast<float>(fixedSteps), 1e-4);
    Time::SetTimeScale(0.0f);
    player.Frame();
    EXPECT_NEAR(normal, 0.2f, 1e-4);
    EXPECT_NEAR(independent, 0.3f, 1e-4);
}
