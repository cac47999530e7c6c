#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/SpringPanel.h"
#include "engine/widgets/UIDragScrollView.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetFixture.h"

using namespace Engine;

namespace WidgetTest {
namespace {

using P = UICamera::TouchPhase;

// A vertical list clipped to 40x40 around the middle of the screen: six rows of 10, the first
// at the top of the window, each passing its touches to the scroll view.
class ScrollView : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        GameObject* object = GameObject::Create("List");
        object->transform()->SetParent(rootObject->transform(), false);
        list = object->AddComponent<UIPanel>();
        list->SetDepth(1);
        list->SetClipping(UIClipping::HardClip);
        list->SetBaseClipRegion({0, 0, 40, 40});
        view = object->AddComponent<UIScrollView>();
        view->movement = UIScrollView::Movement::Vertical;
        view->onStoppedMoving = [this] { ++stopped; };
        for (int i = 0; i < rows; ++i) {
            UISprite* row = AddSprite("Row" + std::to_string(i), "red", 0, 15 - i * 10, 40, 10, 0, object);
            AddCollider(row);
            row->gameObject()->AddComponent<UIDragScrollView>();
        }
        Frame();
    }
    // Presses at fromY and moves through the points, one frame each; the finger stays down.
    float Hold(float fromY, std::initializer_list<float> through) {
        Touch(0, P::Began, 0, fromY);
        Frame();
        float last = fromY;
        for (float y : through) {
            Touch(0, P::Moved, 0, y);
            Frame();
            last = y;
        }
        return last;
    }
    void Release(float atY) {
        Touch(0, P::Ended, 0, atY);
        Frame();
    }
    void Drag(float fromY, std::initializer_list<float> through) { Release(Hold(fromY, through)); }
    float y() const { return view->transform()->localPosition().y; }

    int rows = 6;
    UIPanel* list = nullptr;
    UIScrollView* view = nullptr;
    int stopped = 0;
};

// The content follows the finger from where the drag began (no jump), and the window stays put:
// the clip offset moves the other way.
TEST_F(ScrollView, DragMovesContentNotTheWindow) {
    const float last = Hold(0, {12, 22, 32});
    EXPECT_NEAR(y(), 20.0f, 1e-3f);
    EXPECT_NEAR(list->clipOffset().y, -y(), 1e-4f);
    const Vector4 region = list->finalClipRegion();
    EXPECT_NEAR(region.y + y(), 0.0f, 1e-4f);
    EXPECT_EQ(view->transform()->localPosition().x, 0.0f);
    Release(last);
}

// Pulled past its top, the list moves at half speed, and after the release a spring brings it
// back to a whole-number position inside the panel; the stop is announced once, after the spring.
TEST_F(ScrollView, SpringsBackIntoTheWindow) {
    const float last = Hold(0, {-12, -22, -32, -42});
    // The first step moves in full (the list was inside), the next two at half speed.
    EXPECT_NEAR(y(), -20.0f, 1e-3f);
    Release(last);
    EXPECT_EQ(stopped, 0);
    Frame(120);
    EXPECT_EQ(y(), 0.0f);
    EXPECT_FALSE(view->gameObject()->GetComponent<SpringPanel>()->enabled());
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(list->clipOffset(), (Vector2{0, 0}));
}

// A flick leaves momentum: the list keeps going after the finger lifts, then stops within bounds.
TEST_F(ScrollView, FlickCoastsAndStops) {
    Drag(0, {12, 17, 22});
    const float released = y();
    Frame(2);
    EXPECT_GT(y(), released);
    Frame(200);
    EXPECT_EQ(stopped, 1);
    const Bounds b = view->bounds();
    const Vector3 c = list->CalculateConstrainOffset({b.min().x, b.min().y}, {b.max().x, b.max().y});
    EXPECT_LT(std::abs(c.y), 0.5f);
}

class ScrollViewThatFits : public ScrollView {
protected:
    void SetUp() override {
        rows = 3;
        ScrollView::SetUp();
        view->disableDragIfFits = true;
    }
};

TEST_F(ScrollViewThatFits, RefusesToMove) {
    Drag(0, {12, 32});
    EXPECT_EQ(y(), 0.0f);
    view->Scroll(3);
    Frame(10);
    EXPECT_EQ(y(), 0.0f);
}

}  // namespace
}  // namespace WidgetTest
