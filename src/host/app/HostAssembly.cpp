#include "host/app/HostAssembly.h"

#include "engine/audio/Audio.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/http/HttpClient.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/Player.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIToolkit.h"
#include "engine/window/InputRecorder.h"
#include "engine/window/InputReplay.h"
#include "engine/window/Window.h"
#include "host/anim/UISpine.h"
#include "host/app/GameEngine.h"

namespace GameCore {

// A module joins the frame with one line here. Hooks of one step run in the order added; the
// steps themselves run in the player's order whatever the order of the lines.
::Engine::ScopedConnection AttachHostFrame(::Engine::Player& player) {
    ::Engine::ScopedConnection frame;
    frame.Add(::Engine::InputReplay::Attach(player));    // recorded pointer events: advance time
    frame.Add(::Engine::InputRecorder::Attach(player));  // pointer events to a file, as they come
    frame.Add(::Engine::Audio::Attach(player));          // sources and the null output: advance time
    frame.Add(::Engine::AsyncOperation::Attach(player));  // bundle and asset loads: advance time
    frame.Add(::Engine::GestureRecognizer::Attach(player));  // gestures of the engine's touches: input
    frame.Add(::Engine::HttpClient::Attach(player));      // transfers: network pump
    frame.Add(UISpine::Attach(player));                   // UI skeletons follow their sub-meshes: late update
    frame.Add(::Engine::UIToolkit::Attach(player));       // UI touches: input; panel refills: late update
    frame.Add(::Engine::TweenManager::Attach(player));    // tweens: fixed steps, tweens, late tweens
    frame.Add(GameEngine::Attach(player));                // the binding layer's tick: Lua tick
    frame.Add(::Engine::RenderPipeline::Attach(player));  // cameras to the screen: render
    frame.Add(::Engine::Window::Attach(player));          // events: advance time; the screen shown: render
    // The window's restart key starts the game over as a script's restart does.
    ::Engine::Window::SetOnRestart([] { GameEngine::Instance().RestartGame(); });
    return frame;
}

}  // namespace GameCore
