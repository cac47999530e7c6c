/*
 * Tests the real window against an X server: what it shows is read back pixel by pixel, and
 * clicks, keys and SDL events are sent in to see what reaches the input feed, the player and the
 * clipboard. A suite shares one virtual display, while each test gets its own X client and window.
 * Events cross the server asynchronously, so tests that depend on them poll or run frames in a
 * bounded loop until the effect shows, then assert.
 */
#include "engine/window/Window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/Clipboard.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/window/InputFeed.h"
#include "host/app/HostAssembly.h"
#include "support/display/VirtualDisplay.h"
#include "support/display/XClient.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

// Screen and window start at this same size, so until a test resizes the window one window pixel
// is one screen pixel.
constexpr int ScreenWidth = 180;
constexpr int ScreenHeight = 320;
// Frames a test waits at most for the X server's events to come round; a bound, not a clock.
constexpr int PatientFrames = 200;

// The frame in which each touch phase was first seen by a behaviour's Update.
class FirstSeen : public Cloneable<FirstSeen, Behaviour> {
public:
    std::optional<int> began;
    std::optional<int> ended;
    Vector2 position;
    // Raised before the touches are read, so the first Update is frame 1, which lines up with the
    // player's framesRun() + 1.
    int frame = 0;

protected:
    void Update() override {
        ++frame;
        for (const Touch& touch : Input::touches()) {
            if (touch.fingerId != 0) {
                continue;
            }
            if (touch.phase == TouchPhase::Began && !began) {
                began = frame;
                position = touch.position;
            }
            if (touch.phase == TouchPhase::Ended && !ended) {
                ended = frame;
            }
        }
    }
};

class WindowTest : public PlomTest::ProcessTest {
protected:
    static void SetUpTestSuite() { display = PlomTest::VirtualDisplay::Start(why); }
    static void TearDownTestSuite() { display.reset(); }

    void SetUp() override {
        // Without a display the test is skipped rather than failed; the reason was left in why by
        // the suite's set-up.
        if (!display) {
            GTEST_SKIP() << "no X server for window tests: " << why;
        }
        x11 = std::make_unique<PlomX::XClient>(display->name());
        ASSERT_TRUE(x11->connected());
        Screen::SetResolution(ScreenWidth, ScreenHeight);
        Window::Settings settings;
        settings.width = ScreenWidth;
        settings.height = ScreenHeight;
        settings.package = "test";
        settings.software = true;
        ASSERT_TRUE(Window::Open(settings));
    }

    // Also runs after a skipped SetUp and after the clipboard test has closed the window itself,
    // so Close has to accept being called with no window open.
    void TearDown() override { Window::Close(); }

    unsigned long PixelAt(int x, int y) const { return x11->PixelAt(Window::id(), x, y); }
    void MoveTo(int x, int y) const { x11->MoveTo(Window::id(), x, y); }
    // Takes no position: the press lands where the last MoveTo put the pointer.
    void Button(bool press) const { x11->Button(press); }

    // Static, because the display is started once for a whole suite. WindowQuitTest inherits the
    // set-up, so its suite starts a display of its own in the same variable.
    static inline std::unique_ptr<PlomTest::VirtualDisplay> display;
    static inline std::string why;
    std::unique_ptr<PlomX::XClient> x11;
};

// Top half red, bottom half blue; the texture stores its bottom row first.
std::shared_ptr<RenderTexture> SplitScreen() {
    auto texture = MakeObject<RenderTexture>(ScreenWidth, ScreenHeight);
    texture->Create();
    for (int y = 0; y < ScreenHeight; ++y) {
        // Rows count from the bottom, so y of 160 and above is the upper half. Blue gets alpha 128
        // so that the opaque check on it means something.
        const Color32 color = y >= ScreenHeight / 2 ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 128);
        for (int x = 0; x < ScreenWidth; ++x) {
            texture->data()[y * ScreenWidth + x] = color;
        }
    }
    return texture;
}

}  // namespace

