#include <gtest/gtest.h>

#include <algorithm>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "UIScreen.h"
#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UITexture.h"
#include "host/ui/UICommonAnimation.h"

namespace {

using namespace Engine;
using GameCore::UICommonAnimation;
using Name = UICommonAnimation::AnimationName;

class UICommonAnimationTest : public PlomTest::UIScreenTest {
protected:
    // An inactive widget at alpha 0.8 and scale (2, 2, 1), its animation set to play on enable.
    UICommonAnimation* Item(Name init) {
        GameObject* object = GameObject::Create("Item");
        object->SetActive(false);
        object->transform()->SetParent(panel->transform(), false);
        object->transform()->SetLocalScale({2, 2, 1});
        auto* widget = object->AddComponent<UITexture>();
        widget->SetMainTexture(MakeObject<Texture2D>(2, 2));
        widget->SetAlpha(0.8f);
        auto* animation = object->AddComponent<UICommonAnimation>();
        animation->initAnimation = init;
        return animation;
    }
    float Alpha(UICommonAnimation* a) { return a->gameObject()->GetComponent<UIWidget>()->alpha(); }
    // A skeleton on a new child of `parent`, active or not.
    SkeletonComponent* SkeletonBelow(Component* parent, const char* name, bool active = true) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetParent(parent->transform(), false);
        auto* skeleton = object->AddComponent<SkeletonComponent>();
        skeleton->skeletonDataAsset = data;
        object->SetActive(active);
        return skeleton;
    }
    static float Alpha(SkeletonComponent* s) { return s->Initialize(false) ? s->skeleton->color.a : -1; }

    std::shared_ptr<SkeletonDataAsset> data = SkeletonFixtures::DataAsset();
    float ScaleY(UICommonAnimation* a) { return a->transform()->localScale().y; }
};

// Shown on enable: from 4 % height and 35 % alpha, up past its height and back by 0.31 s, with
// its own alpha again; hidden: squashed away, then inactive with scale and alpha as they were.
TEST_F(UICommonAnimationTest, ShowAndHideComeBackToTheirValues) {
    UICommonAnimation* a = Item(Name::Show);
    a->gameObject()->SetActive(true);
    Frames(1);
    EXPECT_LT(ScaleY(a), 0.4f);  // from 0.04, one frame into the stretch
    EXPECT_NEAR(Alpha(a), 0.35f, 0.1f);
    float highest = 0;
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        highest = std::max(highest, ScaleY(a));
    }
    EXPECT_NEAR(highest, 2.6f, 0.1f);
    EXPECT_FLOAT_EQ(ScaleY(a), 2);
    EXPECT_FLOAT_EQ(Alpha(a), 0.8f);
    EXPECT_EQ(a->StackDepth(), 0u);

    a->PlayHide();
    Frames(14);
    EXPECT_LT(Alpha(a), 0.5f);
    Frames(8);
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(ScaleY(a), 2);
    EXPECT_FLOAT_EQ(Alpha(a), 0.8f);
}

// One blink loop at a time; disabling stops it and enabling starts it afresh.
TEST_F(UICommonAnimationTest, BlinkLoopsOneAtATime) {
    UICommonAnimation* a = Item(Name::Blink);
    a->gameObject()->SetActive(true);
    const Sequence first = a->blinkLoop();
    ASSERT_TRUE(first.IsActive());
    EXPECT_FLOAT_EQ(Alpha(a), 0);
    float highest = 0;
    for (int i = 0; i < 45; ++i) {
        Frames(1);
        highest = std::max(highest, Alpha(a));
    }
    EXPECT_NEAR(highest, 0.42f, 0.02f);
    EXPECT_FLOAT_EQ(a->transform()->localScale().x, 1);

    a->PlayBlink(1);
    EXPECT_FALSE(first.IsActive());
    highest = 0;
    for (int i = 0; i < 45; ++i) {
        Frames(1);
        highest = std::max(highest, Alpha(a));
    }
    EXPECT_NEAR(highest, 1, 0.02f);

    const Sequence second = a->blinkLoop();
    a->gameObject()->SetActive(false);
    EXPECT_FALSE(second.IsActive());
    a->gameObject()->SetActive(true);
    EXPECT_TRUE(a->blinkLoop().IsActive());
}

// Nested builder: a step inside a sequence closed at 0.5 s starts 0.5 s in; a finished root
// leaves the stack by itself, and only itself.
TEST_F(UICommonAnimationTest, FinishedRootsLeaveTheStackByIdentity) {
    UICommonAnimation* a = Item(Name::None);
    a->gameObject()->SetActive(true);
    a->SeqStart();
    a->LocalMoveX(100, 1, 1);
    a->SeqEnd(0.5f);
    EXPECT_EQ(a->StackDepth(), 1u);
    Frames(27);  // 0.45 s
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 0);
    Frames(33);  // 1.0 s
    EXPECT_NEAR(a->transform()->localPosition().x, 50, 2);
    a->SeqStart();  // left open above the running root
    Frames(40);
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 100);
    ASSERT_EQ(a->StackDepth(), 1u);
    EXPECT_FALSE(a->GetCurrentSeq().IsPlaying());  // the open one, still paused
    a->ClearStackSequence();
    EXPECT_EQ(a->StackDepth(), 0u);
}

