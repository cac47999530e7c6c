// The game in a window under a private X server: the demo's frame on the desktop, and a real click
// reaching a script's update in the frame the window took it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/window/InputFeed.h"
#include "engine/window/Window.h"
#include "support/display/VirtualDisplay.h"
#include "support/display/XClient.h"
#include "support/lua/ScriptHostFixture.h"

namespace {

constexpr int Width = 180;
constexpr int Height = 320;
// Frames a test waits at most for the X server's events; a bound, not a clock.
constexpr int PatientFrames = 200;

class WindowGameTest : public PlomTest::ScriptHostFixture {
protected:
    static void SetUpTestSuite() { display = PlomTest::VirtualDisplay::Start(why); }
    static void TearDownTestSuite() { display.reset(); }

    void SetUp() override {
        if (!display) {
            GTEST_SKIP() << "no X server for window tests: " << why;
        }
        x11 = std::make_unique<PlomX::XClient>(display->name());
        ASSERT_TRUE(x11->connected());
        // The window is open before the frame is assembled, as plomhost does it.
        Engine::Screen::SetResolution(Width, Height);
        Engine::Window::Settings settings;
        settings.width = Width;
        settings.height = Height;
        settings.software = true;
        ASSERT_TRUE(Engine::Window::Open(settings));
        ScriptHostFixture::SetUp();
    }

    void TearDown() override {
        ScriptHostFixture::TearDown();
        Engine::Window::Close();
    }

    static inline std::unique_ptr<PlomTest::VirtualDisplay> display;
    static inline std::string why;
    std::unique_ptr<PlomX::XClient> x11;
};

}  // namespace

TEST_F(WindowGameTest, TheDemosFrameIsWhatTheWindowShows) {
    ASSERT_TRUE(Engine::NativeLibrary::SetPackage(PLOMHOST_DEMO_PACKAGE));
    ASSERT_NE(Boot(), nullptr);
    Frames(3);
    const Engine::RenderTexture& screen = Engine::RenderPipeline::screen();
    ASSERT_EQ(screen.width(), Width);
    struct Probe {
        const char* name;
        int x, y;  // from the top left
    };
    // The window is exactly the screen's size here, so every pixel is the screen's own.
    const Probe probes[] = {
        {"top left", 5, 5}, {"middle", 90, 160}, {"lower right", 170, 310}, {"left edge", 2, 200}};
    std::vector<unsigned long> shown;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const Engine::Color32 c = screen.data()[(Height - 1 - probe.y) * Width + probe.x];
        const unsigned long expected = (static_cast<unsigned long>(c.r) << 16) | (c.g << 8) | c.b;
        shown.push_back(x11->PixelAt(Engine::Window::id(), probe.x, probe.y));
        EXPECT_EQ(shown.back(), expected);
    }
    // And it is a picture, not one colour.
    EXPECT_NE(std::count(shown.begin(), shown.end(), shown.front()),
              static_cast<std::ptrdiff_t>(shown.size()));
}

