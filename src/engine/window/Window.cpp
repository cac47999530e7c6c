/*
 * Shows the game's screen in an SDL window and turns SDL's input into pointer events for
 * InputFeed. Open fills one shared state and Close empties it, apart from the restart callback.
 * Attach ties both directions to a player's frame: events are polled when time advances, and the
 * finished screen is presented in the render phase. Drawing and input share ContentRect, so a
 * click lands on the pixel seen under it even when the picture is scaled or has bars beside it.
 */
#include "engine/window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/devices/Clipboard.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Application.h"
#include "engine/scene/Player.h"
#include "engine/window/InputFeed.h"

namespace Engine {
namespace {

// Gives ids 0 to 31, the range a recording accepts for touches.
constexpr int MaxFingers = 32;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Has the size of the game's screen, not of the window; SDL scales it when it is drawn.
    SDL_Texture* texture = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
    std::string package;
    // Survives Close, so it can be set before Open and stays set when the window is opened again.
    std::function<void()> restart;
    // The player whose frame is polling: focus changes reach its behaviours.
    Player* player = nullptr;
    // Buttons pressed on the picture: only they send moves and releases.
    std::array<bool, 3> buttons{};
    // SDL's finger ids to the game's small ones, lowest free first, as a phone numbers them.
    std::unordered_map<SDL_FingerID, int> fingers;
    // Title frame rate over the last second.
    std::uint32_t titleSince = 0;
    int titleFrames = 0;
};

WindowState& State() {
    static WindowState state;
    return state;
}

// The picture's place in the renderer's output: as large as fits, centred.
SDL_Rect ContentRect(const WindowState& state) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(state.renderer, &outputWidth, &outputHeight);
    // The smaller ratio keeps the whole picture visible: a 720x1280 screen in a 1000x1280 output
    // gets min(1.39, 1.0) = 1, so it is 720 wide and starts at x = 140.
    const double scale = std::min(static_cast<double>(outputWidth) / state.screenWidth,
                                  static_cast<double>(outputHeight) / state.screenHeight);
    SDL_Rect rect;
    // At least one pixel each way, because MapToScreen divides by these sides.
    rect.w = std::max(1, static_cast<int>(std::lround(state.screenWidth * scale)));
    rect.h = std::max(1, static_cast<int>(std::lround(state.screenHeight * scale)));
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

// Window coordinates to screen pixels, clamped to the picture; `inside` says whether it was on it.
void MapToScreen(const WindowState& state, double windowX, double windowY, int& x, int& y, bool& inside) {
    int windowWidth = 1;
    int windowHeight = 1;
    int outputWidth = 1;
    int outputHeight = 1;
    SDL_GetWindowSize(state.window, &windowWidth, &windowHeight);
    SDL_GetRendererOutputSize(state.renderer, &outputWidth, &outputHeight);
    const SDL_Rect rect = ContentRect(state);
    // Window units and output pixels differ on high-density displays: with a window 360 wide and
    // an output 720 wide, window x 100 is output x 200. The picture's rectangle is in output
    // pixels, so this step comes first.
    const double px = windowX * outputWidth / std::max(1, windowWidth);
    const double py = windowY * outputHeight / std::max(1, windowHeight);
    // Rounded down rather than toward zero: a point just left of the picture at -0.5 has to become
    // -1 and count as outside, where a plain cast would make it 0.
    const double sx = std::floor((px - rect.x) * state.screenWidth / rect.w);
    const double sy = std::floor((py - rect.y) * state.screenHeight / rect.h);
    inside = sx >= 0 && sy >= 0 && sx < state.screenWidth && sy < state.screenHeight;
    // Clamped so that a drag past the edge still gives a pixel of the screen; a recording with a
    // position off the screen would not parse.
    x = static_cast<int>(std::clamp(sx, 0.0, static_cast<double>(state.screenWidth - 1)));
    y = static_cast<int>(std::clamp(sy, 0.0, static_cast<double>(state.screenHeight - 1)));
}

// Gives the button numbers PointerEvent uses, or -1 for further buttons, which has to be ruled out
// before the result serves as an index.
int ButtonIndex(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

void Deliver(PointerEvent::Kind kind, int id, PointerEvent::Phase phase, int x, int y) {
    InputFeed::Deliver(PointerEvent{kind, id, phase, x, y});
}

void OnMouseButton(WindowState& state, const SDL_MouseButtonEvent& event) {
    const int button = ButtonIndex(event.button);
    if (button < 0 || event.which == SDL_TOUCH_MOUSEID) {
        return;  // touches arrive as finger events of their own
    }
    int x = 0;
    int y = 0;
    bool inside = false;
    MapToScreen(state, event.x, event.y, x, y, inside);
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // A press counts when it lands on the picture, not on the bars around it. The release is taken
    // anywhere, so a button let go outside does not stay held, and a release without a counted
    // press is dropped.
    if (down && inside && !state.buttons[button]) {
        state.buttons[button] = true;
        Deliver(PointerEvent::Kind::Mouse, button, PointerEvent::Phase::Down, x, y);
    } else if (!down && state.buttons[button]) {
        state.buttons[button] = false;
        Deliver(PointerEvent::Kind::Mouse, button, PointerEvent::Phase::Up, x, y);
    }
}

void OnMouseMotion(WindowState& state, const SDL_MouseMotionEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID) {
        return;
    }
    int x = 0;
    int y = 0;
    bool inside = false;
    MapToScreen(state, event.x, event.y, x, y, inside);
    // Hovering over the picture is sent as well. Off the picture, moves go on just while a button
    // pressed on it is held, so a drag can cross the edge.
    const bool held = std::any_of(state.buttons.begin(), state.buttons.end(), [](bool b) { return b; });
    if (inside || held) {
        Deliver(PointerEvent::Kind::Mouse, 0, PointerEvent::Phase::Move, x, y);
    }
}

// Sends the vertical steps as one event at the cursor. SDL reverses the sign when the direction is
// flipped, so it is turned back here: -3 flipped becomes 3, away from the user.
void OnWheel(WindowState& state, const SDL_MouseWheelEvent& event) {
    // A purely sideways turn has y 0 and is no step.
    if (event.which == SDL_TOUCH_MOUSEID || event.y == 0) {
        return;
    }
    int mouseX = 0;
    int mouseY = 0;
    // In a wheel event x and y are amounts turned, so the cursor's position has to be asked for
    // separately.
    SDL_GetMouseState(&mouseX, &mouseY);
    int x = 0;
    int y = 0;
    bool inside = false;
    MapToScreen(state, mouseX, mouseY, x, y, inside);
    // Within what a recording can hold; no wheel turns further in one event.
    const int steps = std::clamp(event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y, -1000, 1000);
    if (inside) {
        Deliver(PointerEvent::Kind::Wheel, steps, PointerEvent::Phase::Move, x, y);
    }
}

// Follows a finger from down to up under one small id. A stroke is known from its start on the
// picture; one that starts elsewhere stays unknown, so its later moves and its release are ignored
// even if it slides onto the picture.
void OnFinger(WindowState& state, const SDL_TouchFingerEvent& event) {
    if (event.touchId == SDL_MOUSE_TOUCHID) {
        return;  // the mouse already speaks for itself
    }
    int windowWidth = 1;
    int windowHeight = 1;
    SDL_GetWindowSize(state.window, &windowWidth, &windowHeight);
    int x = 0;
    int y = 0;
    bool inside = false;
    // SDL gives finger positions as fractions of the window, while MapToScreen expects window
    // units: 0.5 in a window 720 wide is 360.
    MapToScreen(state, event.x * windowWidth, event.y * windowHeight, x, y, inside);
    auto known = state.fingers.find(event.fingerId);
    if (event.type == SDL_FINGERDOWN) {
        if (known != state.fingers.end() || !inside) {
            return;
        }
        // Looks for the lowest id not in use: with 0 and 2 down, a new finger becomes 1.
        int id = 0;
        while (id < MaxFingers && std::any_of(state.fingers.begin(), state.fingers.end(),
                                              [id](const auto& each) { return each.second == id; })) {
            ++id;
        }
        // With 32 fingers down, a further one is not stored, so the rest of its stroke is ignored
        // too.
        if (id == MaxFingers) {
            return;
        }
        state.fingers.emplace(event.fingerId, id);
        Deliver(PointerEvent::Kind::Touch, id, PointerEvent::Phase::Down, x, y);
        return;
    }
    if (known == state.fingers.end()) {
        return;
    }
    // Copied before the erase below, which makes the iterator invalid. Erasing also frees the id
    // for the next finger.
    const int id = known->second;
    if (event.type == SDL_FINGERUP) {
        state.fingers.erase(known);
        Deliver(PointerEvent::Kind::Touch, id, PointerEvent::Phase::Up, x, y);
    } else {
        Deliver(PointerEvent::Kind::Touch, id, PointerEvent::Phase::Move, x, y);
    }
}

void OnKey(WindowState& state, const SDL_KeyboardEvent& event) {
    // A held key repeats its event; without this, holding F5 would ask for one restart after
    // another.
    if (event.repeat != 0) {
        return;
    }
    if (event.keysym.sym == SDLK_ESCAPE) {
        Application::Quit(0);
    } else if (event.keysym.sym == SDLK_F5 && state.restart) {
        state.restart();
    }
}

void UpdateTitle(WindowState& state) {
    ++state.titleFrames;
    const std::uint32_t now = SDL_GetTicks();
    if (state.titleSince == 0) {
        state.titleSince = now;
    }
    const std::uint32_t elapsed = now - state.titleSince;
    if (elapsed < 1000 && state.titleFrames > 1) {
        return;
    }
    // No time has passed on the first call, when titleSince was just set; the title then shows 0
    // instead of dividing by zero.
    const int fps = elapsed == 0 ? 0 : static_cast<int>(std::lround(state.titleFrames * 1000.0 / elapsed));
    const std::string title = "plomhost - " + state.package + " - " + std::to_string(fps) + " fps";
    SDL_SetWindowTitle(state.window, title.c_str());
    state.titleSince = now;
    state.titleFrames = 0;
}

}  // namespace

