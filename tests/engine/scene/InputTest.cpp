/*
 * Feeds input events into the static Input state, runs Player frames and checks what game code can
 * read afterwards. The feed cases turn the touches of several frames into one string, so a single
 * comparison covers phase, position, finger order and the frame in which each change shows up. The
 * other tests cover mouse state over successive frames and the path from a queued event to a
 * behaviour's Update. Events have to be queued before the Frame call that should show them.
 */
#include "engine/scene/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneFixture.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"

using namespace Engine;

namespace {

using Kind = InputEvent::Kind;

// Members after the position keep their defaults, so a wheel event, which also carries scroll
// amounts, is built directly as an InputEvent instead.
InputEvent Ev(Kind kind, int id, float x = 0, float y = 0) { return InputEvent{kind, id, {x, y}}; }

// "f0:Began@1,2" per touch, frames joined by " | ".
std::string Describe(const std::vector<Touch>& touches) {
    // Indexed by the numeric value of touch.phase, so the order here must match the order of that
    // enum.
    static const char* phases[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    std::string text;
    for (const Touch& touch : touches) {
        if (!text.empty()) {
            text += ' ';
        }
        // The casts cut coordinates toward zero, so 1.9 would print as 1. The cases use whole
        // numbers to keep the text exact.
        text += "f" + std::to_string(touch.fingerId) + ":" + phases[static_cast<int>(touch.phase)] + "@" +
                std::to_string(static_cast<int>(touch.position.x)) + "," +
                std::to_string(static_cast<int>(touch.position.y));
    }
    // A frame without touches still yields text, so it keeps its place in the joined string: "- |
    // -" means two empty frames.
    return text.empty() ? "-" : text;
}

struct FeedCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    // Events queued before each frame.
    std::vector<std::vector<InputEvent>> frames;
    // Holds one Describe result per entry in frames, in the same order.
    std::string expected;
};

class InputTest : public SceneTest::SceneFixture {};
// Joins the resetting fixture with the parameter source, as TEST_P needs both in one class.
class InputFeedTest : public InputTest, public ::testing::WithParamInterface<FeedCase> {};

}  // namespace

// What each frame's touches show for events queued before it.
TEST_P(InputFeedTest, FramesShowTheQueuedEvents) {
    Player player;
    std::string seen;
    for (const std::vector<InputEvent>& events : GetParam().frames) {
        // An empty list is queued too. Such a frame shows how a touch ages without news, for
        // example Began turning into Stationary.
        Input::Queue(events);
        player.Frame();
        // Describe does not return empty text, so seen is empty just before the first frame and
        // the separator lands only between frames.
        seen += (seen.empty() ? "" : " | ") + Describe(Input::touches());
    }
    EXPECT_EQ(seen, GetParam().expected);
}