// The script reads both the engine's touches and the native queue; both see the press in the frame
// whose start took it from the window.
TEST_F(WindowGameTest, AClickReachesTheScriptsUpdateInTheFrameThatTookIt) {
    UsePackage({{"main.lua", R"(
local frame = 0
function update()
    frame = frame + 1
    for _, touch in ipairs(Engine.Input.touches) do
        Engine.Debug.Log(string.format("engine %d f%d phase %d at %d,%d", frame, touch.fingerId, touch.phase,
            touch.position.x, touch.position.y))
    end
    QVEngine.Android.Input.Update()
    for _, touch in ipairs(GameCore.HelpUtil.GetTouches()) do
        Engine.Debug.Log(string.format("native %d f%d phase %d at %d,%d", frame, touch.fingerId, touch.phase,
            touch.position.x, touch.position.y))
    end
end
)"}});
    ASSERT_NE(Boot(), nullptr);
    Frames(1);
    int pressedIn = 0;
    Engine::ScopedConnection listening =
        Engine::InputFeed::OnDelivered([&](const Engine::PointerEvent& event) {
            if (event.kind == Engine::PointerEvent::Kind::Mouse &&
                event.phase == Engine::PointerEvent::Phase::Down) {
                pressedIn = player->framesRun() + 1;
            }
        });
    Engine::LogCapture log;
    x11->MoveTo(Engine::Window::id(), 45, 80);
    x11->Button(true);
    for (int i = 0; i < PatientFrames && pressedIn == 0; ++i) {
        Frames(1);
    }
    ASSERT_GT(pressedIn, 0);
    x11->Button(false);
    Frames(2);
    // main.lua runs before the first frame, so the script counts frames as the player does.
    const std::string frame = std::to_string(pressedIn);
    EXPECT_TRUE(log.Contains("engine " + frame + " f0 phase 0 at 45," + std::to_string(Height - 80)));
    EXPECT_TRUE(log.Contains("native " + frame + " f0 phase 0 at 45," + std::to_string(Height - 80)));
    EXPECT_TRUE(log.Contains("f0 phase 3"));
}

// A real click through the X server on a toolkit button a script made runs the button's click list.
TEST_F(WindowGameTest, AClickRunsAButtonsClickHandler) {
    UsePackage({{"main.lua", R"(
local root = Engine.GameObject("Menu Root")
local r = root:AddComponent(UIRoot)
r.manualWidth = Engine.Screen.width
r.manualHeight = Engine.Screen.height
local eye = Engine.GameObject("Menu Camera")
eye.transform:SetParent(root.transform, false)
eye.transform.localPosition = {x = 0, y = 0, z = -100}
eye:AddComponent(Engine.Camera).orthographicSize = 1
eye:AddComponent(UICamera)
local panel = Engine.GameObject("Menu Panel")
panel.transform:SetParent(root.transform, false)
panel:AddComponent(UIPanel)
-- 40 pixels square around (45, 80) from the screen's top left.
local play = Engine.GameObject("Play")
play.transform:SetParent(panel.transform, false)
play.transform.localPosition = {x = 45 - Engine.Screen.width / 2, y = Engine.Screen.height / 2 - 80, z = 0}
local widget = play:AddComponent(UITexture)
widget:SetDimensions(40, 40)
play:AddComponent("BoxCollider")
widget.autoResizeBoxCollider = true
widget:ResizeCollider()
local button = play:AddComponent(UIButton)
button.onClick:Add(EventDelegate(function() Engine.Debug.Log("clicked Play") end))
function update() end
)"}});
    ASSERT_NE(Boot(), nullptr);
    Frames(2);
    Engine::LogCapture log;
    // Off the button first: nothing.
    x11->MoveTo(Engine::Window::id(), 150, 300);
    x11->Button(true);
    x11->Button(false);
    x11->MoveTo(Engine::Window::id(), 45, 80);
    x11->Button(true);
    x11->Button(false);
    for (int i = 0; i < PatientFrames && !log.Contains("clicked Play"); ++i) {
        Frames(1);
    }
    int clicks = 0;
    for (const std::string& text : log.Texts(Engine::LogType::Info)) {
        clicks += text == "clicked Play" ? 1 : 0;
    }
    EXPECT_EQ(clicks, 1);
}

// F5 starts the game over: main.lua runs again in a fresh state.
TEST_F(WindowGameTest, TheRestartKeyRunsMainAgain) {
    UsePackage({{"main.lua", R"(
Engine.Debug.Log("main ran")
function update() end
)"}});
    Engine::LogCapture log;
    ASSERT_NE(Boot(), nullptr);
    Frames(1);
    auto runs = [&] {
        int count = 0;
        for (const std::string& text : log.Texts(Engine::LogType::Info)) {
            count += text == "main ran" ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(runs(), 1);
    x11->Key(Engine::Window::id(), "F5");
    for (int i = 0; i < PatientFrames && runs() < 2; ++i) {
        Frames(1);
    }
    EXPECT_EQ(runs(), 2);
}