// Scale with a 2-vector zeroes z and sets its ease on the whole sequence; a move's ease is its own.
TEST_F(UICommonAnimationTest, ScaleVectorsAndEasePlacement) {
    UICommonAnimation* a = Item(Name::None);
    a->gameObject()->SetActive(true);
    a->SeqStart();
    a->LocalMoveX(10, 0.1f, static_cast<int>(Ease::Linear));
    a->Scale(Vector2{3, 4}, 0.1f, static_cast<int>(Ease::OutBack));
    Sequence open = a->GetCurrentSeq();
    EXPECT_EQ(open.GetEase(), Ease::OutBack);
    a->SeqEnd();
    Frames(20);
    EXPECT_EQ(a->transform()->localScale(), (Vector3{3, 4, 0}));
    a->Scale(Vector3{1, 1, 1}, 0.1f);
    Frames(10);
    EXPECT_EQ(a->transform()->localScale(), (Vector3{1, 1, 1}));
}

// Without a widget, fades are skipped with one error line, not a crash; SetCurAlpha falls back to
// the panel.
TEST_F(UICommonAnimationTest, MissingWidgetIsOneErrorLine) {
    auto* a = panel->gameObject()->AddComponent<UICommonAnimation>();
    LogCapture log;
    a->PlayShow();
    a->PlayBlink();
    a->Fade(0, 1);
    Frames(30);
    const std::vector<std::string> errors = log.Texts(LogType::Error);
    EXPECT_EQ(
        std::count_if(errors.begin(), errors.end(),
                      [](const std::string& e) { return e.find("no widget to fade") != std::string::npos; }),
        1);
    a->SetCurAlpha(0.25f);
    EXPECT_FLOAT_EQ(panel->alpha(), 0.25f);
}

// FadeContainer(0.2, 0, 0.3) fades the widget and every skeleton on an active object below
// between 0.2 s and 0.5 s of the sequence; a skeleton on an inactive object keeps its alpha.
TEST_F(UICommonAnimationTest, FadeContainerTakesTheSkeletonsBelow) {
    UICommonAnimation* a = Item(Name::None);
    a->gameObject()->SetActive(true);
    SkeletonComponent* child = SkeletonBelow(a, "child");
    SkeletonComponent* grandchild = SkeletonBelow(child, "grandchild");
    SkeletonComponent* hidden = SkeletonBelow(a, "hidden", false);
    a->FadeContainer(0.2f, 0, 0.3f);
    Frames(10);  // 0.17 s
    EXPECT_FLOAT_EQ(Alpha(a), 0.8f);
    EXPECT_FLOAT_EQ(Alpha(child), 1);
    Frames(11);  // 0.35 s
    for (float alpha : {Alpha(child), Alpha(grandchild)}) {
        EXPECT_GT(alpha, 0.1f);
        EXPECT_LT(alpha, 0.9f);
    }
    EXPECT_LT(Alpha(a), 0.7f);
    Frames(10);  // 0.52 s
    EXPECT_FLOAT_EQ(Alpha(a), 0);
    EXPECT_FLOAT_EQ(Alpha(child), 0);
    EXPECT_FLOAT_EQ(Alpha(grandchild), 0);
    EXPECT_FLOAT_EQ(Alpha(hidden), 1);
}

// FadeSpine fades the skeleton found on enable and raises without one; SetCurAlpha on an object
// with only a panel sets the panel and the skeletons below, on one with nothing it does nothing.
TEST_F(UICommonAnimationTest, SkeletonFadesAndAlphas) {
    GameObject* object = GameObject::Create("Spine item");
    object->SetActive(false);
    object->transform()->SetParent(panel->transform(), false);
    auto* own = object->AddComponent<SkeletonComponent>();
    own->skeletonDataAsset = data;
    auto* a = object->AddComponent<UICommonAnimation>();
    object->SetActive(true);
    EXPECT_EQ(a->skeletonAnim.Get(), own);
    a->FadeSpine(0.5f, 0.1f);
    Frames(10);
    EXPECT_FLOAT_EQ(Alpha(own), 0.5f);
    a->SetCurAlpha(0.3f);
    EXPECT_FLOAT_EQ(Alpha(own), 0.3f);

    UICommonAnimation* bare = Item(Name::None);
    bare->gameObject()->SetActive(true);
    EXPECT_THROW(bare->FadeSpine(0, 1), DestroyedObjectException);

    auto* onPanel = panel->gameObject()->AddComponent<UICommonAnimation>();
    SkeletonComponent* below = SkeletonBelow(panel, "below");
    SkeletonComponent* hidden = SkeletonBelow(panel, "hidden", false);
    onPanel->SetCurAlpha(0.25f);
    EXPECT_FLOAT_EQ(panel->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(Alpha(below), 0.25f);
    EXPECT_FLOAT_EQ(Alpha(own), 0.25f);
    EXPECT_FLOAT_EQ(Alpha(hidden), 1);
    GameObject* empty = GameObject::Create("empty");
    SkeletonComponent* under = SkeletonBelow(empty->transform(), "under");
    empty->AddComponent<UICommonAnimation>()->SetCurAlpha(0.1f);
    EXPECT_FLOAT_EQ(Alpha(under), 1);
}

}  // namespace
