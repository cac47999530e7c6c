/*
 * Checks that a pointer event handed to InputFeed::Deliver reaches both the native touch queue and
 * the engine's touches, and that a recorded session replays to the same result. The table cases
 * deliver events, drain the native queue into text, run one frame and compare what a watching
 * behaviour saw. The session test runs seven frames under InputRecorder, parses the file back and
 * plays it through InputReplay to a second watcher. All of this state is process-wide, so the
 * plain tests reset it at both ends.
 */
#include "engine/window/InputFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/native/NativeLibrary.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/window/InputRecorder.h"
#include "engine/window/InputRecording.h"
#include "engine/window/InputReplay.h"
#include "host/app/HostAssembly.h"
#include "support/TempDir.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

using Kind = PointerEvent::Kind;
using Phase = PointerEvent::Phase;

// Popping empties the queue, so a second call would give "-"; records are listed in the order they
// were queued.
std::string DescribeNative() {
    std::string text;
    while (auto record = NativeLibrary::PopTouchEvent()) {
        text += (text.empty() ? "" : " ") + std::to_string(record->FingerId) + ":" +
                std::to_string(record->ActionType) + "@" + std::to_string(record->X) + "," +
                std::to_string(record->Y);
    }
    return text.empty() ? "-" : text;
}

// What each frame's Update saw, one word per touch, frames joined by " | ".
class TouchWatcher : public Cloneable<TouchWatcher, Behaviour> {
public:
    std::vector<std::string> frames;

protected:
    void Update() override {
        // Indexed by the phase's numeric value, so the names must stay in the order of the touch
        // phase enum.
        static const char* phases[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        std::string text;
        for (const Touch& touch : Input::touches()) {
            text += (text.empty() ? "" : " ") + std::string("f") + std::to_string(touch.fingerId) + ":" +
                    phases[static_cast<int>(touch.phase)] + "@" +
                    std::to_string(static_cast<int>(touch.position.x)) + "," +
                    std::to_string(static_cast<int>(touch.position.y));
        }
        // A frame without touches still adds "-", so entry i stands for frame i + 1 and a missing
        // or extra frame shows in the joined text.
        frames.push_back(text.empty() ? "-" : text);
    }
};

std::string Join(const std::vector<std::string>& frames) {
    std::string text;
    for (const std::string& frame : frames) {
        text += (text.empty() ? "" : " | ") + frame;
    }
    return text;
}

struct FeedCase {
    const char* name;
    std::vector<PointerEvent> events;
    // The native queue's records (finger:action@x,y, origin top left) and the engine's touches
    // (origin bottom left) in the frame after.
    const char* native;
    const char* touches;
};

class InputFeedTest : public PlomTest::ProcessTest, public ::testing::WithParamInterface<FeedCase> {};

}  // namespace

TEST_P(InputFeedTest, FeedsTheNativeQueueAndTheEngineAlike) {
    Screen::SetResolution(720, 1280);
    Player player;
    ScopedConnection frame = GameCore::AttachHostFrame(player);
    auto* watcher = GameObject::Create("watcher")->AddComponent<TouchWatcher>();
    // Everything is delivered before the first frame, so a press and a move fold into one touch:
    // Began, at the position of the later event.
    for (const PointerEvent& event : GetParam().events) {
        InputFeed::Deliver(event);
    }
    EXPECT_EQ(DescribeNative(), GetParam().native);
    player.Frame();
    EXPECT_EQ(Join(watcher->frames), GetParam().touches);
}

// The native side keeps y from the top and the engine flips it with the height of 1280: y 60
// becomes 1280 - 60 = 1220, and 1279, the bottom row, becomes 1. A second press of a held button
// is dropped whole, so its position 6,6 shows on neither side.
INSTANTIATE_TEST_SUITE_P(
    Events, InputFeedTest,
    ::testing::Values(
        FeedCase{"LeftButtonIsFingerZero",
                 {{Kind::Mouse, 0, Phase::Down, 100, 50}, {Kind::Mouse, 0, Phase::Move, 110, 60}},
                 "0:1@100,50 0:2@110,60",
                 "f0:Began@110,1220"},
        FeedCase{
            "TouchKeepsItsFinger", {{Kind::Touch, 3, Phase::Down, 0, 1279}}, "3:1@0,1279", "f3:Began@0,1"},
        FeedCase{"HoverIsNoTouch", {{Kind::Mouse, 0, Phase::Move, 5, 5}}, "-", "-"},
        FeedCase{"RightButtonIsNoTouch",
                 {{Kind::Mouse, 1, Phase::Down, 5, 5}, {Kind::Mouse, 1, Phase::Up, 5, 5}},
                 "-",
                 "-"},
        FeedCase{"ReleaseWithoutPressIsDropped", {{Kind::Mouse, 0, Phase::Up, 5, 5}}, "-", "-"},
        FeedCase{"SecondPressWithoutReleaseIsOne",
                 {{Kind::Mouse, 0, Phase::Down, 5, 5}, {Kind::Mouse, 0, Phase::Down, 6, 6}},
                 "0:1@5,5",
                 "f0:Began@5,1275"}),
    [](const auto& row) { return std::string(row.param.name); });

