#include "host/input/Input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/java/JavaValue.h"
#include "engine/native/NativeLibrary.h"
#include "engine/scene/Application.h"
#include "engine/scene/Screen.h"
#include "host/core/EngineServices.h"
#include "host/files/CorvelInterface.h"
#include "support/java/RecordingJavaScope.h"
#include "support/process/ResetProcess.h"

using Engine::LogType;
using Engine::NativeLibrary;
using Engine::NativeTouchEvent;
using Engine::Vector2;
using QVEngine::Android::AndroidTouchEvent;
using QVEngine::Android::Input;

namespace {

constexpr const char* InputClass = "com.zarvoxa.plomplom.qvengine.AndroidInput";
constexpr const char* SystemClock = "android.os.SystemClock";

void SetOrigin(Vector2 origin) {
    GameCore::EngineServices services;
    services.originResolution = [origin] { return origin; };
    GameCore::EngineServices::Install(std::move(services));
}

void Push(std::int32_t finger, std::int32_t action, std::int32_t x, std::int32_t y, std::int64_t time = 0) {
    NativeTouchEvent record;
    record.FingerId = finger;
    record.ActionType = action;
    record.X = x;
    record.Y = y;
    record.Pressure = 0.5f;
    record.EventTime = time;
    NativeLibrary::PushTouchEvent(record);
}

class AndroidInputTest : public PlomTest::ProcessTest {
protected:
    ~AndroidInputTest() override { GameCore::CorvelInterface::SetResolver({}); }

    Engine::LogCapture log;
    PlomTest::RecordingJavaScope java;
};

struct ScaleCase {
    const char* name;
    Vector2 origin;
    int screenWidth;
    int screenHeight;
    std::int32_t x, y;
    Vector2 expected;
};

class InputScaleTest : public AndroidInputTest, public ::testing::WithParamInterface<ScaleCase> {};

}  // namespace

// Library pixels (start-up resolution, origin at the top) become the current screen's, origin at
// the bottom, scaled by the width ratio on both axes and truncated toward zero.
TEST_P(InputScaleTest, UpdateConvertsToTheCurrentScreen) {
    const ScaleCase& row = GetParam();
    SetOrigin(row.origin);
    Engine::Screen::SetResolution(row.screenWidth, row.screenHeight);
    Push(0, 1, row.x, row.y);
    Input::Update();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Input, InputScaleTest,
    ::testing::Values(ScaleCase{"MiddleOfTheTopEdge", {1080, 1920}, 720, 1280, 540, 0, {360, 1280}},
                      ScaleCase{"BottomLeftCorner", {1080, 1920}, 720, 1280, 0, 1920, {0, 0}},
                      ScaleCase{"SameSize", {720, 1280}, 720, 1280, 17, 1000, {17, 280}},
                      // 2/3 of 100 is 66.67: truncated, not rounded.
                      ScaleCase{"Truncates", {1080, 1920}, 720, 1280, 100, 1900, {66, 13}},
                      // A record far outside the screen stays at the edge of the range instead of
                      // overflowing the conversion.
                      ScaleCase{"HugeCoordinatesPinned", {360, 640}, 720, 1280, 2147483647, -2147483647,
                                {2147483520.0f, 2147483520.0f}}),
    [](const auto& row) { return std::string(row.param.name); });

struct PhaseCase {
    const char* name;
    std::int32_t actionType;
    int phase;
    bool logsError;
};

class InputPhaseTest : public AndroidInputTest, public ::testing::WithParamInterface<PhaseCase> {};

// Action types map to the engine's phase codes; anything else is cancelled and logs on every read.
TEST_P(InputPhaseTest, ActionTypeGivesPhase) {
    SetOrigin({720, 1280});
    Push(0, GetParam().actionType, 1, 1);
    Input::Update();
    const QVEngine::Android::Touch touch = Input::GetTouch(0);
    log.Clear();
    EXPECT_EQ(touch.phase(), GetParam().phase);
    EXPECT_EQ(touch.phase(), GetParam().phase);
    const std::vector<std::string> errors =
        GetParam().logsError ? std::vector<std::string>{"Unknown Action Type", "Unknown Action Type"}
                             : std::vector<std::string>{};
    EXPECT_EQ(log.Texts(LogType::Error), errors);
}

INSTANTIATE_TEST_SUITE_P(Input, InputPhaseTest,
                         ::testing::Values(PhaseCase{"Down", 1, 0, false}, PhaseCase{"Move", 2, 1, false},
                                           PhaseCase{"Up", 3, 3, false}, PhaseCase{"Cancel", 4, 4, false},
                                           PhaseCase{"Unknown", 7, 4, true}, PhaseCase{"Zero", 0, 4, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Each Update holds only what was queued since the previous one; touches is a copy; an index out
// of range is an error.
TEST_F(AndroidInputTest, UpdateDrainsOnlyNewEventsAndTouchesIsACopy) {
    SetOrigin({720, 1280});
    Push(0, 1, 1, 1);
    Push(1, 1, 2, 2);
    Input::Update();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId(), 1);
    std::vector<QVEngine::Android::Touch> copy = Input::touches();
    copy.clear();
    EXPECT_EQ(Input::touchCount(), 2);
    Push(0, 3, 1, 1);
    Input::Update();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase(), 3);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure(), 0.5f);
    Input::Update();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
    EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
}

