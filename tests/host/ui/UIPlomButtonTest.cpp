/*
 * Tests animated, throttled buttons and the tab bar built from them. Static sound and lock hooks
 * and per-button callbacks append to one trace string, so a single comparison checks both which
 * hooks ran and in what order. Touches are queued on the UI camera and take effect as frames run,
 * and tests clear the trace before the step they measure. The throttle's end time is static, so
 * tests that depend on it reset it first. The tab bar tests record reported indices and read the
 * selection from which button is disabled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIScreen.h"
#include "engine/base/Log.h"
#include "engine/scene/Time.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UITabBar.h"

namespace {

using namespace Engine;
using GameCore::UIButtonAnimType;
using GameCore::UIPlomButton;
using GameCore::UITabBar;

// Buttons pressed and clicked by real touches through the product's frame; what each hook saw is
// written to one trace.
class UIPlomButtonTest : public PlomTest::UIScreenTest {
protected:
    void SetUp() override {
        UIScreenTest::SetUp();
        UIPlomButton::SetPlayButtonSoundCallBack(
            [this](const std::string& s) { trace += "sound(" + s + ") "; });
        UIPlomButton::SetAnimLockScreenCallBack([this] { trace += "lock "; });
        UIPlomButton::SetAnimUnlockScreenCallBack([this] { trace += "unlock "; });
    }
    // The lambdas keep the name as a bare pointer, so it must outlive the button; callers pass
    // string literals. With a duration of 0 the press scale shows within the touch's own frame.
    UIPlomButton* Button(const char* name, float x, UIButtonAnimType type = UIButtonAnimType::None) {
        UIPlomButton* b = Add<UIPlomButton>(name, x, 0);
        b->duration = 0;
        b->animType = type;
        b->Init([this, name] { trace += std::string("action:") + name + " "; });
        b->SetClickCallback([this, name] { trace += std::string("click:") + name + " "; });
        return b;
    }

    std::string trace;
};

// The shared window: an action of one throttled button refuses the next press and click of
// every throttled button until it ends; an unthrottled button neither waits nor opens it.
TEST_F(UIPlomButtonTest, ClickThrottleIsSharedByThrottledButtons) {
    struct Case {
        const char* name;
        float secondCD;
        int framesBetween;  // 1/60 s each, after the first click
        bool secondRuns;
    };
    // 4 frames are about 0.07 s, so the first button's window is still open; 18 frames are 0.3 s,
    // by which time it has ended. The last case waits no frames and must run all the same.
    const Case cases[] = {
        {"inside the window", 0.25f, 4, false},
        {"after the window", 0.25f, 18, true},
        {"unthrottled button", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end time is static and would otherwise carry over from the previous case.
        UIPlomButton::freezeEndTime = 0;
        UIPlomButton* first = Button("a", -30);
        // An animated type is needed here, because a button of type None does not change scale
        // when pressed.
        UIPlomButton* second = Button("b", 30, UIButtonAnimType::WithEvent);
        second->customClickCD = c.secondCD;
        Frames(1);
        Tap(first);
        Frames(c.framesBetween);
        trace.clear();
        const Vector3 before = second->transform()->localScale();
        Touch(second, UICamera::TouchPhase::Began);
        EXPECT_EQ(second->isPressing(), c.secondRuns);
        EXPECT_EQ(second->transform()->localScale() != before, c.secondRuns);
        Touch(second, UICamera::TouchPhase::Ended);
        // A refused click leaves no trace at all, not even the click callback or the sound. The
        // unlock is absent because the animation is still running.
        EXPECT_EQ(trace, c.secondRuns ? "click:b sound() action:b lock " : "");
        Object::DestroyImmediate(first->gameObject());
        Object::DestroyImmediate(second->gameObject());
    }
}

// Where the action falls against the click animation, and what a disallowed action still does.
TEST_F(UIPlomButtonTest, AnimationTypesOrderTheAction) {
    struct Case {
        const char* name;
        UIButtonAnimType type;
        bool canExecute;
        const char* atClick;
        const char* afterAnimation;
    };
    const Case cases[] = {
        {"none", UIButtonAnimType::None, true, "click:a sound() action:a ", ""},
        {"with event", UIButtonAnimType::WithEvent, true, "click:a sound() action:a lock ", "unlock "},
        {"before event", UIButtonAnimType::BeforeEvent, true, "click:a sound() lock ", "unlock action:a "},
        {"action not allowed", UIButtonAnimType::BeforeEvent, false, "click:a sound() lock ", "unlock "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 0 lets this press through and makes the check at the end prove that this
        // click opened the window.
        UIPlomButton::freezeEndTime = 0;
        UIPlomButton* b = Button("a", 0, c.type);
        b->canExecuteEvent = c.canExecute;
        Frames(1);
        Touch(b, UICamera::TouchPhase::Began);
        EXPECT_EQ(b->transform()->localScale() != (Vector3{1, 1, 1}), c.type != UIButtonAnimType::None);
        trace.clear();
        Touch(b, UICamera::TouchPhase::Ended);
        EXPECT_EQ(trace, c.atClick);
        trace.clear();
        // 20 frames are about 0.33 s, enough for the animation to finish and for a delayed action
        // to run.
        Frames(20);  // the click animation lasts 0.25 s
        EXPECT_EQ(trace, c.afterAnimation);
        EXPECT_EQ(b->transform()->localScale(), (Vector3{1, 1, 1}));
        EXPECT_FALSE(b->screenLocked());
        // The window opened when the action was tried, allowed or not.
        EXPECT_GT(UIPlomButton::freezeEndTime, 0.0f);
        Object::DestroyImmediate(b->gameObject());
    }
}

TEST_F(UIPlomButtonTest, SoundNamesFollowTheSettings) {
    UIPlomButton* b = Button("a", 0);
    // Without a throttle the three direct clicks below can follow each other with no frames
    // between.
    b->customClickCD = 0;
    b->customSound = "coin";
    b->OnClickButton();
    // customSound was already set for the first click but is used only once the default sound is
    // off.
    b->playDefaultSound = false;
    b->OnClickButton();
    b->playSound = false;
    b->OnClickButton();
    EXPECT_EQ(trace, "click:a sound() action:a click:a sound(coin) action:a click:a action:a ");
}

// Cut short: deactivating mid-click snaps to the base scale, unlocks and never runs the pending
// action; pausing while held releases the button.
TEST_F(UIPlomButtonTest, DeactivationAndPauseEndAnimations) {
    UIPlomButton* b = Button("a", 0, UIButtonAnimType::BeforeEvent);
    b->transform()->SetLocalScale({2, 2, 1});
    b->SetBaseScale({2, 2, 1});
    Frames(1);
    Tap(b);
    // 3 frames are 0.05 s, so the 0.25 s animation is still running and the action still pending.
    Frames(3);
    ASSERT_TRUE(b->screenLocked());
    trace.clear();
    b->gameObject()->SetActive(false);
    EXPECT_EQ(trace, "unlock ");
    EXPECT_EQ(b->transform()->localScale(), (Vector3{2, 2, 1}));
    Frames(30);
    EXPECT_EQ(trace, "unlock ");

    b->gameObject()->SetActive(true);
    // Clears any open window so that the next press is accepted.
    UIPlomButton::freezeEndTime = 0;
    Touch(b, UICamera::TouchPhase::Began);
    ASSERT_TRUE(b->isPressing());
    Frames(3);
    // Pressing scales x and y to 0.9 of the base, 2 to 1.8, and leaves z alone.
    EXPECT_EQ(b->transform()->localScale(), (Vector3{1.8f, 1.8f, 1}));
    player->SetPaused(true);
    EXPECT_FALSE(b->isPressing());
    player->SetPaused(false);
    Frames(3);
    EXPECT_EQ(b->transform()->localScale(), (Vector3{2, 2, 1}));
}

class UITabBarTest : public PlomTest::UIScreenTest {
protected:
    // The initial index is set before Init, which disables that tab without reporting it: reports
    // stays empty until a selection is made.
    UITabBar* Bar(int selected) {
        UITabBar* bar = panel->gameObject()->AddComponent<UITabBar>();
        bar->seleteIndex = selected;
        for (int i = 0; i < 3; ++i) {
            // Centres at -30, 0 and 30 with widgets 20 wide leave gaps of 10, so a tap reaches one
            // tab only.
            UIPlomButton* b = Add<UIPlomButton>("tab", -30.0f + 30.0f * static_cast<float>(i), 0);
            b->customClickCD = 0;
            bar->btnList.emplace_back(b);
        }
        bar->Init([this](int index) { reports.push_back(index); });
        Frames(1);
        return bar;
    }
    // The selected tab is the disabled one, so this list also shows the selection.
    std::vector<bool> Enabled(UITabBar* bar) {
        std::vector<bool> out;
        for (int i = 0; i < bar->GetCount(); ++i) {
            out.push_back(bar->GetButtonByIndex(i)->isEnabled());
        }
        return out;
    }
    std::vector<int> reports;
};

TEST_F(UITabBarTest, ClickingATabSelectsItOnce) {
    UITabBar* bar = Bar(1);
    EXPECT_EQ(Enabled(bar), (std::vector<bool>{true, false, true}));
    Tap(bar->GetButtonByIndex(2));
    EXPECT_EQ(Enabled(bar), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(reports, (std::vector<int>{2}));
    // Without force, selecting the current tab again reports nothing.
    bar->SetSelectIndex(2, false);
    Tap(bar->GetButtonByIndex(2));  // disabled: no touch reaches it
    EXPECT_EQ(reports, (std::vector<int>{2}));
    // Forced on the selected tab: reported again, and the tab stays disabled.
    bar->SetSelectIndex(2, true);
    EXPECT_EQ(reports, (std::vector<int>{2, 2}));
    EXPECT_EQ(Enabled(bar), (std::vector<bool>{true, true, false}));
}

TEST_F(UITabBarTest, IndicesThatNameNoTabAreRefused) {
    UITabBar* bar = Bar(0);
    // With three tabs the valid indices are 0 to 2, so 3 is the first one past the end.
    for (int index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        LogCapture log;
        bar->SetSelectIndex(index, true);
        bar->SetDefaultSelectIndex(index);
        EXPECT_TRUE(log.Contains(LogType::Error, "UITabBar: no tab at index " + std::to_string(index)));
        EXPECT_EQ(bar->GetSelectIndex(), 0);
        EXPECT_EQ(bar->GetButtonByIndex(index), nullptr);
    }
    EXPECT_EQ(Enabled(bar), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(reports.empty());
}

// A button that outlives its bar still clicks, selecting nothing.
TEST_F(UITabBarTest, ButtonsOutliveTheirBar) {
    UITabBar* bar = Bar(0);
    UIPlomButton* last = bar->GetButtonByIndex(2);
    // Destroys only the component; the panel object and its buttons stay.
    Object::DestroyImmediate(bar);
    last->OnClickButton();
    EXPECT_TRUE(reports.empty());
}

// A copied bar holds the copied buttons, not the original's.
TEST_F(UITabBarTest, CopiesSelectTheirOwnButtons) {
    UITabBar* bar = Bar(0);
    // The bar sits on the panel object and the buttons are its children, so copying that object
    // copies both.
    GameObject* copy = GameObject::Instantiate(*bar->gameObject(), nullptr, false);
    auto* copied = copy->GetComponent<UITabBar>();
    ASSERT_EQ(copied->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copied->GetButtonByIndex(i)->transform()->parent(), copy->transform());
    }
}

}  // namespace