// A finger shows one phase per frame, so a change that cannot merge waits for the next frame. In
// ReleaseThenPressAgainInOneGap, frame 2 receives an up and a down: it shows Ended, and the new
// press appears as Began in frame 3. Moves do merge: three events in MovesMergeIntoBegan give one
// Began at the last position, 7,0.
INSTANTIATE_TEST_SUITE_P(
    Input, InputFeedTest,
    ::testing::Values(
        FeedCase{"TapOverThreeFrames",
                 {{Ev(Kind::TouchDown, 0, 1, 2)}, {}, {Ev(Kind::TouchUp, 0, 1, 2)}, {}},
                 "f0:Began@1,2 | f0:Stationary@1,2 | f0:Ended@1,2 | -"},
        // Down and up in one gap: Began is seen, the release one frame later.
        FeedCase{"TapInOneGap",
                 {{Ev(Kind::TouchDown, 0, 5, 5), Ev(Kind::TouchUp, 0, 5, 5)}, {}, {}},
                 "f0:Began@5,5 | f0:Ended@5,5 | -"},
        FeedCase{"MovesMergeIntoBegan",
                 {{Ev(Kind::TouchDown, 0), Ev(Kind::TouchMove, 0, 3, 0), Ev(Kind::TouchMove, 0, 7, 0)},
                  {Ev(Kind::TouchMove, 0, 9, 0), Ev(Kind::TouchUp, 0, 10, 0)}},
                 "f0:Began@7,0 | f0:Ended@10,0"},
        FeedCase{"TwoFingersKeepLandingOrder",
                 {{Ev(Kind::TouchDown, 3, 1, 1), Ev(Kind::TouchDown, 1, 2, 2)}, {Ev(Kind::TouchCancel, 3, 1, 1)}},
                 "f3:Began@1,1 f1:Began@2,2 | f3:Canceled@1,1 f1:Stationary@2,2"},
        // One finger waiting does not hold the other back.
        FeedCase{"WaitingFingerLeavesOthersAlone",
                 {{Ev(Kind::TouchDown, 0), Ev(Kind::TouchUp, 0), Ev(Kind::TouchDown, 1, 4, 4)}, {}},
                 "f0:Began@0,0 f1:Began@4,4 | f0:Ended@0,0 f1:Stationary@4,4"},
        FeedCase{"ReleaseThenPressAgainInOneGap",
                 {{Ev(Kind::TouchDown, 0)}, {Ev(Kind::TouchUp, 0), Ev(Kind::TouchDown, 0, 8, 8)}, {}},
                 "f0:Began@0,0 | f0:Ended@0,0 | f0:Began@8,8"},
        // Hostile: moves and releases of a finger that never landed are dropped.
        FeedCase{"StrayMoveAndReleaseDropped",
                 {{Ev(Kind::TouchMove, 2, 1, 1), Ev(Kind::TouchUp, 2)}, {}},
                 "- | -"},
        FeedCase{"SecondPressWithoutReleaseMoves",
                 {{Ev(Kind::TouchDown, 0)}, {Ev(Kind::TouchDown, 0, 6, 6)}},
                 "f0:Began@0,0 | f0:Moved@6,6"}),
    [](const auto& row) { return std::string(row.param.name); });

// Mouse buttons: down and up for one frame each, held in between; out-of-range buttons read false.
TEST_F(InputTest, MouseButtonsAndWheel) {
    Player player;
    // For mouse buttons the id is the button number. The last two values of the wheel event are
    // the scroll amounts, of which y is checked below.
    Input::Queue(std::vector<InputEvent>{Ev(Kind::MouseMove, 0, 4, 5), Ev(Kind::MouseDown, 0, 4, 5),
                                         InputEvent{Kind::MouseWheel, 0, {4, 5}, 1.0f, 2.5f}});
    player.Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(4, 5));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 2.5f);
    // Mouse input does not produce touches.
    EXPECT_EQ(Input::touchCount(), 0);
    // Nothing is queued for this frame, so the down edge and the wheel amount fall back while the
    // held state stays.
    player.Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 0.0f);
    Input::Queue(Ev(Kind::MouseUp, 0, 6, 6));
    player.Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(7));
    EXPECT_FALSE(Input::GetMouseButtonDown(-1));
    // No finger is down, so even index 0 is out of range and throws instead of returning an empty
    // touch.
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

namespace {

// Notes what Update sees of finger 0.
class TouchReader : public Cloneable<TouchReader, Behaviour> {
public:
    // Must be set before the first frame, because Update writes through it without a check.
    std::vector<std::string>* seen = nullptr;
    void Update() override { seen->push_back(Describe(Input::touches())); }
};

}  // namespace

// An event queued between frames reaches the next frame's Update; listeners hear it at once.
TEST_F(InputTest, EventReachesTheNextUpdate) {
    Player player;
    std::vector<std::string> seen;
    GameObject::Create("reader")->AddComponent<TouchReader>()->seen = &seen;
    std::vector<InputEvent> heard;
    // The callback writes to heard, which is declared first and therefore outlives this
    // connection.
    ScopedConnection listening = Input::OnQueued([&heard](const InputEvent& event) { heard.push_back(event); });
    player.Frame();
    Input::Queue(Ev(Kind::TouchDown, 0, 3, 4));
    // Checked before the next Frame, which proves that the listener ran inside Queue.
    EXPECT_EQ(heard.size(), 1u);
    player.Frame();
    // The "-" comes from the frame that ran before the event was queued.
    EXPECT_EQ(seen, (std::vector<std::string>{"-", "f0:Began@3,4"}));
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
}