// A start-up width that is not positive is a clear error before anything is drained.
TEST_F(AndroidInputTest, NonPositiveOriginWidthIsAnError) {
    for (float width : {0.0f, -720.0f}) {
        SetOrigin({width, 1280});
        Push(0, 1, 1, 1);
        EXPECT_THROW(Input::Update(), Engine::Exception);
        EXPECT_EQ(Input::touchCount(), 0);
        EXPECT_TRUE(NativeLibrary::PopTouchEvent().has_value());
    }
}

// A native record of another size makes Input unusable; the failure is kept and reported on every
// use, and initialisation is not tried again.
TEST_F(AndroidInputTest, FailedInitialisationIsReportedOnEachUse) {
    static std::uint32_t (*const wrongSize)() = [] { return std::uint32_t{40}; };
    GameCore::CorvelInterface::SetResolver([](const char* name) -> void* {
        if (std::string(name) == "QvAndroidTouchStructureMemSize") {
            return reinterpret_cast<void*>(wrongSize);
        }
        return NativeLibrary::FindEntryPoint(name);
    });
    EXPECT_THROW(Input::touchCount(), QVEngine::Android::InvalidOperationException);
    EXPECT_THROW(Input::Update(), QVEngine::Android::InvalidOperationException);
    EXPECT_THROW(Input::enabled(), QVEngine::Android::InvalidOperationException);
    EXPECT_THROW(Input::uptimeMillis(), QVEngine::Android::InvalidOperationException);
    EXPECT_EQ(log.Texts(LogType::Info), std::vector<std::string>{"Init QvEngine Android Input"});
    EXPECT_TRUE(java.Calls().empty());
}

// Off Android the Java side is never asked: enabled reads false, writes do nothing, no clock.
TEST_F(AndroidInputTest, OffAndroidNoJava) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
    Input::SetEnabled(true);
    EXPECT_FALSE(Input::enabled());
    EXPECT_EQ(Input::uptimeMillis(), 0);
    EXPECT_TRUE(java.Calls().empty());
}

// On Android the clock and the switch go through the Java host; delay is the age of the event.
TEST_F(AndroidInputTest, OnAndroidUsesTheJavaHost) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    java.Host().Answer(SystemClock, "uptimeMillis", Engine::JavaValue(std::int64_t{5000}));
    java.Host().Answer(InputClass, "getUseAndroidInput", Engine::JavaValue(true));
    SetOrigin({720, 1280});
    EXPECT_TRUE(Input::enabled());
    Input::SetEnabled(false);
    Push(0, 1, 1, 1, 4200);
    Push(0, 2, 1, 1, 6000);
    Input::Update();
    EXPECT_EQ(Input::GetTouch(0).delay(), 800);
    EXPECT_EQ(Input::GetTouch(0).eventTime(), 4200);
    EXPECT_EQ(Input::GetTouch(1).delay(), 0);  // from the future: never negative
    EXPECT_EQ(java.Calls(), (std::vector<std::string>{
                                "CallStatic android.os.SystemClock.uptimeMillis()",
                                "CallStatic com.zarvoxa.plomplom.qvengine.AndroidInput.getUseAndroidInput()",
                                "CallStatic com.zarvoxa.plomplom.qvengine.AndroidInput.setUseAndroidInput(false)",
                                "CallStatic android.os.SystemClock.uptimeMillis()",
                                "CallStatic android.os.SystemClock.uptimeMillis()",
                            }));
    EXPECT_EQ(log.Texts(LogType::Info), std::vector<std::string>{"Init QvEngine Android Input"});
}

struct MissingJavaCase {
    const char* name;
    const char* missingClass;
    const char* missingMethod;
    std::vector<std::string> warnings;
    bool inputClassLost;
};

class MissingJavaTest : public AndroidInputTest, public ::testing::WithParamInterface<MissingJavaCase> {};

// What the Java host lacks becomes a warning (or a logged exception for the input class), never a
// failed initialisation: the clock then reads 0 and the switch false.
TEST_P(MissingJavaTest, MissingPartsAreWarnedAbout) {
    const MissingJavaCase& row = GetParam();
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    java.Host().Answer(SystemClock, "uptimeMillis", Engine::JavaValue(std::int64_t{5000}));
    java.Host().Answer(InputClass, "getUseAndroidInput", Engine::JavaValue(true));
    if (row.missingClass != nullptr) {
        java.Host().SetMissingClass(row.missingClass);
    }
    if (row.missingMethod != nullptr) {
        java.Host().SetMissingMethod(SystemClock, row.missingMethod);
    }
    EXPECT_EQ(Input::enabled(), !row.inputClassLost);
    EXPECT_EQ(Input::uptimeMillis(), row.warnings.empty() ? 5000 : 0);
    EXPECT_EQ(log.Texts(LogType::Warning), row.warnings);
    EXPECT_EQ(log.Texts(LogType::Exception).size(), row.inputClassLost ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Input, MissingJavaTest,
    ::testing::Values(MissingJavaCase{"NothingMissing", nullptr, nullptr, {}, false},
                      MissingJavaCase{"NoSystemClock", SystemClock, nullptr, {"Not find android.os.SystemClock"}, false},
                      MissingJavaCase{"NoUptimeMillis", nullptr, "uptimeMillis", {"Not find uptimeMillis"}, false},
                      MissingJavaCase{"NoInputClass", InputClass, nullptr, {}, true}),
    [](const auto& row) { return std::string(row.param.name); });
