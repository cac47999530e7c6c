/*
 * Calls the reset of each listed service in one fixed sequence, so that tests sharing a process
 * start alike. It begins with the scene and the engine singleton, goes on through transfers,
 * widgets, assets and rendering, and ends with the window, the Java bridge and basic values such
 * as time and screen. No result is reported to the caller. A service added here belongs before
 * those it still uses while it is being torn down.
 */
#include "support/process/ResetProcess.h"

#include "engine/audio/Audio.h"
#include "engine/base/Object.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/crash/CrashReporter.h"
#include "engine/devices/Clipboard.h"
#include "engine/devices/WebCamTexture.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/http/HttpClient.h"
#include "engine/java/JavaBridge.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/SortingLayer.h"
#include "engine/scene/Application.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/HostMessageQueue.h"
#include "engine/scene/Input.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Screen.h"
#include "engine/scene/SystemInfo.h"
#include "engine/scene/Time.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIToolkit.h"
#include "engine/window/InputFeed.h"
#include "engine/window/InputRecorder.h"
#include "engine/window/InputReplay.h"
#include "engine/window/Window.h"
#include "host/app/GameEngine.h"
#include "host/core/EngineServices.h"
#include "host/files/ZipFileHelper.h"
#include "host/input/Input.h"
#include "host/net/DownloadManager.h"
#include "host/scene/BatchUtil.h"
#include "host/scene/GameObjectExtension.h"
#include "host/ui/UIPlomButton.h"

namespace PlomTest {

// Top down: what holds script references, transfers or workers goes before what they reach.
void ResetProcess() {
    // The scene goes first and the flush follows at once, so objects waiting for destruction are
    // dealt with while the services below are still in place.
    Engine::Scene::Reset();
    Engine::Object::FlushDestroyed();
    Engine::Audio::Reset();
    GameCore::GameEngine::ResetInstance();
    // Installing an empty record replaces the services as a whole instead of clearing them one by
    // one. It comes after the engine singleton is reset.
    GameCore::EngineServices::Install({});
    // The download manager goes before the HTTP client, following the rule that transfers end
    // before what they reach.
    GameCore::Net::DownloadManager::ResetInstance();
    Engine::HttpClient::ResetInstance();
    GameCore::ZipFileHelper::ResetInstance();
    GameCore::BatchUtil::Reset();
    GameObjectExtension::SetSpriteSource(nullptr);
    Engine::TweenManager::Instance().Reset();
    Engine::UIToolkit::Reset();
    GameCore::UIPlomButton::ResetShared();
    Engine::GestureRecognizer::Reset();
    QVEngine::Android::Input::Reset();
    Engine::AsyncOperation::Reset();
    Engine::AssetBundle::ResetAll();
    Engine::AssetMemory::Reset();
    Engine::RenderPipeline::Reset();
    Engine::WebCamTexture::Reset();
    Engine::SortingLayer::Reset();
    Engine::ComponentFields::Reset();
    Engine::ComponentRegistry::Reset();
    Engine::HostMessageQueue::Clear();
    Engine::Clipboard::Reset();
    Engine::Input::Reset();
    Engine::InputFeed::Reset();
    Engine::InputRecorder::Reset();
    Engine::InputReplay::Reset();
    Engine::Window::Reset();
    Engine::Clipboard::Reset();
    Engine::CrashReporter::Instance().Reset();
    // ScriptHostFixture installs its host in the bridge and ScriptPackage mounts its folder in the
    // native library, so both stay set while the services above are reset.
    Engine::JavaBridge::Reset();
    Engine::NativeLibrary::Reset();
    Engine::Time::Reset();
    Engine::Screen::Reset();
    Engine::SystemInfo::Reset();
    Engine::Application::Reset();
}

}  // namespace PlomTest