TEST_F(WindowTest, ShowsTheScreenUprightAndLetterboxedWhenResized) {
    auto screen = SplitScreen();
    Window::Present(*screen);
    EXPECT_EQ(PixelAt(90, 40), 0xff0000u);
    // Alpha is the game's business, not the desktop's: the pixel shows opaque.
    EXPECT_EQ(PixelAt(90, 280), 0x0000ffu);

    // Twice as wide: the picture keeps its shape, centred between black bars.
    SDL_SetWindowSize(SDL_GetWindowFromID(Window::id()), 2 * ScreenWidth, ScreenHeight);
    int width = 0;
    int height = 0;
    // The resize is asynchronous: poll until the window reports 360 pixels, at most 200 times.
    for (int i = 0; i < PatientFrames && width != 2 * ScreenWidth; ++i) {
        Window::PollEvents();
        Window::GetSize(width, height);
    }
    ASSERT_EQ(width, 2 * ScreenWidth);
    // The picture is presented again for the new size. In a window of 360 by 320 it keeps scale 1,
    // leaving (360 - 180) / 2 = 90 pixels of bar on each side: x = 10 and x = 350 are bars, 180 is
    // the centre.
    Window::Present(*screen);
    EXPECT_EQ(PixelAt(10, 40), 0x000000u);
    EXPECT_EQ(PixelAt(ScreenWidth, 40), 0xff0000u);
    EXPECT_EQ(PixelAt(2 * ScreenWidth - 10, 280), 0x000000u);

    int sx = 0;
    int sy = 0;
    // Takes off the left bar: 90 + 45 = 135 in the window is 45 on the screen, and y still counts
    // from the top. A point on a bar has no screen position, so the call returns false.
    EXPECT_TRUE(Window::ToScreen(ScreenWidth / 2 + 45, 80, sx, sy));
    EXPECT_EQ(sx, 45);
    EXPECT_EQ(sy, 80);
    EXPECT_FALSE(Window::ToScreen(10, 80, sx, sy));
}

// A real click through the X server reaches a behaviour's Update in the frame that took the event.
TEST_F(WindowTest, AClickReachesUpdateInTheFrameThatTookIt) {
    Player player;
    ScopedConnection frame = GameCore::AttachHostFrame(player);
    auto* seen = GameObject::Create("seen")->AddComponent<FirstSeen>();
    std::vector<std::pair<int, PointerEvent>> delivered;
    // Frames already run plus one is the number of the frame now taking events, comparable to
    // FirstSeen's count. Declared after player and delivered, which the listener refers to, so it
    // disconnects before they are destroyed.
    ScopedConnection listening = InputFeed::OnDelivered(
        [&](const PointerEvent& event) { delivered.emplace_back(player.framesRun() + 1, event); });

    MoveTo(45, 80);
    Button(true);
    // Waits until the press is seen before releasing, so that the two fall into separate frames.
    for (int i = 0; i < PatientFrames && !seen->began; ++i) {
        player.Frame();
    }
    ASSERT_TRUE(seen->began.has_value());
    Button(false);
    for (int i = 0; i < PatientFrames && !seen->ended; ++i) {
        player.Frame();
    }
    ASSERT_TRUE(seen->ended.has_value());

    auto frameOf = [&](PointerEvent::Phase phase) {
        for (const auto& [at, event] : delivered) {
            if (event.kind == PointerEvent::Kind::Mouse && event.id == 0 && event.phase == phase) {
                return at;
            }
        }
        // No frame has number -1, so an event that was never delivered fails the comparisons
        // below.
        return -1;
    };
    EXPECT_EQ(frameOf(PointerEvent::Phase::Down), *seen->began);
    EXPECT_EQ(frameOf(PointerEvent::Phase::Up), *seen->ended);
    EXPECT_EQ(seen->position.x, 45.0f);
    // The click was 80 from the top; touches count from the bottom, so 320 - 80 = 240.
    EXPECT_EQ(seen->position.y, static_cast<float>(ScreenHeight - 80));
    EXPECT_TRUE(player.renderedLastFrame());
}

TEST_F(WindowTest, PressesOnTheBarsAreNoTouches) {
    SDL_SetWindowSize(SDL_GetWindowFromID(Window::id()), 2 * ScreenWidth, ScreenHeight);
    int width = 0;
    int height = 0;
    for (int i = 0; i < PatientFrames && width != 2 * ScreenWidth; ++i) {
        Window::PollEvents();
        Window::GetSize(width, height);
    }
    Player player;
    ScopedConnection frame = GameCore::AttachHostFrame(player);
    int downs = 0;
    int moves = 0;
    ScopedConnection listening = InputFeed::OnDelivered([&](const PointerEvent& event) {
        downs += event.phase == PointerEvent::Phase::Down ? 1 : 0;
        moves += event.phase == PointerEvent::Phase::Move ? 1 : 0;
    });
    MoveTo(10, 80);
    Button(true);
    Button(false);
    // Then a move on the picture, so the frames below have surely taken the press.
    MoveTo(ScreenWidth, 80);
    for (int i = 0; i < PatientFrames && moves == 0; ++i) {
        player.Frame();
    }
    // Shows that events did arrive, without which zero presses would prove nothing.
    EXPECT_GT(moves, 0);
    EXPECT_EQ(downs, 0);
}