bool Window::Open(const Settings& settings) {
    Close();
    if (settings.width < 1 || settings.height < 1) {
        Log::Error("Window: bad screen size");
        return false;
    }
    // Each device speaks for itself: no mouse made of touches, no touches made of the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (settings.software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        // Hints last as long as the process does, so those of an earlier software window have to
        // be taken back.
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    // A tap on a phone always counts, also the one that brings the window to the front.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("Window: no display: ") + SDL_GetError());
        return false;
    }
    // As large as the desktop's usable area allows, never above the screen's own size.
    int width = settings.width;
    int height = settings.height;
    SDL_Rect usable{0, 0, width, height};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // One factor for both sides keeps the proportions. With 1920x1080 usable and a 720x1280
        // screen, the limits are 1.0, 2.53 and 0.76, so the window becomes about 547x972. If the
        // bounds cannot be read, the screen's own size is used.
        const double fit = std::min({1.0, usable.w * 0.95 / width, usable.h * 0.9 / height});
        width = std::max(1, static_cast<int>(width * fit));
        height = std::max(1, static_cast<int>(height * fit));
    }
    WindowState& state = State();
    const std::uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    state.window =
        SDL_CreateWindow("plomhost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (state.window != nullptr) {
        state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_ACCELERATED);
        // Where no accelerated renderer can be had, SDL's software one still shows the picture.
        if (state.renderer == nullptr) {
            state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (state.renderer != nullptr) {
        // Streaming access is what allows Upload to lock the texture. The pixel format has to
        // match the bytes of Color32, because rows are copied without conversion.
        state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                          settings.width, settings.height);
    }
    // Each step above runs only if the one before it worked, so a missing texture stands for a
    // failure of any of them.
    if (state.texture == nullptr) {
        Log::Error(std::string("Window: cannot open: ") + SDL_GetError());
        Close();
        return false;
    }
    // The screen's alpha must not mix the picture with the black drawn behind it.
    SDL_SetTextureBlendMode(state.texture, SDL_BLENDMODE_NONE);
    state.screenWidth = settings.width;
    state.screenHeight = settings.height;
    state.package = settings.package;
    SDL_SetWindowMinimumSize(state.window, 90, 160);
    Clipboard::SetBackend({[](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; },
                           [](std::string& text) {
                               char* copied = SDL_GetClipboardText();
                               // The text belongs to SDL's allocator: it is copied into the
                               // caller's string and then given back with SDL_free.
                               if (copied == nullptr) {
                                   return false;
                               }
                               text = copied;
                               SDL_free(copied);
                               return true;
                           }});
    UpdateTitle(state);
    return true;
}

