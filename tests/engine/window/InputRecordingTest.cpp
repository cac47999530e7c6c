/*
 * Checks the text form of a recorded input session in both directions. A table of texts goes
 * through InputRecording::Parse, each expected either to parse or to fail with a message
 * containing a given fragment. A separate test builds a recording in memory, writes it with ToText
 * and parses it back. The tests share no state, since each works on its own local recording.
 */
#include "engine/window/InputRecording.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    // Empty: the text parses; else a piece of the error.
    const char* error;
};

class InputRecordingParseTest : public ::testing::TestWithParam<ParseCase> {};

}  // namespace

TEST_P(InputRecordingParseTest, AcceptsWellFormedAndNamesTheFault) {
    const ParseCase& param = GetParam();
    InputRecording recording;
    std::string error;
    const bool parsed = InputRecording::Parse(param.text, recording, error);
    if (param.error[0] == '\0') {
        EXPECT_TRUE(parsed) << error;
    } else {
        EXPECT_FALSE(parsed);
        // The fragment may sit anywhere in the message, so a row pins the line number just where
        // it quotes one.
        EXPECT_NE(error.find(param.error), std::string::npos) << error;
    }
}

// Limits are tested at their edge: on a 720x1280 screen 719,1279 is accepted and x = 720 refused.
// Finger 32 and mouse button 3 are refused as ids, while a wheel's id may be negative. Frames may
// repeat but not fall, so 3 then 3 parses and 5 then 4 fails, for events and the end line alike.
INSTANTIATE_TEST_SUITE_P(
    Texts, InputRecordingParseTest,
    ::testing::Values(
        ParseCase{"HeaderOnly", "plom-input 1 720 1280 60\n", ""},
        ParseCase{"CommentsBlankLinesAndCrLf",
                  "# made by hand\r\n\r\nplom-input 1 720 1280 60\r\n3 mouse 0 down 1 2\r\n", ""},
        ParseCase{"EventsAndEnd",
                  "plom-input 1 720 1280 60\n3 touch 1 down 0 0\n3 touch 1 up 719 1279\n9 end\n", ""},
        ParseCase{"NegativeWheel", "plom-input 1 720 1280 60\n4 wheel -3 move 10 10\n", ""},
        ParseCase{"Empty", "", "line 1: expected the header"},
        ParseCase{"EventBeforeHeader", "3 mouse 0 down 1 2\n", "line 1: expected the header"},
        ParseCase{"OtherVersion", "plom-input 2 720 1280 60\n", "unknown format version"},
        ParseCase{"ZeroWidth", "plom-input 1 0 1280 60\n", "bad screen size"},
        ParseCase{"HugeFrameRate", "plom-input 1 720 1280 100000\n", "bad screen size or frame rate"},
        ParseCase{"FrameZero", "plom-input 1 720 1280 60\n0 mouse 0 down 1 2\n", "line 2: bad frame number"},
        ParseCase{"FrameOverflows", "plom-input 1 720 1280 60\n99999999999 mouse 0 down 1 2\n",
                  "bad frame number"},
        ParseCase{"FramesGoBack", "plom-input 1 720 1280 60\n5 mouse 0 down 1 2\n4 mouse 0 up 1 2\n",
                  "line 3: frame 4 comes after frame 5"},
        ParseCase{"EndBeforeLastEvent", "plom-input 1 720 1280 60\n5 mouse 0 down 1 2\n4 end\n",
                  "comes after"},
        ParseCase{"LineAfterEnd", "plom-input 1 720 1280 60\n5 end\n6 mouse 0 down 1 2\n",
                  "nothing may follow"},
        ParseCase{"UnknownKind", "plom-input 1 720 1280 60\n1 pen 0 down 1 2\n", "unknown kind \"pen\""},
        ParseCase{"UnknownPhase", "plom-input 1 720 1280 60\n1 touch 0 hover 1 2\n", "unknown phase"},
        ParseCase{"TrailingCharacters", "plom-input 1 720 1280 60\n1 touch 0 down 1 2px\n", "position off"},
        ParseCase{"OffTheScreen", "plom-input 1 720 1280 60\n1 touch 0 down 720 2\n",
                  "position off the 720x1280"},
        ParseCase{"NegativePosition", "plom-input 1 720 1280 60\n1 touch 0 down 1 -1\n", "position off"},
        ParseCase{"FingerTooHigh", "plom-input 1 720 1280 60\n1 touch 32 down 1 1\n", "bad id"},
        ParseCase{"MouseButtonTooHigh", "plom-input 1 720 1280 60\n1 mouse 3 down 1 1\n", "bad id"},
        ParseCase{"MissingColumn", "plom-input 1 720 1280 60\n1 touch 0 down 1\n", "expected \"FRAME KIND"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(InputRecordingTest, TextRoundTripsAndCountsFramesToTheEnd) {
    InputRecording recording;
    recording.width = 1080;
    recording.height = 1920;
    recording.frameRate = 30;
    // Two entries share frame 2, the second sits on the last pixel of a 1080x1920 screen, and the
    // wheel has a negative id, so the round trip covers repeats, limits and signs.
    recording.entries = {{2, {PointerEvent::Kind::Mouse, 0, PointerEvent::Phase::Down, 5, 6}},
                         {2, {PointerEvent::Kind::Touch, 4, PointerEvent::Phase::Cancel, 1079, 1919}},
                         {7, {PointerEvent::Kind::Wheel, -2, PointerEvent::Phase::Move, 0, 0}}};
    // Five frames past the last event, so 12 survives the round trip only if ToText writes the
    // end.
    recording.lastFrame = 12;
    InputRecording back;
    std::string error;
    ASSERT_TRUE(InputRecording::Parse(recording.ToText(), back, error)) << error;
    EXPECT_EQ(back.width, 1080);
    EXPECT_EQ(back.height, 1920);
    EXPECT_EQ(back.frameRate, 30);
    EXPECT_EQ(back.entries, recording.entries);
    EXPECT_EQ(back.FrameCount(), 12);

    // Without an end line the last event ends the session.
    back.lastFrame = 0;
    EXPECT_EQ(back.FrameCount(), 7);
}