// A session recorded while events arrive is replayed to the same frames and the same touches.
TEST(InputSessionTest, ReplaySeesWhatTheRecordedSessionSaw) {
    PlomTest::ResetProcess();
    PlomTest::TempDir dir;
    const std::string path = dir / "session.txt";
    // Events arriving before frames 2, 2, 4 and 6 (a tap, a drag, a lift).
    const std::vector<std::pair<int, PointerEvent>> arriving{
        {2, {Kind::Mouse, 0, Phase::Down, 10, 20}},
        {2, {Kind::Mouse, 0, Phase::Move, 11, 21}},
        {4, {Kind::Mouse, 0, Phase::Move, 40, 80}},
        {6, {Kind::Mouse, 0, Phase::Up, 40, 80}},
    };
    std::string recorded;
    {
        Screen::SetResolution(180, 320);
        ASSERT_TRUE(InputRecorder::Start(path, 180, 320, 60));
        Player player;
        ScopedConnection frame = GameCore::AttachHostFrame(player);
        auto* watcher = GameObject::Create("watcher")->AddComponent<TouchWatcher>();
        // Frames count from 1, as in the recording; events go in before the frame they are marked
        // with, so that frame is the one to report them.
        for (int next = 1; next <= 7; ++next) {
            for (const auto& [at, event] : arriving) {
                if (at == next) {
                    InputFeed::Deliver(event);
                }
            }
            player.Frame();
        }
        InputRecorder::Stop();
        recorded = Join(watcher->frames);
    }
    // With a height of 320, y 21 shows as 299 and y 80 as 240. Frame 2 merges press and move,
    // frames 3 and 5 have no event and report Stationary, and the lift is visible in frame 6
    // alone.
    EXPECT_EQ(recorded,
              "- | f0:Began@11,299 | f0:Stationary@11,299 | f0:Moved@40,240 | f0:Stationary@40,240 | "
              "f0:Ended@40,240 | -");

    PlomTest::ResetProcess();
    InputRecording recording;
    std::string error;
    ASSERT_TRUE(InputRecording::Parse(PlomTest::TempDir::Read(path), recording, error)) << error;
    ASSERT_EQ(recording.entries.size(), arriving.size());
    for (std::size_t i = 0; i < arriving.size(); ++i) {
        EXPECT_EQ(recording.entries[i].frame, arriving[i].first);
        EXPECT_EQ(recording.entries[i].event, arriving[i].second);
    }
    // One more than the last event's frame: the idle frame 7 belongs to the session too, otherwise
    // the replay would stop a frame short of the recorded text.
    EXPECT_EQ(recording.FrameCount(), 7);

    // The size comes from the file because the flip of y depends on the height; nothing is
    // delivered by hand from here on.
    Screen::SetResolution(recording.width, recording.height);
    InputReplay::Load(recording);
    Player player;
    ScopedConnection frame = GameCore::AttachHostFrame(player);
    auto* watcher = GameObject::Create("watcher")->AddComponent<TouchWatcher>();
    for (int i = 0; i < recording.FrameCount(); ++i) {
        player.Frame();
    }
    EXPECT_EQ(Join(watcher->frames), recorded);
    PlomTest::ResetProcess();
}

TEST(InputSessionTest, UnreadableFilesAreRefusedWithTheirLine) {
    PlomTest::ResetProcess();
    PlomTest::TempDir dir;
    // On a screen 10 wide the columns run from 0 to 9, so x = 10 on the second line gets the file
    // refused.
    const std::string bad = dir.Write("bad.txt", "plom-input 1 10 10 60\n2 mouse 0 down 10 1\n");
    EXPECT_FALSE(InputReplay::LoadFile(bad));
    EXPECT_FALSE(InputReplay::LoadFile(dir / "missing.txt"));
    EXPECT_EQ(InputReplay::loaded(), nullptr);
    EXPECT_FALSE(InputRecorder::Start(dir / "no/such/dir/x.txt", 10, 10, 60));
    PlomTest::ResetProcess();
}

// A game that never drains the native queue does not grow it without end; the engine's input
// still has every touch.
TEST(InputFeedQueueTest, UndrainedNativeTouchesStopAtABound) {
    PlomTest::ResetProcess();
    Screen::SetResolution(720, 1280);
    int moves = 0;
    Input::OnQueued(
        [&](const InputEvent& event) { moves += event.kind == InputEvent::Kind::TouchMove ? 1 : 0; });
    InputFeed::Deliver({Kind::Touch, 0, Phase::Down, 1, 1});
    // One press and 5000 moves make 5001 records for a queue that stops at 4096, while the
    // listener still counts 5000 moves. The modulo keeps x within 0 to 719, on the screen.
    for (int i = 0; i < 5000; ++i) {
        InputFeed::Deliver({Kind::Touch, 0, Phase::Move, i % 720, 1});
    }
    EXPECT_EQ(NativeLibrary::touchEventCount(), 4096u);
    EXPECT_EQ(moves, 5000);
    PlomTest::ResetProcess();
}
