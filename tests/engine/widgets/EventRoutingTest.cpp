/*
 * Feeds touches, mouse moves and wheel turns to the UI camera and checks which widgets hear which
 * events, and in what order. A Recorder on each test widget appends to one shared journal, which
 * the fixtures clear in SetUp. Tests queue input, run Frame() to have it delivered, then compare
 * the joined journal with one expected string, so a missing, extra or misplaced event fails. The
 * first fixture routes touches among overlapping widgets and panels; the second uses a single
 * sprite for timing, hover, destruction and buttons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/scene/Input.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UIEventListener.h"
#include "engine/widgets/UIEventReceiver.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetFixture.h"

using namespace Engine;

namespace WidgetTest {
namespace {

// Shared by all recorders and kept for the life of the process, so a test that doesn't clear it
// would see the events of earlier ones.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Writes every event its object gets as "Name:event".
class Recorder : public Cloneable<Recorder, Behaviour>, public UIEventReceiver {
public:
    void OnPress(bool p) override { Note(p ? "press" : "release"); }
    void OnClick() override { Note("click"); }
    void OnDoubleClick() override { Note("double"); }
    void OnDragStart() override { Note("dragstart"); }
    void OnDragEnd() override { Note("dragend"); }
    // A null object is written as "drop()" instead of being dereferenced.
    void OnDrop(GameObject* dropped) override { Note("drop(" + (dropped ? dropped->name : "") + ")"); }
    void OnHover(bool over) override { Note(over ? "hover" : "unhover"); }
    // The cast drops the fraction, so a delta of 3 reads "scroll(3)" and not "scroll(3.000000)".
    void OnScroll(float delta) override { Note("scroll(" + std::to_string(static_cast<int>(delta)) + ")"); }

private:
    // The entry is a new string holding its own copy of the name, so it stays readable after the
    // object is destroyed.
    void Note(const std::string& what) { Journal().push_back(gameObject()->name + ":" + what); }
};

std::string Joined() {
    std::string text;
    for (const std::string& line : Journal()) {
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// One touch event, in the same coordinates the sprites are placed in. The routing test runs a
// frame after each.
struct Step {
    UICamera::TouchPhase phase;
    float x;
    float y;
};

struct RoutingCase {
    const char* name;
    std::vector<Step> steps;
    const char* events;
};

using P = UICamera::TouchPhase;

// A, B overlap with B deeper; D sits in a deeper panel under E, which has a higher widget depth;
// F is in a panel clipped to its left half; G has its collider switched off, over A.
class EventRouting : public WidgetFixture, public ::testing::WithParamInterface<RoutingCase> {
protected:
    void SetUp() override {
        // Runs first because the lines below use the camera, panel and root object of the base
        // fixture.
        WidgetFixture::SetUp();
        Journal().clear();
        // The gap between the two thresholds lets a touch be both a drag and a click, which
        // ShortDragStillClicks relies on.
        uiCamera->dragThreshold = 4;
        uiCamera->clickThreshold = 10;
        // Positions are centres: A covers x -28 to -4 and B covers -20 to 4, so x = -12 hits both
        // and x = -26 hits A but not B.
        Make("A", -16, 0, 24, 24, 1, panel);
        Make("B", -8, 0, 24, 24, 3, panel);
        Make("E", 16, 0, 20, 20, 10, panel);
        UIPanel* deeper = MakePanel("Deeper", 2);
        Make("D", 16, 0, 20, 20, 0, deeper);
        UIPanel* clipped = MakePanel("Clipped", 4);
        clipped->SetClipping(UIClipping::HardClip);
        // The region is a centre and a size, so it shows x from -20 to -12, while F spans -24 to
        // -8. A touch at -18 is inside both; one at -10 is on F but clipped away.
        clipped->SetBaseClipRegion({-16, -24, 8, 8});
        Make("F", -16, -24, 16, 8, 0, clipped);
        // G covers x -29 to -23 with a higher depth than A, so it would take the touches at x =
        // -26 if its collider were on.
        UISprite* g = Make("G", -26, 0, 6, 6, 9, panel);
        g->gameObject()->GetComponent<BoxCollider>()->enabled = false;
        Frame();
    }
    UIPanel* MakePanel(const std::string& name, int depth) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetParent(rootObject->transform(), false);
        auto* p = object->AddComponent<UIPanel>();
        p->SetDepth(depth);
        return p;
    }
    // Every widget gets its own collider and Recorder, so an event sent to the wrong one shows up
    // in the journal too.
    UISprite* Make(const std::string& name, int x, int y, int w, int h, int depth, UIPanel* owner) {
        UISprite* s = AddSprite(name, "red", x, y, w, h, depth, owner->gameObject());
        AddCollider(s);
        s->gameObject()->AddComponent<Recorder>();
        return s;
    }
};

TEST_P(EventRouting, TouchesReachTheRightWidget) {
    for (const Step& step : GetParam().steps) {
        Touch(0, step.phase, step.x, step.y);
        Frame();
    }
    EXPECT_EQ(Joined(), GetParam().events);
}

// ShortDragStillClicks moves 6, past the drag threshold of 4 but within the click threshold of 10,
// so it gets drag events and a click. LongDragIsNoClick moves 20 and loses the click. The drop
// goes to the widget under the finger, which may be the dragged one itself, while dragend and
// release stay with the widget that was pressed.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventRouting,
    ::testing::Values(
        RoutingCase{"OverlapGoesToHigherDepth", {{P::Began, -12, 0}, {P::Ended, -12, 0}}, "B:press B:release B:click"},
        RoutingCase{"OnlyA", {{P::Began, -26, 0}, {P::Ended, -26, 0}}, "A:press A:release A:click"},
        RoutingCase{"PanelDepthBeatsWidgetDepth", {{P::Began, 16, 0}, {P::Ended, 16, 0}}, "D:press D:release D:click"},
        RoutingCase{"ShortDragStillClicks",
                    {{P::Began, -26, 4}, {P::Moved, -26, -2}, {P::Ended, -26, -2}},
                    "A:press A:dragstart A:drop(A) A:dragend A:release A:click"},
        RoutingCase{"LongDragIsNoClick",
                    {{P::Began, -26, 10}, {P::Moved, -26, 0}, {P::Moved, -26, -10}, {P::Ended, -26, -10}},
                    "A:press A:dragstart A:drop(A) A:dragend A:release"},
        RoutingCase{"ReleasedOverAnotherWidget",
                    {{P::Began, -26, 0}, {P::Moved, 0, 0}, {P::Moved, 16, 0}, {P::Ended, 16, 0}},
                    "A:press A:dragstart D:drop(A) A:dragend A:release"},
        RoutingCase{"ClippedAwayPartTakesNothing", {{P::Began, -10, -24}, {P::Ended, -10, -24}}, ""},
        RoutingCase{"VisiblePartOfClippedWidget", {{P::Began, -18, -24}, {P::Ended, -18, -24}},
                    "F:press F:release F:click"},
        RoutingCase{"DisabledColliderLetsThrough", {{P::Began, -26, 0}, {P::Ended, -26, 0}}, "A:press A:release A:click"},
        RoutingCase{"EmptySpace", {{P::Began, 0, 28}, {P::Ended, 0, 28}}, ""},
        RoutingCase{"MoveWithoutPressIsIgnored", {{P::Moved, -26, 0}, {P::Ended, -26, 0}}, "",}),
    [](const ::testing::TestParamInfo<RoutingCase>& row) { return std::string(row.param.name); });

class Events : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        Journal().clear();
        sprite = AddSprite("S", "red", 0, 0, 20, 20, 0);
        AddCollider(sprite);
        sprite->gameObject()->AddComponent<Recorder>();
        Frame();
    }
    // Press and release fall in separate frames at the same point, so no drag can start.
    void Tap(float x = 0, float y = 0) {
        Touch(0, P::Began, x, y);
        Frame();
        Touch(0, P::Ended, x, y);
        Frame();
    }
    UISprite* sprite = nullptr;
};

// Two taps within the double-click time: two clicks and one double click; slower ones are not.
TEST_F(Events, DoubleClickOnlyWithinItsTime) {
    Tap();
    Tap();
    EXPECT_EQ(Joined(), "S:press S:release S:click S:press S:release S:click S:double");
    Journal().clear();
    // Lets the double-click time run out, so that the next tap isn't paired with an earlier one.
    Frame(30);
    Tap();
    EXPECT_EQ(Joined(), "S:press S:release S:click");
}

// What a window tells the engine reaches the widgets the same way: touches, the mouse and its wheel.
TEST_F(Events, EngineInputReachesWidgets) {
    Input::Queue(InputEvent{InputEvent::Kind::TouchDown, 0, ScreenPoint(2, 2)});
    Frame();
    Input::Queue(InputEvent{InputEvent::Kind::TouchUp, 0, ScreenPoint(2, 2)});
    Frame();
    EXPECT_EQ(Joined(), "S:press S:release S:click");
    Journal().clear();
    Input::Queue(InputEvent{InputEvent::Kind::MouseMove, 0, ScreenPoint(1, 1)});
    Frame();
    InputEvent wheel{InputEvent::Kind::MouseWheel, 0, ScreenPoint(1, 1)};
    wheel.wheelDelta = 2;
    Input::Queue(wheel);
    Frame();
    // The sprite covers -10 to 10 on both axes, so this point is off it and ends the hover.
    Input::Queue(InputEvent{InputEvent::Kind::MouseMove, 0, ScreenPoint(-30, -30)});
    Frame();
    EXPECT_EQ(Joined(), "S:hover S:scroll(2) S:unhover");
}

// Gestures find their object through the UI camera once the toolkit joined the frame.
TEST_F(Events, GesturesPickThroughTheUICamera) {
    EXPECT_EQ(GestureRecognizer::Pick(ScreenPoint(3, -3)), sprite->gameObject());
    EXPECT_EQ(GestureRecognizer::Pick(ScreenPoint(25, 25)), nullptr);
}

// All three inputs wait for a single frame. They have to be handled one by one in queue order,
// since keeping just the last position would lose the hover and the scroll.
TEST_F(Events, HoverAndScrollFollowThePointer) {
    UICamera::QueuePointer(ScreenPoint(0, 0));
    UICamera::QueueScroll(ScreenPoint(0, 0), 3);
    UICamera::QueuePointer(ScreenPoint(30, 30));
    Frame();
    EXPECT_EQ(Joined(), "S:hover S:scroll(3) S:unhover");
}

// A widget that moves or grows takes its collider along.
TEST_F(Events, CollidersFollowTheWidget) {
    // The sprite now covers x -20 to 20 and y -5 to 5. The tap at (17, 0) would have missed the
    // old 20x20 shape, and the one at (0, 8) would have hit it.
    sprite->SetDimensions(40, 10);
    Tap(17, 0);
    EXPECT_EQ(Joined(), "S:press S:release S:click");
    Journal().clear();
    Tap(0, 8);
    EXPECT_EQ(Joined(), "");
}

// A handler that destroys its own object, or the object under a held finger being destroyed,
// ends the gesture quietly.
TEST_F(Events, ObjectDestroyedMidGesture) {
    auto* listener = UIEventListener::Get(sprite->gameObject());
    EXPECT_EQ(UIEventListener::Get(sprite->gameObject()), listener);
    // Destroys the object while its press is still being handled. After the next frame neither
    // sprite nor listener may be used.
    listener->onPress = [](GameObject* object, bool) { Object::DestroyImmediate(object); };
    Touch(0, P::Began, 0, 0);
    Frame();
    // Both touches arrive with the pressed object already gone, so no drag, release or click may
    // follow.
    Touch(0, P::Moved, 10, 0);
    Touch(0, P::Ended, 10, 0);
    Frame();
    EXPECT_EQ(Joined(), "S:press");
    EXPECT_EQ(UIEventListener::Get(nullptr), nullptr);
}

TEST_F(Events, ListenerHearsClicksWithItsObject) {
    GameObject* clicked = nullptr;
    UIEventListener::Get(sprite->gameObject())->onClick = [&clicked](GameObject* object) { clicked = object; };
    Tap();
    EXPECT_EQ(clicked, sprite->gameObject());
}

// Tints by state, the click list, and a disabled button that takes no touch.
TEST_F(Events, ButtonTintsAndClicks) {
    auto* button = sprite->gameObject()->AddComponent<UIButton>();
    // Without a fade time the tint is complete in the frame that changes the state, so the colours
    // can be compared exactly.
    button->duration = 0;
    int clicks = 0;
    button->onClick.emplace_back([&clicks] { ++clicks; });
    Frame();
    Touch(0, P::Began, 0, 0);
    Frame();
    EXPECT_EQ(sprite->color(), button->pressed);
    Touch(0, P::Ended, 0, 0);
    Frame();
    EXPECT_EQ(sprite->color(), Color::white());
    EXPECT_EQ(clicks, 1);
    button->SetIsEnabled(false);
    // No frame runs in between: disabling the button has to tint the sprite at once.
    EXPECT_EQ(sprite->color(), button->disabledColor);
    Tap();
    EXPECT_EQ(clicks, 1);
    button->SetIsEnabled(true);
    Tap();
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace WidgetTest