void Window::Close() {
    WindowState& state = State();
    const bool wasOpen = state.window != nullptr;
    if (wasOpen) {
        // Taken away before the video part shuts down, since the clipboard functions call into it.
        Clipboard::SetBackend({});
    }
    // Texture, then renderer, then window: destroying a renderer also destroys its textures, so
    // the other order would leave a stale pointer to free.
    if (state.texture != nullptr) {
        SDL_DestroyTexture(state.texture);
    }
    if (state.renderer != nullptr) {
        SDL_DestroyRenderer(state.renderer);
    }
    if (state.window != nullptr) {
        SDL_DestroyWindow(state.window);
    }
    // Carried across the reset of the state, as the callback belongs to the application and not to
    // one window.
    std::function<void()> restart = std::move(state.restart);
    state = WindowState{};
    state.restart = std::move(restart);
    // Open calls Close even when nothing is open; SDL counts how often a part was started, so it
    // is stopped just when there was a window.
    if (wasOpen) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // The last part of SDL in use also lets go of what SDL holds for all (its desktop bus link).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }
}

bool Window::isOpen() {
    return State().window != nullptr;
}

ScopedConnection Window::Attach(Player& player) {
    // The hooks are made only for an open window, so Open has to come before Attach.
    if (!isOpen()) {
        return {};
    }
    player.SetRenderEveryFrame(true);
    Player* attached = &player;
    return {player.AddHook(FramePhase::AdvanceTime,
                           [attached] {
                               // Known only while its own frame polls, so it never outlives the player.
                               State().player = attached;
                               PollEvents();
                               State().player = nullptr;
                           }),
            // After the pipeline's own render hook, so the frame just drawn is shown.
            player.AddHook(FramePhase::Render, [] {
                // Asked again each frame, because the window may have been closed since the hooks
                // were added, even by an event of this same frame.
                if (isOpen()) {
                    Present(RenderPipeline::screen());
                }
            })};
}