struct QuitCase {
    const char* name;
    // Sends the event through the X server (a key) or SDL's own queue.
    void (*send)(const PlomX::XClient& x11);
};

class WindowQuitTest : public WindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(WindowQuitTest, AsksThePlayerToQuit) {
    Player player;
    ScopedConnection frame = GameCore::AttachHostFrame(player);
    GetParam().send(*x11);
    for (int i = 0; i < PatientFrames && !Application::quitRequested(); ++i) {
        player.Frame();
    }
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowQuitTest,
                         ::testing::Values(QuitCase{"EscapeIsTheBackKey",
                                                    [](const PlomX::XClient& x11) {
                                                        x11.Key(Window::id(), "Escape");
                                                    }},
                                           QuitCase{"ClosingTheWindow",
                                                    [](const PlomX::XClient&) {
                                                        // SDL_PushEvent copies the event, so a local is
                                                        // enough; the window id ties the close request to
                                                        // this window.
                                                        SDL_Event event{};
                                                        event.type = SDL_WINDOWEVENT;
                                                        event.window.event = SDL_WINDOWEVENT_CLOSE;
                                                        event.window.windowID = Window::id();
                                                        SDL_PushEvent(&event);
                                                    }}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, TheClipboardIsTheDesktopsWhileTheWindowIsOpen) {
    Clipboard::SetText("plom \xe2\x9c\x93");
    char* desktop = SDL_GetClipboardText();
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(desktop, "plom \xe2\x9c\x93");
    SDL_free(desktop);
    // Set without going through Clipboard, so GetText must ask the desktop and not return its own
    // last text.
    SDL_SetClipboardText("from the desktop");
    EXPECT_EQ(Clipboard::GetText(), "from the desktop");

    // Closed: the process's own clipboard carries on with what it last set.
    Window::Close();
    EXPECT_EQ(Clipboard::GetText(), "plom \xe2\x9c\x93");
    Clipboard::SetText("headless");
    EXPECT_EQ(Clipboard::GetText(), "headless");
}

namespace {

// Coordinates are fractions of the window: 0.25, 0.25 is 180 * 0.25 = 45 and 320 * 0.25 = 80. The
// default device differs from SDL_MOUSE_TOUCHID, so the events count as real touches.
SDL_Event Finger(std::uint32_t type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 7) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = device;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.windowID = Window::id();
    return event;
}

}  // namespace

// Touch devices: each finger gets the lowest free small id, as a phone numbers them; fingers
// landing off the picture, moves of unknown fingers and touches SDL makes of the mouse are dropped.
TEST_F(WindowTest, TouchFingersGetTheLowestFreeIds) {
    std::vector<std::string> seen;
    ScopedConnection listening = InputFeed::OnDelivered([&](const PointerEvent& event) {
        if (event.kind == PointerEvent::Kind::Touch) {
            static const char* phases[] = {"down", "move", "up", "cancel"};
            seen.push_back(std::to_string(event.id) + phases[static_cast<int>(event.phase)] + "@" +
                           std::to_string(event.x) + "," + std::to_string(event.y));
        }
    });
    // Finger 1001 becomes 0 and 1002 becomes 1; 1001 lifts, so 1003 gets 0, while 1002 keeps 1 for
    // its later move.
    std::vector<SDL_Event> events{
        Finger(SDL_FINGERDOWN, 1001, 0.25f, 0.25f),
        Finger(SDL_FINGERDOWN, 1002, 0.75f, 0.5f),
        Finger(SDL_FINGERMOTION, 4242, 0.5f, 0.5f),  // never landed
        Finger(SDL_FINGERUP, 1001, 0.25f, 0.25f),
        Finger(SDL_FINGERDOWN, 1003, 0.5f, 0.75f),  // takes the freed 0
        Finger(SDL_FINGERDOWN, 1004, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
        Finger(SDL_FINGERMOTION, 1002, 0.5f, 0.5f),
    };
    for (SDL_Event& event : events) {
        SDL_PushEvent(&event);
    }
    // The events wait in SDL's queue, so one poll delivers them in order with no player running;
    // of seven, five come out.
    Window::PollEvents();
    const std::vector<std::string> expected{"0down@45,80", "1down@135,160", "0up@45,80", "0down@90,240",
                                            "1move@90,160"};
    EXPECT_EQ(seen, expected);
}
