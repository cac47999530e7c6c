#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UIScreen.h"
#include "engine/base/Log.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UISprite.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UIState.h"

namespace {

using namespace Engine;
using GameCore::UIState;

// A state component over three objects: state "A" shows X at (10, 0) and Y, state "B" shows Z
// at (0, 30); every object starts shown at the origin.
class UIStateTest : public PlomTest::UIScreenTest {
protected:
    void SetUp() override {
        UIScreenTest::SetUp();
        owner = GameObject::Create("Owner");
        x = Child("X");
        y = Child("Y");
        z = Child("Z");
        states = owner->AddComponent<UIState>();
        states->states.push_back(State("A", {{x, {10, 0, 0}}, {y, {0, 0, 0}}}));
        states->states.push_back(State("B", {{z, {0, 30, 0}}}));
        states->ResetDefaultValue();
    }
    GameObject* Child(const char* name) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetParent(owner->transform(), false);
        return object;
    }
    // Each entry records its object placed at the given position, which is then put back.
    UIState::State State(const char* name, std::initializer_list<std::pair<GameObject*, Vector3>> entries) {
        UIState::State s;
        s.name = name;
        for (const auto& [object, position] : entries) {
            const Vector3 was = object->transform()->localPosition();
            object->transform()->SetLocalPosition(position);
            auto entry = std::make_shared<UIState::StateTransform>();
            entry->set(object->transform());
            object->transform()->SetLocalPosition(was);
            s.transforms.push_back(entry);
        }
        return s;
    }
    std::string Shown() {
        std::string out;
        for (GameObject* o : {x, y, z}) {
            out += o->activeSelf() ? o->name : "-";
        }
        return out;
    }

    GameObject* owner = nullptr;
    GameObject *x = nullptr, *y = nullptr, *z = nullptr;
    UIState* states = nullptr;
};

TEST_F(UIStateTest, SwitchingHidesEveryStatesObjectsThenShowsTheChosen) {
    states->SetState("B");
    EXPECT_EQ(Shown(), "--Z");
    EXPECT_EQ(z->transform()->localPosition(), (Vector3{0, 30, 0}));
    EXPECT_EQ(states->currentStateName(), "B");
    EXPECT_EQ(states->GetTransform("Z"), z->transform());
    EXPECT_EQ(states->GetTransform("X"), nullptr);

    // A hidden entry keeps its object hidden, and still gets its recorded values.
    states->states[0].transforms[1]->enable = false;
    y->transform()->SetLocalPosition({5, 5, 5});
    states->SetStateAtBool(false);
    EXPECT_EQ(Shown(), "X--");
    EXPECT_EQ(x->transform()->localPosition(), (Vector3{10, 0, 0}));
    EXPECT_EQ(y->transform()->localPosition(), (Vector3{0, 0, 0}));
}

// Names and positions that name no state change nothing but write one error line; a negative
// index reads as no current state.
TEST_F(UIStateTest, MissingStatesAreOneErrorLine) {
    struct Case {
        const char* name;
        std::function<void(UIState&)> call;
        const char* error;
    };
    const Case cases[] = {
        {"unknown name", [](UIState& s) { s.SetState("C"); }, "不存在的状态"},
        {"past the end", [](UIState& s) { s.SetStateAtIndex(2); }, "UIState : 当前没有第 2 个状态"},
        {"negative position", [](UIState& s) { s.SetStateAtIndex(-1); }, "UIState : 当前没有第 -1 个状态"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states->index = 1;
        LogCapture log;
        c.call(*states);
        EXPECT_EQ(log.Texts(LogType::Error), (std::vector<std::string>{c.error}));
        EXPECT_EQ(states->index, 1);
        EXPECT_EQ(Shown(), "XYZ");
    }
    states->index = -1;
    EXPECT_EQ(states->state(), nullptr);
    EXPECT_EQ(states->currentStateName(), "");
    EXPECT_EQ(states->GetTransform("X"), nullptr);
    LogCapture log;
    states->ResetCurrentState();
    EXPECT_TRUE(log.Contains(LogType::Error, "ResetCurrentState 不存在的状态"));
}

// Switching goes by name: numbers as names, and the first of two states with one name.
TEST_F(UIStateTest, PositionsSwitchByName) {
    states->states[0].name = "1";
    states->states[1].name = "0";
    EXPECT_TRUE(states->HasState(1));
    EXPECT_FALSE(states->HasState(2));
    states->SetStateAtIndex(1);
    EXPECT_EQ(Shown(), "--Z");
    states->states.push_back(State("1", {{z, {0, 0, 0}}}));
    states->SetStateAtIndex(2);
    EXPECT_EQ(states->index, 0);
    EXPECT_EQ(Shown(), "XY-");
}

// A button's rest scale follows its state; a sprite made pixel-perfect takes its new picture's size.
TEST_F(UIStateTest, ButtonsAndPixelPerfectSprites) {
    auto* button = z->AddComponent<GameCore::UIPlomButton>();
    states->states[1].transforms[0]->recording.localScale = {2, 3, 1};
    auto atlas = UIAtlas::FromJson(R"({"format": "plom-atlas", "version": 1, "page": "p.png", "width": 64,
        "height": 64, "sprites": [{"name": "big", "x": 0, "y": 0, "width": 40, "height": 24}]})",
                                   MakeObject<Texture2D>(64, 64));
    auto* sprite = z->AddComponent<UISprite>();
    auto entry = std::make_shared<UIState::StateSprite>();
    entry->set(sprite);
    entry->recording = {"big", atlas};
    entry->makePerfect = true;
    states->states[1].uiSprites.push_back(entry);
    states->SetState("B");
    EXPECT_EQ(button->GetBaseScale(), (Vector3{2, 3, 1}));
    EXPECT_EQ(sprite->width(), 40);
    EXPECT_EQ(sprite->height(), 24);
}

// A copy keeps the recorded values (nothing is captured again from the copy's objects) and its
// entries point into the copy.
TEST_F(UIStateTest, CopiesKeepRecordedLooksAndFollowTheirObjects) {
    GameObject* copy = GameObject::Instantiate(*owner);
    auto* copied = copy->GetComponent<UIState>();
    ASSERT_NE(copied, nullptr);
    copied->SetState("A");
    Transform* copiedX = copy->transform()->Find("X");
    EXPECT_EQ(copiedX->localPosition(), (Vector3{10, 0, 0}));
    EXPECT_FALSE(copy->transform()->Find("Z")->gameObject()->activeSelf());
    EXPECT_EQ(Shown(), "XYZ");  // the original is untouched
    EXPECT_EQ(x->transform()->localPosition(), (Vector3{0, 0, 0}));
}

TEST_F(UIStateTest, ResetCurrentStateMovesOnlyWhenAsked) {
    states->SetState("A");
    x->transform()->SetLocalPosition({-7, 0, 0});
    states->ResetCurrentState(true);
    EXPECT_EQ(Shown(), "XY-");
    EXPECT_EQ(x->transform()->localPosition(), (Vector3{-7, 0, 0}));
    EXPECT_EQ(states->states[0].transforms[0]->data.localPosition, (Vector3{-7, 0, 0}));
    states->ResetCurrentState(false);
    EXPECT_EQ(x->transform()->localPosition(), (Vector3{10, 0, 0}));
    EXPECT_EQ(states->states[0].transforms[0]->data.localPosition, (Vector3{10, 0, 0}));
}

}  // namespace