void Window::PollEvents() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return;
    }
    SDL_Event event;
    // The window is checked before each event, since a handler may close it, for instance through
    // the restart callback. The reference stays valid then, because Close resets the shared state
    // in place.
    while (state.window != nullptr && SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                Application::Quit(0);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                OnMouseButton(state, event.button);
                break;
            case SDL_MOUSEMOTION:
                OnMouseMotion(state, event.motion);
                break;
            case SDL_MOUSEWHEEL:
                OnWheel(state, event.wheel);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                OnFinger(state, event.tfinger);
                break;
            case SDL_KEYDOWN:
                OnKey(state, event.key);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    Application::Quit(0);
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                           event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // Set while a player's own hook is polling; a direct call to PollEvents
                    // outside it passes the focus change to Application instead.
                    if (state.player != nullptr) {
                        state.player->SetFocused(focused);
                    } else {
                        Application::SetFocused(focused);
                    }
                }
                break;
            default:
                break;
        }
    }
}

// Copies the screen into the texture, or returns false without touching it when there are no
// pixels or the sizes differ. The lock is the last condition, so it is not taken when an earlier
// one fails and needs no unlocking on that path.
bool Window::Upload(const RenderTexture& screen) {
    WindowState& state = State();
    void* pixels = nullptr;
    int pitch = 0;
    if (state.window == nullptr || !screen.HasPixels() || screen.width() != state.screenWidth ||
        screen.height() != state.screenHeight ||
        SDL_LockTexture(state.texture, nullptr, &pixels, &pitch) != 0) {
        return false;
    }
    // The screen's rows are stored bottom first: turned over while copying, so the copy to the
    // window is a plain one (a flipped copy is far slower in SDL's software renderer).
    const std::size_t row = static_cast<std::size_t>(screen.width()) * sizeof(Color32);
    const auto* source = reinterpret_cast<const std::uint8_t*>(screen.data());
    auto* target = static_cast<std::uint8_t*>(pixels);
    for (int y = 0; y < state.screenHeight; ++y) {
        // The two sides step differently: SDL's pitch may be larger than the bytes of a row. On a
        // screen 1280 high, target row 0 takes source row 1279.
        std::memcpy(target + static_cast<std::size_t>(y) * pitch,
                    source + static_cast<std::size_t>(state.screenHeight - 1 - y) * row, row);
    }
    SDL_UnlockTexture(state.texture);
    return true;
}

void Window::Present(const RenderTexture& screen) {
    WindowState& state = State();
    if (state.window == nullptr) {
        return;
    }
    // Cleared to black each time, which also paints the bars the picture does not cover. If the
    // upload fails, the window is simply black.
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    if (Upload(screen)) {
        // Worked out anew for each frame, so a resized window is followed at once.
        const SDL_Rect rect = ContentRect(state);
        SDL_RenderCopy(state.renderer, state.texture, nullptr, &rect);
    }
    SDL_RenderPresent(state.renderer);
    UpdateTitle(state);
}

// An empty function turns the restart key off, as OnKey checks before calling.
void Window::SetOnRestart(std::function<void()> restart) {
    State().restart = std::move(restart);
}

// A point off the picture returns false but still sets the outputs to the nearest screen pixel;
// without a window they are left as they were.
bool Window::ToScreen(int windowX, int windowY, int& screenX, int& screenY) {
    const WindowState& state = State();
    if (state.window == nullptr) {
        return false;
    }
    bool inside = false;
    MapToScreen(state, windowX, windowY, screenX, screenY, inside);
    return inside;
}

// In window units, which can be fewer than the output's pixels on high-density displays; 0 by 0
// without a window.
void Window::GetSize(int& width, int& height) {
    width = 0;
    height = 0;
    if (State().window != nullptr) {
        SDL_GetWindowSize(State().window, &width, &height);
    }
}

// SDL gives no window the id 0, so it can stand for a closed one.
unsigned Window::id() {
    return State().window != nullptr ? SDL_GetWindowID(State().window) : 0;
}

}  // namespace Engine

namespace Engine {

// Empty when there is no renderer or SDL cannot describe it. The name is copied into the result,
// so it outlives the renderer.
std::string Window::rendererName() {
    SDL_RendererInfo info{};
    if (State().renderer == nullptr || SDL_GetRendererInfo(State().renderer, &info) != 0 ||
        info.name == nullptr) {
        return "";
    }
    return info.name;
}

}  // namespace Engine
